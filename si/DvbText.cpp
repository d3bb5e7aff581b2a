/*
 * Turns broadcast strings into UTF-8 in stages: the leading bytes choose a table and the offset of
 * the text, the text becomes UTF-16 units, and these are converted once at the end. Single-byte
 * text resolves table positions, control codes and diacritics in one pass. UTF-16 and UTF-8 text
 * is first brought to units and then filtered, so both follow the same control-code rules. The
 * Table value carries the choice from selection to decoding.
 */
#include "si/DvbText.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "platform/archive/Codepage.h"
#include "si/DvbCharsetTables_p.h"

namespace si {
namespace {

constexpr char16_t kLineBreak = u'\n';
// Zero means both no character and no waiting mark, matching the zero entries of the code tables.
constexpr char16_t kNothing = 0;

enum class Encoding { SingleByte, Utf16, Utf8 };

struct Table {
  Encoding m_eEncoding = Encoding::SingleByte;
  const char16_t* m_pUpper = charset::kDefaultUpper;  // 0xA0-0xFF of a single-byte table
  bool m_bDiacritics = true;                          // the default table's 0xC1-0xCF
  size_t m_nStart = 0;                                // first byte of the text itself
};

// The start offset still skips the selector bytes, so they are not decoded as text.
Table Unsupported(BYTE selector, size_t start) {
  TraceInfo(
      "DecodeDvbText: character table selector 0x%02X not supported, read as the default "
      "table",
      selector);
  Table t;
  t.m_nStart = start;
  return t;
}

Table Iso8859(int part, size_t start) {
  Table t;
  t.m_pUpper = charset::kIso8859Upper[part];
  t.m_bDiacritics = false;
  t.m_nStart = start;
  return t;
}

// Needs at least one byte, because the first is read without a check.
Table SelectTable(const BYTE* bytes, size_t length) {
  const BYTE first = bytes[0];
  if (first >= 0x20) return Table{};
  // Selector n names part n + 4: 0x01 gives 8859-5 and 0x0B gives 8859-15. 0x08 would give part
  // 12, whose table is empty, so it goes to the default case below.
  if (first >= 0x01 && first <= 0x0B && first != 0x08) return Iso8859(first + 4, 1);
  switch (first) {
    case 0x10: {
      // A truncated selector consumes the whole string and leaves no text.
      if (length < 3) return Unsupported(first, length);
      const int part = bytes[2];
      if (bytes[1] != 0x00 || part < 1 || part > 15 || part == 12) return Unsupported(first, 3);
      return Iso8859(part, 3);
    }
    case 0x11: {
      Table t;
      t.m_eEncoding = Encoding::Utf16;
      t.m_nStart = 1;
      return t;
    }
    case 0x15: {
      Table t;
      t.m_eEncoding = Encoding::Utf8;
      t.m_nStart = 1;
      return t;
    }
    // The minimum keeps the offset inside a string that holds only the selector byte.
    case 0x1F: return Unsupported(first, std::min<size_t>(2, length));  // + encoding_type_id
    default: return Unsupported(first, 1);
  }
}

// What a control code of 0x80-0x9F (or U+E080-U+E09F) becomes.
char16_t ControlCode(unsigned code, DvbLineBreaks lineBreaks) {
  return (code == 0x8A && lineBreaks == DvbLineBreaks::Keep) ? kLineBreak : kNothing;
}

// The binary search depends on kCompositions being sorted in the same mark-then-base order; a miss
// returns zero.
char16_t Compose(char16_t mark, char16_t base) {
  const charset::Composition* begin = charset::kCompositions;
  const charset::Composition* end = begin + charset::kCompositionCount;
  const charset::Composition* it = std::lower_bound(
      begin, end, charset::Composition{mark, base, 0}, [](const auto& a, const auto& b) {
        return a.m_Mark != b.m_Mark ? a.m_Mark < b.m_Mark : a.m_Base < b.m_Base;
      });
  return (it != end && it->m_Mark == mark && it->m_Base == base) ? it->m_Composed : kNothing;
}

// A letter after a diacritic: precomposed when Unicode has it, else letter and combining mark.
void AppendWithMark(std::u16string& out, char16_t mark, char16_t base) {
  if (char16_t composed = Compose(mark, base)) {
    out += composed;
  } else {
    // Unicode puts a combining mark after its base, the reverse of the broadcast order.
    out += base;
    out += mark;
  }
}

std::u16string DecodeSingleByte(const BYTE* p, size_t n, const Table& table,
                                DvbLineBreaks lineBreaks) {
  std::u16string out;
  out.reserve(n);
  char16_t mark = kNothing;  // a diacritic waiting for its letter
  for (size_t i = 0; i < n; ++i) {
    const BYTE b = p[i];
    if (table.m_bDiacritics && b >= 0xC1 && b <= 0xCF) {
      mark = charset::kDiacritics[b - 0xC0];  // a second diacritic replaces the first
      continue;
    }
    char16_t c = kNothing;
    if (b >= 0x20 && b < 0x7F) {
      c = b;
    } else if (b >= 0x80 && b < 0xA0) {
      c = ControlCode(b, lineBreaks);
    } else if (b >= 0xA0) {
      c = table.m_pUpper[b - 0xA0];
    }
    // A line break or a dropped code cannot carry a mark; a space can.
    const bool printable = c != kNothing && c != kLineBreak;
    if (printable && mark != kNothing)
      AppendWithMark(out, mark, c);
    else if (c != kNothing)
      out += c;
    mark = kNothing;  // a diacritic without a letter after it is dropped
  }
  return out;
}

// Drops controls of a UTF-16 text and maps the DVB control codes of the private use area.
std::u16string FilterUnits(const std::u16string& units, DvbLineBreaks lineBreaks) {
  std::u16string out;
  out.reserve(units.size());
  for (char16_t u : units) {
    // Surrogates pass this filter, so pairs stay intact for the final conversion. U+E08A less
    // 0xE000 is 0x8A, the form ControlCode expects.
    if (u >= 0xE080 && u <= 0xE09F) {
      if (char16_t c = ControlCode(u - 0xE000u, lineBreaks)) out += c;
    } else if (u >= 0x20 && !(u >= 0x7F && u <= 0x9F)) {
      out += u;
    }
  }
  return out;
}

std::u16string Utf16Units(const BYTE* p, size_t n) {
  if (n % 2 != 0) TraceInfo("DecodeDvbText: UTF-16 text of %zu bytes, last byte dropped", n);
  std::u16string units;
  units.reserve(n / 2);
  for (size_t i = 0; i + 1 < n; i += 2) units += static_cast<char16_t>((p[i] << 8) | p[i + 1]);
  return units;
}

}  // namespace

std::string DecodeDvbText(const BYTE* bytes, size_t length, DvbLineBreaks lineBreaks) {
  if (!bytes || length == 0) return {};
  const Table table = SelectTable(bytes, length);
  const BYTE* text = bytes + table.m_nStart;
  const size_t n = length - std::min(table.m_nStart, length);
  std::u16string units;
  switch (table.m_eEncoding) {
    case Encoding::SingleByte: units = DecodeSingleByte(text, n, table, lineBreaks); break;
    case Encoding::Utf16: units = FilterUnits(Utf16Units(text, n), lineBreaks); break;
    case Encoding::Utf8:
      units = FilterUnits(
          platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(text), n)),
          lineBreaks);
      break;
  }
  return platform::Utf16ToUtf8(units);
}

// Counts code points, so a base letter and its combining mark count as two. The cut falls where
// character maxChars + 1 starts: with a limit of 1, "a" followed by a two-byte letter returns one
// byte. Text within the limit comes back whole.
std::string CutUtf8(const std::string& text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == maxChars)
      return text.substr(0, i);
  }
  return text;
}

}  // namespace si
