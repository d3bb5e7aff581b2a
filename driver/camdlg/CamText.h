// DVB texts of the CAM (EN 300 468 Annex A) as UTF-8 lines: the character table that a leading
// selector byte names, lines split at the CR/LF control code, the other control codes
// (emphasis on and off) dropped.
//
// A small local conversion for the CAM dialog: the single-byte tables other than ISO 8859-1,
// -5 and -15 are read as ISO 8859-1 (the default table as well), and the Korean, Chinese and
// Big5 tables keep their ASCII only. Every output is valid UTF-8 whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCamText {
 public:
  // At least one line (an empty text gives one empty line).
  static std::vector<std::string> ToUtf8Lines(const uint8_t* text, size_t length);

 private:
  enum class Table { Latin1, Cyrillic, Latin9, Ucs2, Utf8, AsciiOnly };
  static size_t Selector(const uint8_t* text, size_t length, Table* table);
  // The text as UTF-16 units, the CR/LF control code as U+E08A.
  static std::u16string Units(const uint8_t* text, size_t length, Table table);
};
