#include "camdlg/CamText.h"

#include "si/DvbText.h"

std::vector<std::string> CCamText::ToUtf8Lines(const uint8_t* text, size_t length) {
  // The decoder keeps only the CR/LF code as '\n': every other control is gone by then.
  const std::string decoded = si::DecodeDvbText(text, length, si::DvbLineBreaks::Keep);
  std::vector<std::string> lines(1);
  for (char c : decoded) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}
