// The full-text search: the matcher on one page, the hits of all pages and the search window's
// result list and messages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <cstring>

#include "teletext/VTSearchDlg.h"
#include "teletext/VTStoreAndProcess.h"
#include "tests/teletext/TeletextRecords.h"

using namespace teletext_test;

namespace {

struct Row {
  int row;
  std::string text;
};

// The hit text of the pattern on a page of the rows, "" when there is none.
std::string HitOn(const std::vector<Row>& rows, const std::string& pattern, BOOL caseSensitive,
                  int option = 0) {
  // The store holds this one page, so a hit begins with the key 01000000 and the list has at most
  // one entry.
  CVTStoreAndProcess store;
  Record r = MakeRecord(0x100, 0, option);
  for (const Row& row : rows) SetRow(r, row.row, row.text);
  store.AddPage(r.data(), int(r.size()));
  std::vector<std::string> hits;
  const BOOL found = store.SearchAll(pattern, hits, caseSensitive);
  // The return value and the list must agree: TRUE exactly when there is a hit.
  EXPECT_EQ(found, hits.empty() ? FALSE : TRUE);
  return hits.empty() ? "" : hits[0];
}

}  // namespace

TEST(TeletextSearch, Matcher) {
  // On "AAAB" the pattern AAB matches two A and breaks at the third. The search goes on behind
  // that character, finds B, which starts nothing, and ends without a hit. In "AC AB" the C breaks
  // the first try, and the A in column 3 begins a new one. The case with two rows shows that a
  // match begun in column 39 is dropped at the end of the row: if it were carried on, the A of the
  // next row would break it and the hit at column 0 would be lost.
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::string pattern;
    BOOL caseSensitive;
    // Key, start row, start column, end row and end column, with both ends part of the hit: AB in
    // "XABX" on row 5 gives 01000000:05:01:05:02.
    std::string hit;
  } cases[] = {
      {"a plain match", {{5, "XABX"}}, "AB", TRUE, "01000000:05:01:05:02"},
      {"no going back after a partial match", {{5, "AAAB"}}, "AAB", TRUE, ""},
      {"the breaking character starts nothing", {{5, "AAB"}}, "AB", TRUE, ""},
      {"a match after a broken one", {{5, "AC AB"}}, "AB", TRUE, "01000000:05:03:05:04"},
      {"parity bits do not count", {{5, "\xC1\x42"}}, "AB", TRUE, "01000000:05:00:05:01"},
      {"* takes one or more characters", {{5, "AxyC"}}, "A*C", TRUE, "01000000:05:00:05:03"},
      {"* stops at a blank", {{5, "Ax C"}}, "A*C", TRUE, ""},
      {"* stops at an attribute", {{5, "Ax\x02" "C"}}, "A*C", TRUE, ""},
      {"? is any one character", {{5, "AxC"}}, "A?C", TRUE, "01000000:05:00:05:02"},
      {"? on the header's DVB-VT", {}, "?", TRUE, "01000000:00:01:00:01"},
      {"no match across an attribute", {{5, "A\x02" "B"}}, "AB", TRUE, ""},
      {"no match across two rows",
       {{4, std::string(39, ' ') + "A"}, {5, "AB"}}, "AB", TRUE, "01000000:05:00:05:01"},
      {"only the first match counts", {{5, "AB"}, {9, "   AB"}}, "AB", TRUE,
       "01000000:05:00:05:01"},
      {"case ignored", {{5, "Teletext"}}, "TELETEXT", FALSE, "01000000:05:00:05:07"},
      {"case kept", {{5, "Teletext"}}, "TELETEXT", TRUE, ""},
      {"a pattern character beyond Latin-1 matches nothing", {{5, "A"}}, "\xE2\x82\xAC", FALSE, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HitOn(c.rows, c.pattern, c.caseSensitive), c.hit) << c.name;
}

TEST(TeletextSearch, NationalCharactersAndTheirCase) {
  // "{" is a small a-umlaut on a German page; a capital A-umlaut finds it when case is ignored.
  const std::vector<Row> rows = {{3, "M{rz"}};
  // The pattern is UTF-8 and the page holds the code of "{", so both have to be brought to the
  // same character before case is compared. C3 84 is the capital letter, and it matches the small
  // one on the page as long as case is ignored.
  EXPECT_EQ(HitOn(rows, "M\xC3\x84RZ", FALSE, 4), "01000000:03:00:03:03");
  EXPECT_EQ(HitOn(rows, "M\xC3\x84rz", TRUE, 4), "");
  EXPECT_EQ(HitOn(rows, "M\xC3\xA4rz", TRUE, 4), "01000000:03:00:03:03");
  EXPECT_EQ(HitOn(rows, "M{rz", TRUE, 4), "");  // the page shows no brace
}

// A user types what the page shows: national letters, case ignored also beyond Latin-1, and a
// table's other use of a code position is not found.
TEST(TeletextSearch, FindsTheCharactersThePageShows) {
  // Both numbers together choose the table: option 0 is English in group 0 and Polish in group 1,
  // and option 1 is French in groups 0 and 1 but reserved in group 3.
  struct Set {
    int option, designatedGroup;
  };
  const Set english{0, 0}, french{1, 0}, german{4, 0}, polish{0, 1}, frenchEast{1, 1},
      turkish{3, 2}, serbian{5, 3}, reserved{1, 3};
  // One transmitted code stands for one typed character. On a Polish page "]_d~" reads Łódź: the
  // first code is Ł, the second ó, d stays d and the last is ź.
  struct Case {
    const char* typed;
    Set set;
    const char* row;  // the transmitted codes
    BOOL caseSensitive;
    bool found;
  } cases[] = {
      {"10÷2", english, "10~2", TRUE, true},  // ÷ at 0x7E
      {"10+2", english, "10~2", TRUE, false},
      {"£5", english, "#5", TRUE, true},
      {"#5", english, "_5", TRUE, true},  // # at 0x5F
      {"½", english, "\\", TRUE, true},
      {"Łódź", polish, "]_d~", TRUE, true},
      {"łódź", polish, "]_d~", FALSE, true},
      {"ŁÓDŹ", polish, "]_d~", FALSE, true},
      {"łódź", polish, "]_d~", TRUE, false},
      {"Gdańsk", polish, "Gda$sk", FALSE, true},
      {"ż", polish, "{", TRUE, true},
      {"Ż", polish, "{", FALSE, true},
      {"·", polish, "{", FALSE, false},  // the font's code for ż
      {"Ş", turkish, "[", TRUE, true},
      {"ş", turkish, "[", FALSE, true},
      {"ş", turkish, "[", TRUE, false},
      {"Đoković", serbian, "]okovi{", TRUE, true},
      {"ČAČAK", serbian, "@a`ak", FALSE, true},
      {"été", frenchEast, "#t#", TRUE, true},
      {"Noël", french, "No[l", TRUE, true},
      {"März", german, "M{rz", FALSE, true},
      {"¤", reserved, "$", TRUE, true},
      {"$", reserved, "$", TRUE, false},
  };
  for (const Case& c : cases) {
    CVTStoreAndProcess store;
    Record r = MakeRecord(0x100, 0, c.set.option);
    // The group is written into the record itself, so the result does not hang on the group set in
    // the profile.
    Designate(r, c.set.designatedGroup, c.set.option);
    // The text begins in column 4, so a hit reported from the start of the row would be noticed.
    SetRow(r, 6, c.row, 4);
    store.AddPage(r.data(), int(r.size()));
    int sr, sc, er, ec;
    const BOOL found = store.SearchPage(0x01000000, c.typed, c.caseSensitive, sr, sc, er, ec);
    EXPECT_EQ(found != FALSE, c.found) << c.typed << " in " << c.row;
    if (found && c.found) {
      // The end is counted from the codes in the row, not from the typed text, which is longer in
      // UTF-8: Łódź takes 7 bytes but 4 columns. From column 4 it ends in column 7, which is 3 +
      // 4.
      EXPECT_EQ(std::vector<int>({sr, sc, er, ec}),
                std::vector<int>({6, 4, 6, 3 + int(std::strlen(c.row))}))
          << c.typed;
    }
  }
}

TEST(TeletextSearch, SearchPageGivesTheRangeOrZeros) {
  CVTStoreAndProcess store;
  Record r = MakeRecord(0x100);
  SetRow(r, 7, "   News");
  store.AddPage(r.data(), int(r.size()));
  // The values start at -1 so that a zero after the calls can only have been written by
  // SearchPage.
  int sr = -1, sc = -1, er = -1, ec = -1;
  EXPECT_TRUE(store.SearchPage(0x01000000, "news", FALSE, sr, sc, er, ec));
  EXPECT_EQ(std::vector<int>({sr, sc, er, ec}), std::vector<int>({7, 3, 7, 6}));
  EXPECT_FALSE(store.SearchPage(0x01000000, "sport", FALSE, sr, sc, er, ec));
  // A search without a hit overwrites the range of the one before with zeros, so a caller cannot
  // go on with an old position.
  EXPECT_EQ(std::vector<int>({sr, sc, er, ec}), std::vector<int>({0, 0, 0, 0}));
  // A page that is not stored and an empty pattern both count as no hit.
  EXPECT_FALSE(store.SearchPage(0x01010000, "news", FALSE, sr, sc, er, ec));
  EXPECT_FALSE(store.SearchPage(0x01000000, "", FALSE, sr, sc, er, ec));
}

TEST(TeletextSearch, OneHitPerPageAndSubPage) {
  CVTStoreAndProcess store;
  for (WORD code : {WORD(2), WORD(5)}) {
    Record r = MakeRecord(0x123, code);
    // The row depends on the sub-code: 2 goes to row 4 and 5 to row 7. The two hits can thus be
    // told apart by key and by position.
    SetRow(r, 2 + code, "weather");
    store.AddPage(r.data(), int(r.size()));
  }
  Record other = MakeRecord(0x200);
  SetRow(other, 10, "no match here");
  store.AddPage(other.data(), int(other.size()));
  // SearchAll replaces what is in the list and does not add to it. An empty pattern finds nothing
  // and still empties the list.
  std::vector<std::string> hits = {"stale"};
  EXPECT_TRUE(store.SearchAll("Weather", hits, FALSE));
  EXPECT_EQ(hits, (std::vector<std::string>{"01230002:04:00:04:06", "01230005:07:00:07:06"}));
  EXPECT_FALSE(store.SearchAll("", hits, FALSE));
  EXPECT_TRUE(hits.empty());
}

TEST(TeletextSearch, TheDemoServicesPages) {
  CVTStoreAndProcess store;
  for (const Record& r : DemoRecords()) store.AddPage(r.data(), int(r.size()));
  std::vector<std::string> hits;
  EXPECT_TRUE(store.SearchAll("bridge", hits, FALSE));
  ASSERT_EQ(hits.size(), 1u);
  // The first nine characters are the key and its colon: the hit is on page 101, wherever on the
  // page the word stands.
  EXPECT_EQ(hits[0].substr(0, 9), "01010000:");
  EXPECT_TRUE(store.SearchAll("TONIGHT", hits, TRUE));
  EXPECT_EQ(hits.size(), 3u);  // the three sub-pages of 103
}

// Drives the dialog through its controls and handlers. Its messages go into a list, so a test can
// check that one came and also that none did.
class SearchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dlg.Create();
    m_dlg.SetMessageBox([this](const std::string& text, const std::string& title, bool error) {
      m_messages.push_back(title + ": " + text + (error ? " (error)" : ""));
    });
    // The dialog works on the fixture's store itself. Pages that a test adds after this call are
    // therefore found by the next search.
    m_dlg.SetContext(&m_store, "/tt/", nullptr, "Orbis");
  }
  void Add(WORD page, WORD code, int row, const std::string& text) {
    Record r = MakeRecord(page, code);
    SetRow(r, row, text);
    m_store.AddPage(r.data(), int(r.size()));
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < m_dlg.ResultList()->count(); ++i)
      lines.push_back(m_dlg.ResultList()->item(i)->text().toStdString());
    return lines;
  }

  CVTStoreAndProcess m_store;
  // Declared after the store and so destroyed before it: the pointer given to SetContext stays
  // valid for as long as the dialog lives.
  CVTSearchDlg m_dlg{nullptr};
  std::vector<std::string> m_messages;
};

TEST_F(SearchWindow, ListsOneLinePerHitSortedWithColumnBeforeRow) {
  // Added with the higher page first, so that the order of the lines shows the sorting. The hit
  // 01010000:12:10:12:11 is listed as (10,12) - (11,12), column before row.
  Add(0x150, 2, 5, "XABX");
  Add(0x101, 0, 12, "          AB");
  m_dlg.TextEdit()->setText("ab");
  m_dlg.OnSearch();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"101 / 00 Pos.: (10,12) - (11,12)",
                                               "150 / 02 Pos.: (01,05) - (02,05)"}));
  // The key is kept with the line as data, so the page can be found without reading the text of
  // the line.
  EXPECT_EQ(m_dlg.ResultList()->item(1)->data(Qt::UserRole).toUInt(), 0x01500002u);
  EXPECT_TRUE(m_messages.empty());
  // Case kept: nothing found, the list is emptied.
  m_dlg.CaseCheck()->setChecked(true);
  // The typed text is still "ab" and the pages hold "AB", so nothing is found once case counts.
  m_dlg.OnSearch();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(m_messages, (std::vector<std::string>{"Attention: No occurences found."}));
}

TEST_F(SearchWindow, EmptyTextAsksForOneAndSaysNothingElse) {
  // A first search fills the list, so that the empty text can be seen to clear it.
  Add(0x150, 2, 5, "XABX");
  m_dlg.TextEdit()->setText("ab");
  m_dlg.OnSearch();
  ASSERT_EQ(Lines().size(), 1u);
  m_dlg.TextEdit()->clear();
  m_dlg.OnSearch();
  EXPECT_TRUE(Lines().empty());
  // The comparison of the whole list also shows that the message about nothing being found does
  // not follow the request for a text.
  EXPECT_EQ(m_messages,
            (std::vector<std::string>{"Error: Please enter a string to search for. (error)"}));
}

TEST_F(SearchWindow, OpeningAHitSetsTheStoresHit) {
  Add(0x150, 2, 5, "XABX");
  m_dlg.TextEdit()->setText("AB");
  m_dlg.OnSearch();
  ASSERT_EQ(m_dlg.ResultList()->count(), 1);
  // OnOpenHit works on the current line, so one has to be chosen first.
  m_dlg.ResultList()->setCurrentRow(0);
  m_dlg.OnOpenHit();
  // The store now holds the key and range of the chosen hit. The line lists column before row,
  // while the range has them in their own fields: (01,05) - (02,05) is row 5, columns 1 to 2.
  EXPECT_EQ(m_store.GetHitKey(), 0x01500002u);
  EXPECT_EQ(m_store.GetHitRange().startRow, 5);
  EXPECT_EQ(m_store.GetHitRange().startColumn, 1);
  EXPECT_EQ(m_store.GetHitRange().endRow, 5);
  EXPECT_EQ(m_store.GetHitRange().endColumn, 2);
}
