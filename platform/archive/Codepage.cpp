/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, one code point at a time: each conversion
 * decodes a character from its input and encodes it for its output. The UTF-8 inputs are read
 * through DecodeUtf8, which moves its position forward on failure as well as on success, so the
 * loops built on it end on malformed text too. The strict functions stop at the first character
 * they cannot carry over, while the others put a substitute in its place and go on. No state is
 * kept between calls.
 */
#include "platform/archive/Codepage.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page equals its Unicode value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

char32_t Cp1252ToCodePoint(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

// Below 0x80 and from 0xA0 to 0xFF the byte equals the code point; anything else must be in the
// table. U+20AC is entry 0 and gives byte 0x80, while U+0085 is in neither range nor table and
// fails.
bool CodePointToCp1252(char32_t cp, uint8_t& byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<uint8_t>(cp);
    return true;
  }
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == cp) {
      byte = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

// Does not check cp, so callers must pass no surrogate and nothing above U+10FFFF. U+20AC takes
// the three-byte branch and gives 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one character at pos and advances past it. On an invalid sequence it advances by one
// byte and returns false. Overlong forms, surrogates and values above U+10FFFF are invalid.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& cp) {
  // Needs pos below text.size(). After a failure cp may hold the bits gathered so far, so callers
  // must not use it.
  const auto lead = static_cast<uint8_t>(text[pos]);
  size_t extra = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    ++pos;
    return true;
  }
  // min is the smallest value that needs this many bytes. It exposes overlong forms later: 0xC0
  // 0x80 decodes to 0, which is below 0x80.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, cp = lead & 0x07;
  } else {
    ++pos;
    return false;
  }
  // The bytes left include the lead, so there must be more than extra of them; this keeps text[pos
  // + i] in range below.
  if (text.size() - pos <= extra) {
    ++pos;
    return false;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += extra + 1;
  return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Cp1252ToCodePoint(static_cast<uint8_t>(c)));
  return out;
}

bool Utf8ToCp1252(std::string_view utf8, std::string& out) {
  std::string result;
  result.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    uint8_t byte = 0;
    if (!DecodeUtf8(utf8, pos, cp) || !CodePointToCp1252(cp, byte)) return false;
    result += static_cast<char>(byte);
  }
  out = std::move(result);
  return true;
}

std::string Utf8ToCp1252Lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    uint8_t byte = 0;
    const bool valid = DecodeUtf8(utf8, pos, cp) && CodePointToCp1252(cp, byte);
    out += valid ? static_cast<char>(byte) : '?';
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  char32_t cp = 0;
  for (size_t pos = 0; pos < text.size();)
    if (!DecodeUtf8(text, pos, cp)) return false;
  return true;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each half of the pair carries 10 bits above 0x10000: 0xD83D 0xDE00 gives 0x10000 + 0xF400
      // + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    // The assignment also discards the partial value that a failed decode can leave in cp.
    if (!DecodeUtf8(utf8, pos, cp)) cp = kReplacement;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace platform
