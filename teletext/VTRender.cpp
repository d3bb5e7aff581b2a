// The page store: pages as HTML and the fixed pages.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/LangMaster.h"
#include "platform/core/Path.h"
#include "si/SiText.h"
#include "teletext/NationalCharset.h"
#include "teletext/TeletextHtml.h"
#include "teletext/VTStoreAndProcess.h"

namespace {

// The index is a three-bit colour with red as bit 0, green as bit 1 and blue as bit 2, so 3 gives
// yellow.
const char* const kColours[8] = {"#000000", "#FF0000", "#00FF00", "#FFFF00",
                                 "#0000FF", "#FF00FF", "#00FFFF", "#FFFFFF"};

constexpr const char* kBlank = "<SPAN STYLE=\"background-color:#000000;\"> </SPAN>\r\n";
constexpr const char* kTail = "</FONT></PRE></TD></TR></TABLE></BODY></HTML>\r\n";
// Leaves the table, PRE and FONT open for kTail to close, so the two must change together. The
// injected script's style sheet overrides the 17px size with its !important rule.
constexpr const char* kBody =
    "<BODY scroll=no bgcolor=#000000 text=#FFFFFF STYLE=\"margin: 5px 0px;\" "
    "onDragstart=\"return false;\"><TABLE ALIGN=\"CENTER\" HEIGHT=\"100%\"><TR><TD>"
    "<PRE STYLE=\"font:17px/17px; font-weight:bold;\"><FONT FACE=\"GRAVIK\">";
constexpr const char* kHitStart =
    "<SPAN STYLE=text-decoration:none;background-color:#FF0000;color:#00FF00; "
    "FONT-FAMILY:GRAVIK;>";
constexpr const char* kClockSpan = "<SPAN ID=\"curTime\">";
constexpr const char* kPageScript = "vt_scrpt.js";
// The pages are ISO 8859-1; said in the page, so that no browser guesses another encoding.
constexpr const char* kCharset =
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">";
// The header's page-number field gives way to a yellow "DVB-VT".
constexpr BYTE kHeaderMark[7] = {0x03, 'D', 'V', 'B', '-', 'V', 'T'};
constexpr int kClockColumn = 32;

// Leaves the span open for the caller to close. The injected style sheet finds flashing spans by
// the word "blink" in their STYLE attribute, so that word has to stay.
void AppendSpan(std::string& html, const TeletextCell& cell, bool withId) {
  html += withId ? "<SPAN id=VTPL STYLE=\"" : "<SPAN STYLE=\"";
  html += "text-decoration:";
  html += cell.flash ? "blink;" : "none;";
  html += "background-color:";
  html += kColours[cell.background & 7];
  html += ";color:";
  html += kColours[cell.foreground & 7];
  html += "; FONT-FAMILY:";
  html += cell.mosaic == MOSAIC_TEXT ? "GRAVIK" : "GRAVIKLD";
  html += ";\">";
}

// The number is printed in decimal, unlike the hexadecimal key in PageFilePath, so 100 gives
// VT01000000.htm, the file of key 0x01000000. The anchor stays open for AppendCells to close.
void AppendLink(std::string& html, const std::string& linkPrefix, WORD number) {
  html += "<A id=VTURL HREF=\"";
  AppendHtmlText(html, linkPrefix);
  si::AppendFormat(html, "VT%04u0000.htm\">", unsigned(number));
}

// <HTML><HEAD><TITLE>DVB-VT title</TITLE><SCRIPT ...></HEAD>
std::string Head(const std::string& title) {
  // The title goes in as it is, so callers must pass text already escaped for HTML.
  std::string html = "<HTML>\r\n<HEAD>";
  html += kCharset;
  html += "<TITLE>DVB-VT ";
  html += title;
  html += "</TITLE>";
  html += CVTStoreAndProcess::ScriptTag(kPageScript);
  html += "</HEAD>\r\n";
  return html;
}

// Page and sub-code are printed in hexadecimal because each nibble holds one digit: key 0x08990002
// ends the title in "-899-02".
std::string PageTitle(const std::string& station, TeletextPageKey key) {
  std::string title = HtmlText(station);
  si::AppendFormat(title, "-%03x-%02x", unsigned(PageNumberOf(key)), unsigned(SubCodeOf(key)));
  return title;
}

std::string Localized(const char* key) { return HtmlText(glbLangMaster.LocalizeString(key)); }

// "Station: <name>"
std::string StationLine(const std::string& station) {
  return Localized("IDS_VT_STATION") + " " + HtmlText(station);
}

}  // namespace

std::string CVTStoreAndProcess::ScriptTag(const std::string& src) {
  std::string tag = "<SCRIPT Language=\"JScript\" src=\"";
  AppendHtmlText(tag, src);
  return tag + "\"></SCRIPT>";
}

// Eight hex digits make a name of exactly 14 characters, the length KeyFromPageFile insists on.
std::string CVTStoreAndProcess::PageFilePath(TeletextPageKey key, const std::string& folder) {
  char name[20];
  std::snprintf(name, sizeof name, "VT%08x.htm", unsigned(key));
  return platform::JoinPath(folder, name);
}

// Reverses PageFilePath: a path ending in /VT01000000.htm gives 0x01000000. A name with another
// length, prefix or extension gives kNoTeletextPage.
TeletextPageKey CVTStoreAndProcess::KeyFromPageFile(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() != 14 || name.compare(0, 2, "VT") != 0 || name.compare(10, 4, ".htm") != 0)
    return kNoTeletextPage;
  TeletextPageKey key = 0;
  for (size_t i = 2; i < 10; ++i) {
    const char c = name[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return kNoTeletextPage;  // the names are written in lower case
    key = key << 4 | TeletextPageKey(digit);
  }
  return key;
}

BOOL CVTStoreAndProcess::WriteTextFile(const std::string& text, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return FALSE;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts as well, since buffered bytes may fail to reach the disk only then.
  return std::fclose(file) == 0 && written ? TRUE : FALSE;
}

BOOL CVTStoreAndProcess::RenderPage(TeletextPageKey key, std::string& html,
                                    const std::string& linkPrefix, BOOL reveal,
                                    const std::string& station) {
  return Render(key, html, linkPrefix, reveal, station, nullptr, std::nullopt);
}

BOOL CVTStoreAndProcess::RenderPage(TeletextPageKey key, std::string& html,
                                    const std::string& linkPrefix, BOOL reveal,
                                    const std::string& station, const HitRange& hit) {
  return Render(key, html, linkPrefix, reveal, station, &hit, std::nullopt);
}

// Appends to html, and leaves it untouched when the page cannot be fetched whole. The page bytes
// and cells are kept in members, so each call overwrites those of the call before.
BOOL CVTStoreAndProcess::Render(TeletextPageKey key, std::string& html,
                                const std::string& linkPrefix, BOOL reveal,
                                const std::string& station, const HitRange* hit,
                                std::optional<int> vtCharset) {
  if (GetPage(key, m_renderPage.data(), int(kTeletextPageSize)) != int(kTeletextPageSize))
    return FALSE;
  // Has to come before BuildTeletextCells, so that the mark is decoded with the rest of the
  // header, its leading colour code included.
  std::memcpy(m_renderPage.data(), kHeaderMark, sizeof kHeaderMark);
  const BYTE* page = m_renderPage.data();
  // The setting is read only for a page without its own designation, and not when the caller
  // supplied it, as SaveAll does once for all its pages. The 0 in value_or is thus reached only
  // for a page that has a designation.
  if (!vtCharset && !HasCharsetDesignation(page)) vtCharset = ReadVTCharset();
  const TeletextCharset charset = PageCharset(page, vtCharset.value_or(0));
  BuildTeletextCells(page, m_cells);
  html += Head(PageTitle(station, key));
  html += kBody;
  // AppendCells compares its first cell with this same cell and so expects a span of that look to
  // be open already.
  AppendSpan(html, m_cells[0][0], false);
  AppendCells(html, linkPrefix, reveal, charset, hit);
  html += "</SPAN>";
  html += kTail;
  return TRUE;
}

void CVTStoreAndProcess::AppendCells(std::string& html, const std::string& linkPrefix, BOOL reveal,
                                     const TeletextCharset& charset, const HitRange* hit) {
  // Zero outside a link, otherwise the number of the digit being written: the first digit raises
  // it to 1, the steps after the first and second make it 2 and 3, and at 3 the link is closed.
  int linkCount = 0;
  const TeletextCell* previous = &m_cells[0][0];
  for (int row = 0; row < kTeletextShownRows; ++row) {
    for (int column = 0; column < int(kTeletextRowBytes); ++column) {
      const TeletextCell& cell = m_cells[size_t(row)][size_t(column)];
      // A link starts a new span even when the look is unchanged, because its span carries the id
      // and has to lie inside the anchor.
      if (!cell.SameLook(*previous) || cell.link) {
        html += "</SPAN>";
        if (cell.link) {
          ++linkCount;
          AppendLink(html, linkPrefix, cell.link);
        }
        AppendSpan(html, cell, cell.link != 0);
      }
      previous = &cell;
      // The mark opens before the start cell's character and closes after the end cell's, so both
      // ends are included: columns 12 to 17 mark six cells.
      if (hit && hit->startRow == row && hit->startColumn == column) html += kHitStart;
      // The clock's span is opened whatever the cell holds: the row's end closes it.
      if (row == 0 && column == kClockColumn) html += kClockSpan;
      // Concealment is tested before the mosaic kinds so that hidden blocks become blanks too; the
      // blank keeps the later columns in place.
      if (cell.conceal && !reveal)
        html += ' ';
      else if (cell.mosaic == MOSAIC_CONTIGUOUS)
        AppendPageByte(html, cell.character);
      else if (cell.mosaic == MOSAIC_SEPARATED)
        AppendPageByte(html, BYTE(cell.character + 0x80));
      else
        AppendPageCharacter(html,
                            TeletextFontCharacter(cell.character, charset.option, charset.group));
      if (hit && hit->endRow == row && hit->endColumn == column) html += "</SPAN>";
      if (linkCount != 0) {
        // A link covers exactly its three digits.
        if (linkCount == 3) {
          linkCount = 0;
          html += "</SPAN></A>";
          // Reopens the same look without the id, because the next cell is compared with this one
          // and opens no span of its own when they match.
          AppendSpan(html, cell, false);
        } else {
          ++linkCount;
        }
      }
    }
    if (row == 0) html += "</SPAN>";
    html += kBlank;
  }
}

// A fixed page: its head and body around the lines, each line followed by a blank.
std::string CVTStoreAndProcess::FixedPage(const std::string& title,
                                          std::initializer_list<std::string> lines) {
  std::string html = Head(title) + kBody;
  // Lines are inserted as HTML, so their text must already be escaped; an empty one leaves a row
  // holding just the blank.
  for (const std::string& line : lines) html += line + kBlank;
  return html + kTail;
}

std::string CVTStoreAndProcess::RenderNotAvailablePage(TeletextPageKey key,
                                                       const std::string& station) {
  std::string page = Localized("IDS_VT_PAGE");
  si::AppendFormat(page, " %x", unsigned(PageNumberOf(key)));
  if (SubCodeOf(key) != 0) {
    page += ", " + Localized("IDS_VT_SUBPAGE");
    si::AppendFormat(page, " %x", unsigned(SubCodeOf(key)));
  }
  return FixedPage(PageTitle(station, key),
                   {StationLine(station), "", page, Localized("IDS_VT_NOT_AVAILABLE")});
}

std::string CVTStoreAndProcess::RenderStartPage(const std::string& station) {
  return FixedPage(HtmlText(station),
                   {"<FONT COLOR=\"#FFFF00\">" + Localized("IDS_VT_STARTPAGE") + "</FONT>", "",
                    StationLine(station), "", Localized("IDS_VT_WAITING")});
}

std::string CVTStoreAndProcess::RenderNoValidPage(const std::string& station) {
  return FixedPage(HtmlText(station), {StationLine(station), Localized("IDS_VT_NOTEXT")});
}
