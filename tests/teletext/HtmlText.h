// Reading the teletext pages in tests: what a row shows, and counting texts.
#pragma once

#include <string>
#include <vector>

namespace teletext_test {

// The page's text with every tag removed and numeric references as the byte (below 256) or as
// "{N}" (above); "\r\n" separates the rows.
std::string VisibleText(const std::string& html);
// The visible rows of a rendered page (24 of 41 characters, the last the closing blank).
std::vector<std::string> VisibleRows(const std::string& html);
size_t Count(const std::string& text, const std::string& what);

}  // namespace teletext_test
