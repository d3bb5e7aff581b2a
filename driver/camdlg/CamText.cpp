#include "driver/camdlg/CamText.h"

namespace {

constexpr uint32_t kLineBreak = 0xE08A;   // the CR/LF control code in the two-byte tables
constexpr uint32_t kReplacement = 0xFFFD;

bool IsControl(uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// ISO 8859-15 differs from 8859-1 in eight places.
uint32_t Latin9(uint8_t b) {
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

uint32_t Cyrillic(uint8_t b) {
  if (b == 0xA0 || b == 0xAD) return b;
  if (b == 0xF0) return 0x2116;
  if (b == 0xFD) return 0x00A7;
  return 0x0360u + b;
}

}  // namespace

void CCamText::Put(uint32_t c, std::vector<std::string>& lines) {
  if (c == kLineBreak) {
    lines.emplace_back();
    return;
  }
  if (IsControl(c) || (c >= 0xE080 && c <= 0xE09F)) return;
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
  std::string& s = lines.back();
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t CCamText::Selector(const uint8_t* text, size_t length, Table* table) {
  *table = Table::Latin1;
  if (length == 0 || text[0] >= 0x20) return 0;
  switch (text[0]) {
    case 0x01: *table = Table::Cyrillic; return 1;    // ISO 8859-5
    case 0x0B: *table = Table::Latin9; return 1;      // ISO 8859-15
    case 0x10: {                                      // ISO 8859-n named by two bytes
      if (length < 3) return length;
      if (text[2] == 5) *table = Table::Cyrillic;
      if (text[2] == 15) *table = Table::Latin9;
      return 3;
    }
    case 0x11: *table = Table::Ucs2; return 1;
    case 0x12:
    case 0x13:
    case 0x14: *table = Table::AsciiOnly; return 1;
    case 0x15: *table = Table::Utf8; return 1;
    case 0x1F: return length < 2 ? length : 2;        // encoding_type_id
    default: return 1;
  }
}

void CCamText::SingleByte(const uint8_t* text, size_t length, Table table,
                          std::vector<std::string>& lines) {
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = text[i];
    if (b == 0x8A) {
      Put(kLineBreak, lines);
    } else if (b < 0xA0) {
      Put(b, lines);  // ASCII; the control codes are dropped there
    } else if (table == Table::Cyrillic) {
      Put(Cyrillic(b), lines);
    } else if (table == Table::Latin9) {
      Put(Latin9(b), lines);
    } else if (table == Table::AsciiOnly) {
      Put('?', lines);
    } else {
      Put(b, lines);
    }
  }
}

void CCamText::Ucs2(const uint8_t* text, size_t length, std::vector<std::string>& lines) {
  for (size_t i = 0; i + 1 < length; i += 2) Put(uint32_t(text[i]) << 8 | text[i + 1], lines);
}

void CCamText::Utf8(const uint8_t* text, size_t length, std::vector<std::string>& lines) {
  static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  size_t i = 0;
  while (i < length) {
    const uint8_t b = text[i];
    if (b < 0x80) {
      Put(b, lines);
      ++i;
      continue;
    }
    const size_t n = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    uint32_t c = b & (0x3F >> n);
    bool ok = n != 0 && i + n < length;
    for (size_t k = 1; ok && k <= n; ++k) {
      ok = (text[i + k] & 0xC0) == 0x80;
      c = c << 6 | (text[i + k] & 0x3F);
    }
    if (!ok || c < kMin[n] || c > 0x10FFFF) {
      Put(kReplacement, lines);  // one bad byte, then go on with the next
      ++i;
      continue;
    }
    Put(c, lines);
    i += n + 1;
  }
}

std::vector<std::string> CCamText::ToUtf8Lines(const uint8_t* text, size_t length) {
  std::vector<std::string> lines(1);
  if (!text) return lines;
  Table table;
  size_t start = Selector(text, length, &table);
  text += start;
  length -= start;
  switch (table) {
    case Table::Ucs2: Ucs2(text, length, lines); break;
    case Table::Utf8: Utf8(text, length, lines); break;
    default: SingleByte(text, length, table, lines); break;
  }
  return lines;
}
