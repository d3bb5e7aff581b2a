// How text goes into the teletext pages, which are ISO 8859-1 documents.
//
// Threads: any; pure.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Types.h"

// One output byte of a page cell: the byte itself, except that "&", "<", ">" and '"' are
// written as numeric character references, and DEL and the soft hyphen, which a browser does
// not draw, as the private-use characters U+E07F and U+E0AD that the GRAVIK fonts carry.
void AppendPageByte(std::string& html, BYTE byte);
// A character of the fonts: a byte as AppendPageByte, a code point above as its reference.
void AppendPageCharacter(std::string& html, char32_t character);

// UTF-8 text (station names, language texts): Latin-1 characters as their byte, the four
// markup characters and every other character as a numeric reference; control characters
// become blanks and bytes that are no UTF-8 the replacement character.
void AppendHtmlText(std::string& html, std::string_view utf8);
std::string HtmlText(std::string_view utf8);
