/*
 * Turns rendered HTML into plain text in one forward scan, then cuts that text at each CR LF,
 * starting from the body tag so that nothing in the head counts as a row.
 */
#include "tests/teletext/HtmlText.h"

#include <cstdlib>

namespace teletext_test {

std::string VisibleText(const std::string& html) {
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      i = html.find('>', i);
      if (i == std::string::npos) break;
    } else if (html.compare(i, 2, "&#") == 0) {
      const size_t end = html.find(';', i);
      const unsigned long n = std::strtoul(html.c_str() + i + 2, nullptr, 10);
      // A raw byte, not UTF-8: 228 becomes the single byte 0xE4, while 256 becomes "{256}".
      text += n < 256 ? std::string(1, char(n)) : "{" + std::to_string(n) + "}";
      i = end;
    } else {
      text += html[i];
    }
  }
  return text;
}

std::vector<std::string> VisibleRows(const std::string& html) {
  const size_t body = html.find("<BODY");
  const std::string text = VisibleText(html.substr(body));
  std::vector<std::string> rows;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // Only one empty row is dropped: "a\r\n\r\n" gives just "a".
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace teletext_test
