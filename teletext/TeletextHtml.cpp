/*
 * Appends page text to a caller's string as single Latin-1 bytes or decimal character references;
 * cell characters and UTF-8 text take separate paths that share the markup test.
 */
#include "teletext/TeletextHtml.h"

#include <QList>
#include <QString>

namespace {

constexpr char32_t kPrivateUse = 0xE000;

void AppendReference(std::string& html, char32_t codePoint) {
  html += "&#";
  html += std::to_string(uint32_t(codePoint));
  html += ';';
}

bool IsMarkup(char32_t c) { return c == '&' || c == '<' || c == '>' || c == '"'; }

}  // namespace

void AppendPageByte(std::string& html, BYTE byte) {
  // DEL, for example, becomes 0xE000 + 0x7F, reference number 57471.
  if (IsMarkup(byte))
    AppendReference(html, byte);
  else if (byte == 0x7F || byte == 0xAD)
    AppendReference(html, kPrivateUse + byte);
  else
    html += char(byte);
}

void AppendPageCharacter(std::string& html, char32_t character) {
  // Tested before the narrowing cast, which would cut 0xE160 to 0x60.
  if (character > 0xFF)
    AppendReference(html, character);
  else
    AppendPageByte(html, BYTE(character));
}

void AppendHtmlText(std::string& html, std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  // UCS-4 joins surrogate pairs, so a character above U+FFFF gives one valid reference.
  for (char32_t c : text.toUcs4()) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
      html += ' ';
    else if (IsMarkup(c) || c > 0xFF)
      AppendReference(html, c);
    else
      html += char(c);
  }
}

std::string HtmlText(std::string_view utf8) {
  std::string html;
  AppendHtmlText(html, utf8);
  return html;
}
