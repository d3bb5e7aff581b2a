// The page store: the full-text search.
#include <QList>
#include <QString>
#include <bit>
#include <cstring>

#include "teletext/NationalCharset.h"
#include "teletext/VTStoreAndProcess.h"

namespace {

constexpr BYTE kHeaderMark[7] = {0x03, 'D', 'V', 'B', '-', 'V', 'T'};

// Pattern and page alike are upper-cased when case does not count, so that a capital
// A-umlaut finds a small one, a capital L with stroke a small one.
char32_t Upper(char32_t c) { return QChar::toUpper(c); }

// The UTF-8 search text as the characters the pages are compared in.
std::u32string PatternOf(const std::string& text, BOOL caseSensitive) {
  std::u32string pattern;
  for (char32_t c : QString::fromStdString(text).toUcs4()) pattern += caseSensitive ? c : Upper(c);
  return pattern;
}

// "%08x:%02d:%02d:%02d:%02d" of the key and the range (rows and columns have two digits),
// written without a formatted print per hit.
std::string HitText(TeletextPageKey key, int startRow, int startColumn, int endRow,
                    int endColumn) {
  std::string hit(20, ':');
  for (size_t i = 0; i < 8; ++i) hit[i] = "0123456789abcdef"[key >> (28 - 4 * i) & 0xF];
  size_t at = 9;
  for (int value : {startRow, startColumn, endRow, endColumn}) {
    hit[at] = char('0' + value / 10);
    hit[at + 1] = char('0' + value % 10);
    at += 3;
  }
  return hit;
}

}  // namespace

BOOL CVTStoreAndProcess::SearchAll(const std::string& text, std::vector<std::string>& hits,
                                   BOOL caseSensitive) {
  hits.clear();
  const std::u32string pattern = PatternOf(text, caseSensitive);
  if (pattern.empty()) return FALSE;
  const int vtCharset = ReadVTCharset();  // once, before the lock the filter thread waits for
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  SearchTables tables;
  for (TeletextPageKey key : GetKeys()) {
    Match match;
    if (!SearchIn(key, pattern, caseSensitive, vtCharset, tables, match)) continue;
    hits.push_back(
        HitText(key, match.startRow, match.startColumn, match.endRow, match.endColumn));
  }
  return hits.empty() ? FALSE : TRUE;
}

BOOL CVTStoreAndProcess::SearchPage(TeletextPageKey key, const std::string& text,
                                    BOOL caseSensitive, int& startRow, int& startColumn,
                                    int& endRow, int& endColumn) {
  Match match;
  SearchTables tables;
  const std::u32string pattern = PatternOf(text, caseSensitive);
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
                                               const std::u32string& pattern,
                                               BOOL caseSensitive) {
  if (charset.option == option && charset.group == group) return;  // as for the last page
  option = charset.option;
  group = charset.group;
  const char32_t first = pattern[0];
  const bool firstIsWildcard = first == '?' || first == '*';
  wordCodes = firstIsWildcard ? -1 : 0;
  for (int c = 0; c < 0x80; ++c) {
    const char32_t ch = TeletextShownCharacter(BYTE(c), option, group);
    shown[c] = caseSensitive ? ch : Upper(ch);
    const bool start = c >= 0x20 && (firstIsWildcard || shown[c] == first);
    starts[c] = starts[c | 0x80] = start;
    if (!start || wordCodes < 0) continue;
    if (wordCodes == kMaxWordCodes)
      wordCodes = -1;  // too many to look for sixteen at a time
    else
      startCodes[wordCodes++] = Cells16{} + BYTE(c);
  }
}

size_t CVTStoreAndProcess::SearchTables::NextStart(const BYTE* cells, size_t at,
                                                   size_t end) const {
  if (wordCodes > 0) {
    for (; at + sizeof(Cells16) <= end; at += sizeof(Cells16)) {
      Cells16 cells16;
      std::memcpy(&cells16, cells + at, sizeof cells16);
      cells16 &= 0x7F;  // without parity bits
      Cells16 found = cells16 == startCodes[0];
      for (int i = 1; i < wordCodes; ++i) found |= cells16 == startCodes[i];
      uint64_t any[2];
      std::memcpy(any, &found, sizeof any);
      if (!(any[0] | any[1])) continue;
      // A found cell's byte is all ones: the first one is the lowest on little-endian machines.
      if constexpr (std::endian::native == std::endian::little) {
        const int bit = any[0] ? std::countr_zero(any[0]) : 64 + std::countr_zero(any[1]);
        return at + size_t(bit / 8);
      }
      break;
    }
  }
  while (at < end && !starts[cells[at]]) ++at;
  return at;
}

bool CVTStoreAndProcess::SearchIn(TeletextPageKey key, const std::u32string& pattern,
                                  BOOL caseSensitive, int vtCharset, SearchTables& tables,
                                  Match& match) {
  if (GetPage(key, m_searchPage.data(), int(kTeletextPageSize)) != int(kTeletextPageSize))
    return false;
  std::memcpy(m_searchPage.data(), kHeaderMark, sizeof kHeaderMark);
  const BYTE* page = m_searchPage.data();
  tables.Prepare(PageCharset(page, vtCharset), pattern, caseSensitive);
  if (tables.wordCodes == 0) return false;  // no character of the page's set starts a match
  const char32_t* shown = tables.shown;
  const size_t last = pattern.size() - 1;
  constexpr size_t kCells = kTeletextShownRows * kTeletextRowBytes;
  size_t at = 0;
  while (at < kCells) {
    // Between matches only a character that can start one changes anything, and a row's end
    // or an attribute only starts the pattern over: skip to the next such character.
    at = tables.NextStart(page, at, kCells);
    if (at == kCells) break;
    const size_t rowEnd = (at / kTeletextRowBytes + 1) * kTeletextRowBytes;
    size_t p = 0;
    bool inMatch = false, star = false;
    for (; at < rowEnd; ++at) {
      const BYTE c = page[at] & 0x7F;
      if (c < 0x20) break;  // the pattern starts over
      const char32_t ch = shown[c];
      const char32_t want = pattern[p];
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
