#include "settings/FileNameValid.h"

#include <cstring>

namespace {

constexpr const char* kReplaced = "*/\\:?\"<>|!';";

// The length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are none
// (overlong forms, surrogates and code points above U+10FFFF count as invalid).
size_t Utf8SequenceLength(const std::string& s, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  unsigned codePoint = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(pos + i) & 0x3F);
  }
  const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < minimum[length] || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

// C0 and C1 control characters and DEL, as single bytes or as the two UTF-8 bytes of C1.
bool IsControl(const std::string& s, size_t pos, size_t length) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (length == 1) return lead < 0x20 || lead == 0x7F;
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(s[pos + 1]) < 0xA0;
}

}  // namespace

void MakeFileNameValid(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    const bool replace = length == 0 || IsControl(text, pos, length) ||
                         (length == 1 && std::strchr(kReplaced, text[pos]) != nullptr);
    const size_t taken = length == 0 ? 1 : length;
    const size_t produced = replace ? 1 : taken;
    if (out.size() + produced > kMaxValidFileName) break;
    if (replace)
      out += '_';
    else
      out.append(text, pos, taken);
    pos += taken;
  }
  for (size_t i = 0; i < out.size() && out[i] == '.'; ++i) out[i] = '_';
  text = std::move(out);
}
