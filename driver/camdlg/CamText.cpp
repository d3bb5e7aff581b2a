/*
 * Converts a text in three steps: Selector reads the leading bytes and picks the table, Units
 * brings every table to UTF-16 with one common line break code, and ToUtf8Lines splits there,
 * drops control codes and encodes each line as UTF-8.
 */
#include "driver/camdlg/CamText.h"

#include <string_view>

#include "platform/archive/Codepage.h"

namespace {

constexpr char16_t kLineBreak = 0xE08A;  // the CR/LF control code in the two-byte tables

// Covers the single-byte control ranges and their two-byte counterparts. kLineBreak lies in the
// last range, so it has to be tested before this.
bool IsControl(char16_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0xE080 && c <= 0xE09F);
}

// ISO 8859-15 differs from 8859-1 in eight places.
char16_t Latin9(uint8_t b) {
  switch (b) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return b;
  }
}

char16_t Cyrillic(uint8_t b) {
  if (b == 0xA0 || b == 0xAD) return b;
  if (b == 0xF0) return 0x2116;
  if (b == 0xFD) return 0x00A7;
  // The table runs parallel to the Unicode block apart from the four bytes above: 0xB0 gives
  // 0x0410, the capital A.
  return static_cast<char16_t>(0x0360 + b);
}

}  // namespace

size_t CCamText::Selector(const uint8_t* text, size_t length, Table* table) {
  *table = Table::Latin1;
  // A first byte from 0x20 up is already text, so nothing is skipped.
  if (length == 0 || text[0] >= 0x20) return 0;
  switch (text[0]) {
    case 0x01: *table = Table::Cyrillic; return 1;  // ISO 8859-5
    case 0x0B: *table = Table::Latin9; return 1;    // ISO 8859-15
    case 0x10:                                      // ISO 8859-n named by two bytes
      // A selector cut short uses up the whole text. No branch returns more than length, which
      // keeps the caller's length - start from wrapping.
      if (length < 3) return length;
      if (text[2] == 5) *table = Table::Cyrillic;
      if (text[2] == 15) *table = Table::Latin9;
      return 3;
    case 0x11: *table = Table::Ucs2; return 1;
    case 0x12:
    case 0x13:
    case 0x14: *table = Table::AsciiOnly; return 1;
    case 0x15: *table = Table::Utf8; return 1;
    case 0x1F: return length < 2 ? length : 2;      // encoding_type_id
    default: return 1;
  }
}

std::u16string CCamText::Units(const uint8_t* text, size_t length, Table table) {
  if (table == Table::Utf8)
    return platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(text), length));
  std::u16string units;
  if (table == Table::Ucs2) {
    // Units are big-endian; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < length; i += 2)
      units += static_cast<char16_t>(text[i] << 8 | text[i + 1]);
    return units;
  }
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = text[i];
    // Raised to the two-byte form, so that the splitting needs one test for all tables.
    if (b == 0x8A)
      units += kLineBreak;
    else if (b < 0xA0)
      units += b;  // ASCII; the control codes go later
    else if (table == Table::Cyrillic)
      units += Cyrillic(b);
    else if (table == Table::Latin9)
      units += Latin9(b);
    else
      units += table == Table::AsciiOnly ? u'?' : static_cast<char16_t>(b);
  }
  return units;
}

std::vector<std::string> CCamText::ToUtf8Lines(const uint8_t* text, size_t length) {
  if (!text) return std::vector<std::string>(1);
  Table table;
  size_t start = Selector(text, length, &table);
  std::vector<std::u16string> lines(1);
  for (char16_t unit : Units(text + start, length - start, table)) {
    if (unit == kLineBreak)
      lines.emplace_back();
    else if (!IsControl(unit))
      lines.back() += unit;
  }
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(platform::Utf16ToUtf8(line));
  return out;
}
