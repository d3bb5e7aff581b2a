/*
 * Moves option tables between the settings object and a registry section. For each entry the type
 * held in the member variant decides how the value is read or written, and the entry's rule, if it
 * has one, corrects what was loaded. Loading uses the current members as defaults, so they must
 * hold sensible values beforehand. Saving applies no rules.
 */
#include "settings/ProfileValue.h"

#include <cstdint>
#include <limits>

#include "settings/ProfileSection.h"

namespace {

// Clamps instead of wrapping: a left edge of 2147483647 plus a width of 10 stays 2147483647.
int Narrow(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

std::string Suffixed(const char* name, char suffix) { return std::string(name) + suffix; }

// Stored values are the user's and may be anything: the sums are taken wide and clamped.
void LoadRect(const CProfileSection& section, const char* name, WindowRect& rect) {
  // The old rectangle supplies the defaults, so it must stay untouched until all four values are
  // read. With left 100, right 740 and only X stored as 200, the width defaults to 640 and the new
  // right edge is 840.
  const int x = section.ReadInt(Suffixed(name, 'X').c_str(), rect.left);
  const int y = section.ReadInt(Suffixed(name, 'Y').c_str(), rect.top);
  const int w = section.ReadInt(Suffixed(name, 'W').c_str(),
                                Narrow(int64_t{rect.right} - rect.left));
  const int h = section.ReadInt(Suffixed(name, 'H').c_str(),
                                Narrow(int64_t{rect.bottom} - rect.top));
  rect = {x, y, Narrow(int64_t{x} + w), Narrow(int64_t{y} + h)};
}

BOOL SaveRect(CProfileSection& section, const char* name, const WindowRect& rect) {
  // Using &= rather than && makes the remaining values get written after one has failed.
  BOOL ok = section.WriteInt(Suffixed(name, 'X').c_str(), rect.left);
  ok &= section.WriteInt(Suffixed(name, 'Y').c_str(), rect.top);
  ok &= section.WriteInt(Suffixed(name, 'W').c_str(), Narrow(int64_t{rect.right} - rect.left));
  ok &= section.WriteInt(Suffixed(name, 'H').c_str(), Narrow(int64_t{rect.bottom} - rect.top));
  return ok;
}

}  // namespace

void LoadProfileValues(CBDASettings& settings, const CProfileSection& section,
                       std::span<const ProfileValue> values) {
  for (const ProfileValue& v : values) {
    if (auto* m = std::get_if<ProfileValue::IntMember>(&v.member)) {
      const int read = section.ReadInt(v.name, settings.*(*m));
      // The rule also runs when the value is missing, on the member's current number. If it sets
      // another option that comes later in the table, that entry then loads over it or takes it as
      // its default, so table order matters.
      settings.*(*m) = v.intRule ? v.intRule(settings, read) : read;
    } else if (auto* c = std::get_if<ProfileValue::ColourMember>(&v.member)) {
      // Colours pass through int by casts both ways, which keeps values with the top bit set
      // intact.
      settings.*(*c) = static_cast<DWORD>(
          section.ReadInt(v.name, static_cast<int>(static_cast<DWORD>(settings.*(*c)))));
    } else if (auto* t = std::get_if<ProfileValue::TextMember>(&v.member)) {
      std::string read = section.ReadText(v.name, settings.*(*t));
      if (v.textRule) v.textRule(read);
      settings.*(*t) = std::move(read);
    } else if (auto* r = std::get_if<ProfileValue::RectMember>(&v.member)) {
      LoadRect(section, v.name, settings.*(*r));
      // LoadRect has already filled the member, so the rule corrects it in place.
      if (v.rectRule) v.rectRule(settings, settings.*(*r));
    }
  }
}

BOOL SaveProfileValues(const CBDASettings& settings, CProfileSection& section,
                       std::span<const ProfileValue> values) {
  BOOL ok = TRUE;
  for (const ProfileValue& v : values) {
    // Skipped entries do not affect the result.
    if (v.access != PROFILE_READ_WRITE) continue;
    if (auto* m = std::get_if<ProfileValue::IntMember>(&v.member))
      ok &= section.WriteInt(v.name, settings.*(*m));
    else if (auto* c = std::get_if<ProfileValue::ColourMember>(&v.member))
      ok &= section.WriteInt(v.name, static_cast<int>(static_cast<DWORD>(settings.*(*c))));
    else if (auto* t = std::get_if<ProfileValue::TextMember>(&v.member))
      ok &= section.WriteText(v.name, settings.*(*t));
    else if (auto* r = std::get_if<ProfileValue::RectMember>(&v.member))
      ok &= SaveRect(section, v.name, settings.*(*r));
  }
  return ok;
}
