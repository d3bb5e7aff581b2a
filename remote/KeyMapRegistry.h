// The stored form of the key layouts: one registry key per table and receiver under the current
// user ("SOFTWARE\Korvalen\Lumivox\<receiver key>\Settings\KeyCode\Remote" and "...\Keyboard"),
// string values named "%02i_%03i" of (layout id, index):
//   00_000   the number of key layouts, decimal;
//   LL_000   the number of entries of layout LL, decimal (enabled or not);
//   LL_NNN   the enabled entries of layout LL from 001 on without gaps, "0x%08X;%s;%d;%i":
//            key code, label, command (16-bit, decimal), repeat flag 1 or 0.
// A label is never empty ("Key_%08X" of the key code) and holds no ';' (written as '_').
//
// Values are outside input: every count is bounded and every entry checked; what cannot be
// read is traced and skipped, the rest loads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Types.h"

// The highest entry index a layout may name ("%03i").
inline constexpr int kMaxKeyMapIndex = 999;

// Reads or writes the value "%02i_%03i" of the key. The read accepts REG_SZ and REG_EXPAND_SZ of
// any length and answers FALSE when the value is missing or of another type.
BOOL ReadKeyMapValue(int layoutId, int index, const std::string& key, std::string& text);
BOOL WriteKeyMapValue(int layoutId, int index, const std::string& key, const std::string& text);

// One stored entry.
struct KeyMapEntry {
  DWORD keyCode = 0;
  std::string label;
  WORD command = 0;
  BOOL repeat = FALSE;
};

// Splits an entry text at ';' (a run counts as one, leading ones are skipped) into key code and
// command (unsigned, 0x hexadecimal, leading 0 octal, else decimal; the key must fit 32 bits,
// the command keeps its low 16 bits), label and repeat (decimal; set only when it is 1). FALSE
// for fewer than four fields or a number that is none.
BOOL ParseKeyMapEntry(std::string_view text, KeyMapEntry& entry);
// The stored text of an entry whose label is already in its stored form.
std::string FormatKeyMapEntry(DWORD keyCode, const std::string& label, WORD command,
                              BOOL repeat);
// The label as it is stored: "Key_%08X" for an empty one, each ';' made '_'.
std::string StoredKeyLabel(DWORD keyCode, const std::string& label);
