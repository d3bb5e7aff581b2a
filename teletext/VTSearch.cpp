// The page store: the full-text search.
#include <QList>
#include <QString>
#include <cstring>

#include "si/SiText.h"
#include "teletext/NationalCharset.h"
#include "teletext/VTStoreAndProcess.h"

namespace {

constexpr BYTE kHeaderMark[7] = {0x03, 'D', 'V', 'B', '-', 'V', 'T'};
constexpr BYTE kNeverMatches = 0x00;  // no translated character is below 0x20

// a-z and the Latin-1 small letters (not the division sign) to capitals, on pattern and page
// alike, so that a capital A-umlaut finds a small one.
BYTE Upper(BYTE c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return BYTE(c - 0x20);
  return c;
}

// The UTF-8 search text as the Latin-1 bytes the pages are compared in; a character Latin-1
// lacks matches nothing.
std::string PatternOf(const std::string& text, BOOL caseSensitive) {
  std::string pattern;
  for (char32_t c : QString::fromStdString(text).toUcs4()) {
    BYTE b = c <= 0xFF ? BYTE(c) : kNeverMatches;
    pattern += char(caseSensitive ? b : Upper(b));
  }
  return pattern;
}

}  // namespace

BOOL CVTStoreAndProcess::SearchAll(const std::string& text, std::vector<std::string>& hits,
                                   BOOL caseSensitive) {
  hits.clear();
  const std::string pattern = PatternOf(text, caseSensitive);
  if (pattern.empty()) return FALSE;
  const int vtCharset = ReadVTCharset();  // once, before the lock the filter thread waits for
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  SearchTables tables;
  for (TeletextPageKey key : GetKeys()) {
    Match match;
    if (!SearchIn(key, pattern, caseSensitive, vtCharset, tables, match)) continue;
    std::string hit;
    si::AppendFormat(hit, "%08x:%02d:%02d:%02d:%02d", unsigned(key), match.startRow,
                     match.startColumn, match.endRow, match.endColumn);
    hits.push_back(hit);
  }
  return hits.empty() ? FALSE : TRUE;
}

BOOL CVTStoreAndProcess::SearchPage(TeletextPageKey key, const std::string& text,
                                    BOOL caseSensitive, int& startRow, int& startColumn,
                                    int& endRow, int& endColumn) {
  Match match;
  SearchTables tables;
  const std::string pattern = PatternOf(text, caseSensitive);
  const bool found =
      !pattern.empty() && SearchIn(key, pattern, caseSensitive, ReadVTCharset(), tables, match);
  if (!found) match = Match{};
  startRow = match.startRow;
  startColumn = match.startColumn;
  endRow = match.endRow;
  endColumn = match.endColumn;
  return found ? TRUE : FALSE;
}

// The matcher goes once over rows 0..23 and never back: after a partial match the character
// that broke it is not tried again as the pattern's start. A match never spans two rows nor a
// spacing attribute: both start the pattern over.
void CVTStoreAndProcess::SearchTables::Prepare(const TeletextCharset& charset,
                                               const std::string& pattern, BOOL caseSensitive) {
  if (charset.option == option && charset.group == group) return;  // as for the last page
  option = charset.option;
  group = charset.group;
  const BYTE first = BYTE(pattern[0]);
  const bool firstIsWildcard = first == '?' || first == '*';
  for (int c = 0; c < 0x80; ++c) {
    const BYTE ch = TranslateTeletextChar(BYTE(c), option, group);
    shown[c] = caseSensitive ? ch : Upper(ch);
    starts[c] = starts[c | 0x80] = c >= 0x20 && (firstIsWildcard || shown[c] == first);
  }
}

bool CVTStoreAndProcess::SearchIn(TeletextPageKey key, const std::string& pattern,
                                  BOOL caseSensitive, int vtCharset, SearchTables& tables,
                                  Match& match) {
  if (GetPage(key, m_searchPage.data(), int(kTeletextPageSize)) != int(kTeletextPageSize))
    return false;
  std::memcpy(m_searchPage.data(), kHeaderMark, sizeof kHeaderMark);
  const BYTE* page = m_searchPage.data();
  tables.Prepare(PageCharset(page, vtCharset), pattern, caseSensitive);
  const BYTE* shown = tables.shown;
  const bool* starts = tables.starts;
  const size_t last = pattern.size() - 1;
  constexpr size_t kCells = kTeletextShownRows * kTeletextRowBytes;
  size_t at = 0;
  while (at < kCells) {
    // Between matches only a character that can start one changes anything, and a row's end
    // or an attribute only starts the pattern over: skip to the next such character.
    while (at < kCells && !starts[page[at]]) ++at;
    if (at == kCells) break;
    const size_t rowEnd = (at / kTeletextRowBytes + 1) * kTeletextRowBytes;
    size_t p = 0;
    bool inMatch = false, star = false;
    for (; at < rowEnd; ++at) {
      const BYTE c = page[at] & 0x7F;
      if (c < 0x20) break;  // the pattern starts over
      const BYTE ch = shown[c];
      const BYTE want = BYTE(pattern[p]);
      if (ch == want || want == '?' || want == '*') {
        if (!inMatch) {
          inMatch = true;
          if (!star) {
            match.startRow = int(at / kTeletextRowBytes);
            match.startColumn = int(at % kTeletextRowBytes);
          }
        }
        if (p == last) {
          // The first match is the page's: nothing after it changes the result.
          match.endRow = int(at / kTeletextRowBytes);
          match.endColumn = int(at % kTeletextRowBytes);
          return true;
        }
        star = want == '*';
        ++p;
      } else {
        inMatch = false;
        if (!star) p = 0;
        if (ch == ' ') {
          p = 0;
          star = false;
        }
        if (p == 0 && !star) break;  // back between matches
      }
    }
    // After a broken match the character that broke it is not tried again as a start.
    if (at < rowEnd) ++at;
  }
  return false;
}
