/*
 * Cuts text by UTF-8 characters. ShortenPath splits its text into one string per character, so
 * that erasing by index cannot split one; CutToolTipText just walks the bytes to find its end.
 */
#include "settings/DisplayText.h"

#include <algorithm>
#include <vector>

namespace {

// The byte length of the UTF-8 character at `pos`; a byte that starts no complete sequence
// stands alone.
size_t CharLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (pos + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 1;
  return length;
}

std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> out;
  // The step is the size of the piece just added, at least 1 byte, so the loop ends on malformed
  // text too.
  for (size_t i = 0; i < text.size(); i += out.back().size())
    out.emplace_back(text.substr(i, CharLength(text, i)));
  return out;
}

}  // namespace

std::string ShortenPath(const std::string& text, int n) {
  std::vector<std::string> chars = Characters(text);
  if (n <= 10 || chars.size() <= static_cast<size_t>(n)) return text;
  const size_t limit = static_cast<size_t>(n);
  const auto at = [&](size_t index) { return chars.begin() + static_cast<std::ptrdiff_t>(index); };
  const auto slashFrom = [&](size_t from) {
    return static_cast<size_t>(std::find(at(from), chars.end(), "/") - chars.begin());
  };
  const size_t first = slashFrom(0);
  // Everything before d is kept. Without a "/" that is the first character.
  const size_t d = first < chars.size() ? first + 1 : 1;
  // With n = 12, "/video/films/movie.ts" (21) loses "video/" (15 left), then "films/" (9 left),
  // and ends as "/.../movie.ts".
  while (chars.size() > limit) {
    const size_t next = slashFrom(d);
    if (next < chars.size()) {
      chars.erase(at(d), at(next + 1));
      continue;
    }
    // No folder left to drop: cut the name's middle, never past the end of the text.
    const size_t cut = std::min(chars.size() - limit + 3, chars.size() - d);
    // The 3 in the cut pays for the dots: 17 characters with a limit of 12 lose 8 and gain 3.
    chars.erase(at(d), at(d + cut));
    chars.insert(at(d), {".", ".", "."});
    break;
  }
  chars.insert(at(d), {".", ".", ".", "/"});
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

std::string CutToolTipText(std::string_view text) {
  size_t end = 0;
  for (size_t count = 0; end < text.size() && count < kMaxToolTipChars; ++count)
    end += CharLength(text, end);
  return std::string(text.substr(0, end));
}
