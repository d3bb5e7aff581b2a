#include "teletext/TeletextPageScript.h"

#include <QString>
#include <QUrl>

#include "platform/core/Path.h"
#include "si/SiText.h"

namespace {

constexpr const char* kFonts[] = {"GRAVIK", "GRAVIKLD", "GRAVIKDH", "GRAVIKLDDH"};

// A JavaScript string literal of the text.
std::string ScriptLiteral(const std::string& text) {
  std::string literal = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += char(c);
    } else if (c < 0x20 || c == '<') {
      si::AppendFormat(literal, "\\u%04x", unsigned(c));
    } else {
      literal += char(c);
    }
  }
  return literal + "\"";
}

}  // namespace

std::string TeletextPageScript(const std::string& fontFolder) {
  std::string css;
  for (const char* font : kFonts) {
    const QUrl url = QUrl::fromLocalFile(
        QString::fromStdString(platform::JoinPath(fontFolder, std::string(font) + ".TTF")));
    // Every weight maps to the face, so the bold pages are not made bolder still.
    css += std::string("@font-face{font-family:\"") + font + "\";src:url(\"" +
           url.toString(QUrl::FullyEncoded).toStdString() + "\");font-weight:100 900;}\n";
  }
  // One row is one em; the cells of a row meet those of the next.
  css += "PRE{font-size:var(--vt-size,15px)!important;line-height:var(--vt-size,15px)!important;}\n"
         "BODY{overflow:hidden;}\n"
         "A{color:inherit;text-decoration:none;}\n"
         "@keyframes vtFlash{50%{color:transparent;}}\n"
         "SPAN[style*=\"blink\"]{animation:vtFlash 1s step-end infinite;}\n";
  // 41 cells of 0.6 em per row (the page's 40 and its closing blank), 24 rows, 10 pixels of
  // margin. Sizes in steps of 5 pixels give cells and baselines on whole pixels, so the mosaic
  // blocks of neighbouring cells meet without a seam.
  return "(function () {\n"
         "  var css = " + ScriptLiteral(css) + ";\n"
         "  function fit() {\n"
         "    var size = Math.min(window.innerWidth / (41 * 0.6),\n"
         "                        (window.innerHeight - 10) / 24);\n"
         "    size = Math.max(5, Math.floor(size / 5) * 5);\n"
         "    document.documentElement.style.setProperty('--vt-size', size + 'px');\n"
         "  }\n"
         "  try {\n"
         "    var sheet = new CSSStyleSheet();\n"
         "    sheet.replaceSync(css);\n"
         "    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);\n"
         "  } catch (e) {\n"
         "    document.addEventListener('DOMContentLoaded', function () {\n"
         "      var style = document.createElement('style');\n"
         "      style.textContent = css;\n"
         "      document.head.appendChild(style);\n"
         "    });\n"
         "  }\n"
         "  document.addEventListener('DOMContentLoaded', fit);\n"
         "  window.addEventListener('resize', fit);\n"
         "})();\n";
}
