/*
 * Saves a table of key layouts as registry strings under the current user and builds the table
 * again from them. Saving empties the registry key, then writes the number of layouts and, for
 * every layout, a count followed by its enabled entries; each label is brought into its stored
 * form before the entry is formatted, since a ';' or an empty label would upset the split on
 * reading. Loading goes through the layout ids, parses the entries and hands them to
 * AddNewRCCommando. Both directions must agree on value names and field order.
 */
#include "remote/KeyMapRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/Trace.h"
#include "platform/registry/Registry.h"
#include "seams/CommandCodes.h"
#include "remote/TransTable.h"
#include "settings/BDASettings.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// Layout 3 with index 12 gives "03_012". The widths are minimums, so index 1000 would take four
// digits; Save and LoadLayout stop at kMaxKeyMapIndex.
std::string ValueName(int layoutId, int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%02i_%03i", layoutId, index);
  return name;
}

BOOL ReadValue(const RegKey& key, const std::string& name, std::string& text) {
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and asks only for type and size, so the buffer below can be
  // made to fit.
  if (key.QueryValue(name, &type, nullptr, &size) != platform::REG_OK) return FALSE;
  if (type != platform::REG_TYPE_SZ && type != platform::REG_TYPE_EXPAND_SZ) return FALSE;
  std::string data(size, '\0');
  if (size && key.QueryValue(name, &type, data.data(), &size) != platform::REG_OK) return FALSE;
  data.resize(size);
  // Stored with its terminating zero; the text ends at the first one.
  if (size_t zero = data.find('\0'); zero != std::string::npos) data.resize(zero);
  text = std::move(data);
  return TRUE;
}

BOOL WriteValue(RegKey& key, const std::string& name, const std::string& text) {
  // The size counts the terminating zero, which ReadValue cuts off again.
  return key.SetValue(name, platform::REG_TYPE_SZ, text.c_str(), DWORD(text.size() + 1)) ==
                 platform::REG_OK
             ? TRUE
             : FALSE;
}

// A count value: decimal, 0 when missing or not a number.
long ReadCount(const RegKey& key, const std::string& name) {
  std::string text;
  if (!ReadValue(key, name, text)) return 0;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // "12x" still gives 12. A negative number is passed on; Load takes it as nothing stored, and the
  // loop in LoadLayout does not run.
  if (end == text.c_str() || errno == ERANGE) return 0;
  return value;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An unsigned number of automatic base in the whole field; FALSE for anything else or a value
// beyond 32 bits.
bool ParseUnsigned(std::string_view field, uint32_t& value) {
  field = Trim(field);
  // strtoull accepts a sign and would turn "-1" into a huge value, so signs are refused
  // beforehand.
  if (field.empty() || field.front() == '-' || field.front() == '+') return false;
  const std::string text(field);
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size() || errno == ERANGE || v > 0xFFFFFFFFull) return false;
  value = uint32_t(v);
  return true;
}

}  // namespace

BOOL ReadKeyMapValue(int layoutId, int index, const std::string& key, std::string& text) {
  RegKey k;
  if (RegKey::Open(RegRoot::CurrentUser, key, k) != platform::REG_OK) return FALSE;
  return ReadValue(k, ValueName(layoutId, index), text);
}

// Creates the registry key when it does not exist yet, where ReadKeyMapValue answers FALSE.
BOOL WriteKeyMapValue(int layoutId, int index, const std::string& key, const std::string& text) {
  RegKey k;
  if (RegKey::Create(RegRoot::CurrentUser, key, k) != platform::REG_OK) return FALSE;
  return WriteValue(k, ValueName(layoutId, index), text);
}

BOOL ParseKeyMapEntry(std::string_view text, KeyMapEntry& entry) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  // Stops after four fields; text behind them is ignored. "0x3010;VOL+;7;1" gives key 0x3010,
  // label "VOL+", command 7, repeat on.
  while (at < text.size() && fields.size() < 4) {
    if (text[at] == ';') {
      ++at;
      continue;
    }
    size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(at, end - at));
    at = end;
  }
  // An empty label vanishes in a run of ';': "0x10;;5;1" has only three fields and is refused.
  if (fields.size() < 4) return FALSE;
  uint32_t key = 0;
  uint32_t command = 0;
  // Both numbers go into locals first, so entry is untouched when the answer is FALSE.
  if (!ParseUnsigned(fields[0], key) || !ParseUnsigned(fields[2], command)) return FALSE;
  entry.keyCode = key;
  entry.label = std::string(fields[1]);
  entry.command = WORD(command & 0xFFFF);
  const std::string repeat(Trim(fields[3]));
  entry.repeat = std::strtol(repeat.c_str(), nullptr, 10) == 1 ? TRUE : FALSE;
  return TRUE;
}

std::string StoredKeyLabel(DWORD keyCode, const std::string& label) {
  if (label.empty()) {
    char text[16];
    std::snprintf(text, sizeof text, "Key_%08X", keyCode);
    return text;
  }
  std::string stored = label;
  for (char& c : stored)
    if (c == ';') c = '_';
  return stored;
}

// Key 0x3010 with "VOL+", command 7 and repeat gives "0x00003010;VOL+;7;1".
std::string FormatKeyMapEntry(DWORD keyCode, const std::string& label, WORD command,
                              BOOL repeat) {
  char head[16];
  std::snprintf(head, sizeof head, "0x%08X;", keyCode);
  return head + label + ";" + std::to_string(command) + ";" + (repeat ? "1" : "0");
}

void CTransTable::Save(const std::string& key) {
  RegKey k;
  if (RegKey::Create(RegRoot::CurrentUser, key, k) != platform::REG_OK) {
    TraceErr("CTransTable::Save() cannot create the key %s", key.c_str());
    return;
  }
  // An earlier save with more entries or layouts must not come back at the next load.
  std::vector<std::string> old;
  std::string name;
  for (DWORD i = 0; k.EnumValue(i, name, nullptr, nullptr) == platform::REG_OK; ++i)
    old.push_back(name);
  // The names are collected before the first deletion, because deleting during the enumeration
  // would shift the indexes.
  for (const std::string& value : old) k.DeleteValue(value);

  BOOL ok = WriteValue(k, ValueName(0, 0), std::to_string(m_mapKeyLayouts.size()));
  for (auto& [id, layout] : m_mapKeyLayouts) {
    // Disabled entries count too: with five entries, two of them disabled, the count is 5 but only
    // 001 to 003 are written. LoadLayout passes over the missing 004 and 005.
    ok &= WriteValue(k, ValueName(id, 0), std::to_string(layout->m_mapCommandos.size()));
    int index = 0;
    for (auto& [code, entry] : layout->m_mapCommandos) {
      if (!entry->m_bEnabled) continue;
      // Reached with the 1000th enabled entry, when 999 have been written.
      if (index == kMaxKeyMapIndex) {
        TraceErr("CTransTable::Save() layout %d: more than %d keys, the rest is not stored", id,
                 kMaxKeyMapIndex);
        break;
      }
      // The table shows what is stored.
      entry->m_strKeyName = StoredKeyLabel(entry->m_dwKeyCode, entry->m_strKeyName);
      ok &= WriteValue(k, ValueName(id, ++index),
                       FormatKeyMapEntry(entry->m_dwKeyCode, entry->m_strKeyName,
                                         entry->m_wCommand, entry->m_bRepeat));
    }
  }
  if (!ok) TraceErr("CTransTable::Save() not every value of %s was written", key.c_str());
}

BOOL CTransTable::Load(const std::string& key) {
  // Done before anything can fail, so a FALSE answer does not leave the earlier layouts in place.
  ClearKeyLayouts();
  RegKey k;
  if (RegKey::Open(RegRoot::CurrentUser, key, k) != platform::REG_OK) return FALSE;
  if (ReadCount(k, ValueName(0, 0)) <= 0) return FALSE;
  const bool mouse = glbSettings && glbSettings->MouseControl != 0;
  // Each layout is stored under its own id, whatever the number of layouts says.
  for (int id = LAYOUT_FIRST; id <= LAYOUT_LAST; ++id) {
    if (id == LAYOUT_MOUSE && !mouse) continue;
    auto layout = std::make_unique<CCmdLayout>("", id);
    if (LoadLayout(*layout, k, mouse)) m_mapKeyLayouts[id] = std::move(layout);
  }
  return m_mapKeyLayouts.empty() ? FALSE : TRUE;
}

BOOL CTransTable::LoadLayout(CCmdLayout& layout, const platform::RegKey& key, bool mouse) {
  const int id = layout.m_nLayoutID;
  long count = ReadCount(key, ValueName(id, 0));
  if (count > kMaxKeyMapIndex) {
    TraceErr("CTransTable::Load() layout %d names %ld keys; only %d are read", id, count,
             kMaxKeyMapIndex);
    count = kMaxKeyMapIndex;
  }
  BOOL read = FALSE;
  for (int i = 1; i <= count; ++i) {
    std::string text;
    if (!ReadValue(key, ValueName(id, i), text)) continue;
    // Set before parsing: a layout whose values are all malformed is still kept, without keys.
    read = TRUE;
    KeyMapEntry entry;
    if (!ParseKeyMapEntry(text, entry)) {
      TraceErr("CTransTable::Load() %s: not a key entry, skipped", ValueName(id, i).c_str());
      continue;
    }
    // Without mouse mode its switch does not exist (the MHP layout's 1020 is a digit).
    if (!mouse && entry.command == CMD_MOUSECONTROLON &&
        (id == LAYOUT_MAINFRAME || id == LAYOUT_PLAYING))
      continue;
    AddNewRCCommando(layout, entry.keyCode, entry.label, entry.command, std::string(),
                     entry.repeat, TRUE, 0);
  }
  return read;
}
