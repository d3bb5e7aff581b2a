// One option of a settings section as the registry layout names it: its value name, the member
// it loads into and saves from, whether the save writes it, and the rule the load applies to
// what it read. A section is a table of these in its load order.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "platform/core/Types.h"
#include "settings/BDASettings.h"

class CProfileSection;

enum ProfileAccess : int {
  PROFILE_READ = 1,        // only loaded: the save never creates it
  PROFILE_READ_WRITE = 3,  // loaded and saved
};

struct ProfileValue {
  using IntMember = RelaxedValue<int> CBDASettings::*;
  using ColourMember = RelaxedValue<DWORD> CBDASettings::*;
  using TextMember = std::string CBDASettings::*;
  // A rectangle is stored as the four values <name>X, <name>Y, <name>W and <name>H.
  using RectMember = WindowRect CBDASettings::*;

  // Takes the number read and gives the one to store (it may trace or set other options).
  using IntRule = int (*)(CBDASettings& settings, int value);
  // Adjusts the text or rectangle read before it is stored.
  using TextRule = void (*)(std::string& value);
  using RectRule = void (*)(CBDASettings& settings, WindowRect& rect);

  const char* name;
  std::variant<IntMember, ColourMember, TextMember, RectMember> member;
  ProfileAccess access = PROFILE_READ_WRITE;
  IntRule intRule = nullptr;
  TextRule textRule = nullptr;
  RectRule rectRule = nullptr;
};

// Reads the values in table order, each with the member's current value as its default.
void LoadProfileValues(CBDASettings& settings, const CProfileSection& section,
                       std::span<const ProfileValue> values);
// Writes the values the save writes, in table order; FALSE when a write failed (the others
// are still written).
BOOL SaveProfileValues(const CBDASettings& settings, CProfileSection& section,
                       std::span<const ProfileValue> values);
