// Pages as HTML: the cells of the spacing attributes, the page links, the output bytes of text
// and mosaics with their escapes, the clock and hit spans, the fixed pages and station names
// from the broadcast.
#include <gtest/gtest.h>

#include "settings/ProfileSection.h"
#include "teletext/TeletextCells.h"
#include "teletext/VTStoreAndProcess.h"
#include "tests/teletext/HtmlText.h"
#include "tests/teletext/TeletextRecords.h"

using namespace teletext_test;

namespace {

constexpr const char* kPrefix = "file:///tt/";

// The page of one record, rendered.
std::string Render(const Record& r, BOOL reveal = FALSE, const std::string& station = "Orbis") {
  // A new store per call keeps pages of earlier calls out. AddPage hands back the key under which
  // RenderPage finds the page again. A failed rendering is noted with EXPECT_TRUE and the function
  // goes on, because the ASSERT_ macros cannot be used in a function that returns a value.
  CVTStoreAndProcess store;
  const TeletextPageKey key = store.AddPage(r.data(), int(r.size()));
  std::string html;
  EXPECT_TRUE(store.RenderPage(key, html, kPrefix, reveal, station));
  return html;
}

// Builds the cells straight from the record, without a store. The whole grid comes back, so the
// caller picks the row again: cells[1] for the default row, cells[23] after a call with 23.
TeletextCells CellsOf(const std::string& row, int rowIndex = 1) {
  Record r = MakeRecord(0x100);
  SetRow(r, rowIndex, row);
  TeletextCells cells{};
  BuildTeletextCells(r.data(), cells);
  return cells;
}

}  // namespace

// Attribute codes take up a column of their own, so the columns count them too. A literal split
// such as "\x11" "A#" is needed because the A would otherwise be read as a further digit of the
// hex escape.
TEST(TeletextCells, AttributesOfARow) {
  // What one column must hold. Colours are numbers from 0, black, to 7, white; mosaic is 0 for
  // text, 1 for a contiguous and 2 for a separated mosaic.
  struct Expect {
    int column;
    int foreground, background, mosaic;
    char character;
    int flash, conceal, doubleHeight;
  };
  // The second case, traced: code 0x02 in column 0 sets colour 2 from column 1 on. 0x1D in column
  // 1 makes that colour the background, already in its own cell, which is why column 1 expects 2
  // and 2. X in column 2 keeps both. 0x1C in column 3 turns the background black at once, again in
  // its own cell, while the foreground stays 2.
  struct Case {
    const char* name;
    std::string row;
    std::vector<Expect> cells;
  } cases[] = {
      {"alpha colour acts after its cell", "\x01R",
       {{0, 7, 0, 0, ' ', 0, 0, 0}, {1, 1, 0, 0, 'R', 0, 0, 0}}},
      {"new background acts on its cell", "\x02\x1DX\x1C" "Y",
       {{1, 2, 2, 0, ' ', 0, 0, 0}, {2, 2, 2, 0, 'X', 0, 0, 0}, {3, 2, 0, 0, ' ', 0, 0, 0}}},
      {"contiguous, separated, contiguous", "\x11\x7F\x1A\x7F\x19\x7F",
       {{1, 1, 0, 1, 0x7F, 0, 0, 0}, {3, 1, 0, 2, 0x7F, 0, 0, 0}, {5, 1, 0, 1, 0x7F, 0, 0, 0}}},
      {"capitals stay text in graphics", "\x11" "A#",
       {{1, 1, 0, 0, 'A', 0, 0, 0}, {2, 1, 0, 1, '#', 0, 0, 0}}},
      {"held mosaic in the next attribute's cell", "\x11\x1E\x7F\x03" "h",
       {{1, 1, 0, 0, ' ', 0, 0, 0}, {2, 1, 0, 1, 0x7F, 0, 0, 0}, {3, 1, 0, 1, 0x7F, 0, 0, 0},
        {4, 3, 0, 0, 'h', 0, 0, 0}}},
      {"no hold: the attribute's cell is blank", "\x11\x7F\x03" "h", {{2, 1, 0, 1, ' ', 0, 0, 0}}},
      {"conceal until the next colour", "\x18X\x01Y",
       {{0, 7, 0, 0, ' ', 0, 1, 0}, {1, 7, 0, 0, 'X', 0, 1, 0}, {3, 1, 0, 0, 'Y', 0, 0, 0}}},
      {"flash and steady", "\x08" "A\x09" "B",
       {{1, 7, 0, 0, 'A', 1, 0, 0}, {2, 7, 0, 0, ' ', 0, 0, 0}, {3, 7, 0, 0, 'B', 0, 0, 0}}},
      {"double height and back", "\x0D" "A\x0C" "B",
       {{1, 7, 0, 0, 'A', 0, 0, 1}, {2, 7, 0, 0, ' ', 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const TeletextCells cells = CellsOf(c.row);
    for (const Expect& e : c.cells) {
      const TeletextCell& cell = cells[1][size_t(e.column)];
      // The trace holds until the end of the loop body, so a failure of one of the seven
      // comparisons below names its case and column.
      SCOPED_TRACE(std::string(c.name) + ", column " + std::to_string(e.column));
      EXPECT_EQ(cell.foreground, e.foreground);
      EXPECT_EQ(cell.background, e.background);
      EXPECT_EQ(cell.mosaic, e.mosaic);
      EXPECT_EQ(cell.character, BYTE(e.character));
      EXPECT_EQ(cell.flash, e.flash);
      EXPECT_EQ(cell.conceal, e.conceal);
      EXPECT_EQ(cell.doubleHeight, e.doubleHeight);
    }
  }
  // Every row starts over: white on black text; no double height in the last row.
  EXPECT_EQ(CellsOf("\x0D" "A", 23)[23][1].doubleHeight, 0);
  Record r = MakeRecord(0x100);
  // Row 1 ends with red mosaics, a red background, conceal and flash all in force, and nothing in
  // it takes them back. The first cell of row 2 would show whatever is carried over.
  SetRow(r, 1, "\x11\x1D\x18\x08");
  TeletextCells cells{};
  BuildTeletextCells(r.data(), cells);
  EXPECT_EQ(cells[2][0].foreground, 7);
  EXPECT_EQ(cells[2][0].background, 0);
  EXPECT_EQ(cells[2][0].conceal, 0);
  EXPECT_EQ(cells[2][0].flash, 0);
}

// A link is three digits standing alone. Its number sits in the cell of the first digit, and the
// cells of the other two hold 0. Four digits in a row give no link, neither as 1234 nor as 0123,
// while a full stop or an attribute code may border one. With 37 blanks in front, the digits fill
// columns 37 to 39, the last three of the row.
TEST(TeletextCells, PageLinks) {
  struct Case {
    std::string row;
    int column;  // where the link starts, -1 none anywhere
    int number;
  } cases[] = {
      {"TV 123 Sport", 3, 123},
      {"TV 1234 Sport", -1, 0},
      {std::string(37, ' ') + "123", 37, 123},
      {"0123", -1, 0},
      {"See 999.", 4, 999},
      {"12 or 1 or 100", 11, 100},
      {"\x11" "123", -1, 0},  // mosaics
      {"\x01" "456\x07", 1, 456},
  };
  for (const Case& c : cases) {
    const TeletextCells cells = CellsOf(c.row);
    // The 40 columns are gone through one by one, so a link in a wrong place fails as well as a
    // missing one. For a case with column -1 the comparison never holds and 0 is expected
    // throughout.
    for (int column = 0; column < 40; ++column)
      EXPECT_EQ(cells[1][size_t(column)].link, column == c.column ? c.number : 0)
          << c.row << " column " << column;
  }
  EXPECT_EQ(CellsOf("TV 123 Sport", 0)[0][3].link, 0);  // none in the header
}

TEST(TeletextRender, PageStructureHeaderAndClock) {
  // Page 0x123 with sub-code 4 appears in the title as 123-04: the page number is written with its
  // hex digits, the sub-code with two places.
  Record r = MakeRecord(0x123, 4);
  const std::string html = Render(r);
  // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
  // that the page begins with this text.
  EXPECT_EQ(html.rfind("<HTML>\r\n<HEAD><META http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=ISO-8859-1\"><TITLE>DVB-VT Orbis-123-04</TITLE><SCRIPT "
                       "Language=\"JScript\" src=\"vt_scrpt.js\"></SCRIPT></HEAD>\r\n<BODY ",
                       0),
            0u);
  // The closing tags and the line end are 47 characters long; a change to this text needs the
  // number changed with it.
  EXPECT_EQ(html.substr(html.size() - 47), "</FONT></PRE></TD></TR></TABLE></BODY></HTML>\r\n");
  const std::vector<std::string> rows = VisibleRows(html);
  // Stops the test here if the count is wrong, since rows[0] is read next.
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[0], " DVB-VT HEADER  Mon 01 Jan      12:34:56 ");
  // The 40 columns of the page and one blank behind them. In the header the clock fills columns 32
  // to 39, and the blank is the black span that follows it.
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 41u);
  EXPECT_NE(html.find("color:#FFFF00; FONT-FAMILY:GRAVIK;\">DVB-VT"), std::string::npos);
  // The clock has an element of its own with an id, apart from the rest of the header, so that it
  // can be addressed by itself.
  EXPECT_NE(html.find("<SPAN ID=\"curTime\">12:34:56</SPAN>"
                      "<SPAN STYLE=\"background-color:#000000;\"> </SPAN>"),
            std::string::npos);
  // For a key that is not in the store, RenderPage returns FALSE and leaves the caller's string as
  // it was. The key holds the page in its upper half and the sub-code in its lower: 0x0123 and
  // 0x0004.
  CVTStoreAndProcess empty;
  std::string untouched = "x";
  EXPECT_FALSE(empty.RenderPage(0x01230004, untouched, kPrefix, FALSE, "S"));
  EXPECT_EQ(untouched, "x");
}

// Separated mosaics lie 0x80 above the contiguous ones: 0x7F becomes 0xFF and 0x2D becomes 0xAD.
// Where a code point is written instead of the byte, mosaics count from U+E000, so 0x7F gives
// 0xE07F, decimal 57471. National characters of the text font count from U+E100: the code 0x60
// gives 0xE160, decimal 57696.
TEST(TeletextRender, OutputBytesOfTextAndMosaics) {
  struct Case {
    const char* name;
    std::string row;
    // The national option of the page, which chooses the characters for codes such as [ and #.
    // Here 0 gives the English ones and 4 the German ones, so "[" at option 4 comes out as the
    // byte 0xC4.
    int option;
    std::string expected;  // in the html
  } cases[] = {
      {"separated 0x7F is 0xFF", "\x11\x1A\x7F", 0, "FONT-FAMILY:GRAVIKLD;\">\xFF"},
      {"contiguous 0x7F is drawn through U+E07F", "\x11\x7F", 0,
       "FONT-FAMILY:GRAVIKLD;\">&#57471;"},
      {"separated 0x2D is drawn through U+E0AD", "\x11\x1A\x2D", 0, "GRAVIKLD;\">&#57517;"},
      {"a mosaic '<' is escaped", "\x11\x3C", 0, "GRAVIKLD;\">&#60;"},
      {"text markup is escaped", "a&b<c>d\"e", 0, "a&#38;b&#60;c&#62;d&#34;e"},
      {"German national characters", "[\\]{|}~", 4, "\xC4\xD6\xDC\xE4\xF6\xFC\xDF"},
      // Where the table's byte also stands for another character, the font's own code point.
      {"English national characters", "#_`|~+", 0, "\xA3#&#57696;&#57724;&#57726;+"},
      {"flashing text", "\x08" "F", 0,
       "text-decoration:blink;background-color:#000000;color:#FFFFFF;"},
      {"colours of a cell", "\x14\x1D\x01" "X", 0,
       "background-color:#0000FF;color:#FF0000; FONT-FAMILY:GRAVIK;\">X"},
  };
  for (const Case& c : cases) {
    Record r = MakeRecord(0x100, 0, c.option);
    SetRow(r, 5, c.row);
    // The expected text may stand anywhere in the page, so several cases carry the font name or
    // the style along to tie the bytes to the right kind of cell.
    EXPECT_NE(Render(r).find(c.expected), std::string::npos) << c.name;
  }
}

TEST(TeletextRender, ConcealedTextShowsOnlyWhenRevealed) {
  Record r = MakeRecord(0x100);
  // Conceal sits in column 0, SECRET in columns 1 to 6, and the colour code in column 7 ends the
  // concealing. Hidden, this gives eight blanks before "open"; revealed, the two code cells stay
  // blank and the word appears between them. The text keeps its columns either way.
  SetRow(r, 5, "\x18SECRET\x07open");
  EXPECT_EQ(VisibleRows(Render(r, FALSE))[5].substr(0, 12), "        open");
  EXPECT_EQ(VisibleRows(Render(r, TRUE))[5].substr(0, 12), " SECRET open");
}

TEST(TeletextRender, PageLinksCoverTheirThreeDigits) {
  Record r = MakeRecord(0x100);
  SetRow(r, 5, "TV 123 Sport");
  const std::string html = Render(r);
  // The running text span is closed before the link and a new one is opened after it, so the link
  // holds exactly the three digits, in a span with their own colours and font.
  EXPECT_NE(html.find("</SPAN><A id=VTURL HREF=\"file:///tt/VT01230000.htm\"><SPAN id=VTPL "
                      "STYLE=\"text-decoration:none;background-color:#000000;color:#FFFFFF; "
                      "FONT-FAMILY:GRAVIK;\">123</SPAN></A><SPAN STYLE="),
            std::string::npos);
  // One opening and one closing tag in the whole page: neither the digits in the header nor those
  // of the clock become links.
  EXPECT_EQ(Count(html, "<A "), 1u);
  EXPECT_EQ(Count(html, "</A>"), 1u);
  // A prefix is written as an attribute value.
  CVTStoreAndProcess store;
  store.AddPage(r.data(), int(r.size()));
  std::string hostile;
  // The quote in the prefix would end the HREF value if it were written as it is, and the rest
  // would be read as tags. It must come out as &#34;, and the angle brackets as &#60; and &#62;.
  store.RenderPage(0x01000000, hostile, "x\"><script>", FALSE, "S");
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("HREF=\"x&#34;&#62;&#60;script&#62;VT01230000.htm\""), std::string::npos);
}

TEST(TeletextRender, SearchHitIsHighlighted) {
  Record r = MakeRecord(0x100);
  SetRow(r, 5, "XABX");
  CVTStoreAndProcess store;
  store.AddPage(r.data(), int(r.size()));
  CVTStoreAndProcess::HitRange hit;
  // Both ends of the range belong to the hit. Columns 1 to 2 of "XABX" mark AB, and the two X stay
  // outside the coloured span.
  hit.startRow = hit.endRow = 5;
  hit.startColumn = 1;
  hit.endColumn = 2;
  std::string html;
  ASSERT_TRUE(store.RenderPage(0x01000000, html, kPrefix, FALSE, "S", hit));
  EXPECT_NE(html.find("X<SPAN STYLE=text-decoration:none;background-color:#FF0000;color:#00FF00; "
                      "FONT-FAMILY:GRAVIK;>AB</SPAN>X"),
            std::string::npos);
}

TEST(TeletextRender, FixedPages) {
  // The store stays empty for the whole test: the three fixed pages need no stored page.
  CVTStoreAndProcess store;
  const std::string notAvailable = VisibleText(store.RenderNotAvailablePage(0x01500002, "Orbis"));
  EXPECT_NE(notAvailable.find("Station: Orbis"), std::string::npos);
  EXPECT_NE(notAvailable.find("Page 150, Subpage 2"), std::string::npos);
  EXPECT_NE(notAvailable.find("not available (yet)."), std::string::npos);
  const std::string single = VisibleText(store.RenderNotAvailablePage(0x01500000, "Orbis"));
  // The blank after 150 rules out the comma that leads to a sub-page. Sub-code 0 stands for a page
  // without sub-pages, so no sub-page is named.
  EXPECT_NE(single.find("Page 150 "), std::string::npos);
  EXPECT_EQ(single.find("Subpage"), std::string::npos);
  const std::string start = store.RenderStartPage("Orbis");
  EXPECT_NE(start.find("<TITLE>DVB-VT Orbis</TITLE>"), std::string::npos);
  EXPECT_NE(start.find("<FONT COLOR=\"#FFFF00\">DVB Teletext Start Page</FONT>"),
            std::string::npos);
  EXPECT_NE(VisibleText(start).find("Waiting for page 100"), std::string::npos);
  EXPECT_NE(VisibleText(store.RenderNoValidPage("Orbis")).find("No valid teletext page."),
            std::string::npos);
}

// Names come in as UTF-8 and the pages are ISO-8859-1. A character up to 0xFF is written as its
// byte, so C3 9C becomes DC. One beyond that becomes a numeric reference, so U+0395 is written
// &#917;. A byte that is no UTF-8 gives &#65533;, one for each such byte. Tab, line feed and NUL
// turn into blanks.
TEST(TeletextRender, StationNamesFromTheBroadcastAreEscaped) {
  struct Case {
    std::string name;
    std::string written;  // as it stands in the title
  } cases[] = {
      {"<script>alert(1)</script>", "&#60;script&#62;alert(1)&#60;/script&#62;"},
      {"A&B \"C\"", "A&#38;B &#34;C&#34;"},
      {"\xC3\x9C" "ber", "\xDC" "ber"},                          // Latin-1 as its byte
      {"\xCE\x95\xCE\xA1\xCE\xA4", "&#917;&#929;&#932;"},         // beyond Latin-1
      {std::string("Tab\tNL\nNUL") + '\0' + "x", "Tab NL NUL x"},  // control characters
      {"\xFF\xFE", "&#65533;&#65533;"},                          // no UTF-8
  };
  CVTStoreAndProcess store;
  Record r = MakeRecord(0x100);
  // RenderPage needs a stored page to succeed; the other three pages below are made from the name
  // alone or from the name and a key.
  store.AddPage(r.data(), int(r.size()));
  for (const Case& c : cases) {
    std::string page;
    ASSERT_TRUE(store.RenderPage(0x01000000, page, kPrefix, FALSE, c.name));
    for (const std::string& html : {page, store.RenderStartPage(c.name),
                                    store.RenderNoValidPage(c.name),
                                    store.RenderNotAvailablePage(0x01500000, c.name)}) {
      EXPECT_NE(html.find("DVB-VT " + c.written), std::string::npos) << c.written;
      // The pages' own tag is written in capitals and find tells capitals from small letters, so a
      // match here could come only from the name.
      EXPECT_EQ(html.find("<script"), std::string::npos);
      EXPECT_EQ(Count(html, "<TITLE>"), 1u);
    }
    // The start page shows the name a second time, in its text, and that place needs the same
    // escaping as the title.
    EXPECT_NE(store.RenderStartPage(c.name).find("Station: " + c.written), std::string::npos);
  }
}

TEST(TeletextRender, ProfileGroupForPagesWithoutDesignation) {
  // This record carries no designation, so the character group comes from the setting. Option 0
  // then means English in group 0 and Polish in group 1, where "$@" is written as the bytes AF and
  // B1.
  Record r = MakeRecord(0x100, 0, 0);
  SetRow(r, 5, "$@");
  CProfileSection::ForWriting("Settings").WriteInt("VTCharset", 1);  // Eastern: Polish
  EXPECT_NE(Render(r).find("\xAF\xB1"), std::string::npos);
  Record designated = r;
  Designate(designated, 0, 0);  // Western: English
  // The setting still says group 1 here: a designation in the page itself wins over it.
  EXPECT_NE(Render(designated).find("$@"), std::string::npos);
  // Render builds a new store each time, and that store works with the changed value. Going back
  // to 0 also leaves group 0 set for whatever runs after this test.
  CProfileSection::ForWriting("Settings").WriteInt("VTCharset", 0);
  EXPECT_NE(Render(r).find("$@"), std::string::npos);
}

TEST(TeletextRender, TheDemoServicesPages) {
  CVTStoreAndProcess store;
  for (const Record& r : DemoRecords()) store.AddPage(r.data(), int(r.size()));
  // Goes over the keys the store itself gives out, so a demo page added later is rendered here
  // without a change to the test.
  for (TeletextPageKey key : store.GetKeys()) {
    std::string html;
    EXPECT_TRUE(store.RenderPage(key, html, kPrefix, FALSE, "Orbis Eins")) << std::hex << key;
    EXPECT_EQ(VisibleRows(html).size(), 24u);
  }
  std::string index;
  ASSERT_TRUE(store.RenderPage(0x01000000, index, kPrefix, FALSE, "Orbis Eins"));
  const std::vector<std::string> rows = VisibleRows(index);
  EXPECT_NE(rows[1].find("ORBIS EINS TEXT"), std::string::npos);
  EXPECT_NE(rows[4].find(" 100   Index"), std::string::npos);
  // The file names are the keys written with eight hex digits: page 0x103 with sub-code 0 has the
  // key 0x01030000 and the file VT01030000.
  for (const char* file : {"VT01000000", "VT01010000", "VT01020000", "VT01030000", "VT08880000"})
    EXPECT_NE(index.find(std::string(kPrefix) + file + ".htm"), std::string::npos) << file;
  std::string tonight;
  // Page 103 has three sub-pages that differ in the lower half of the key. Sub-code 0 is the
  // first, shown as 1/3 on the page and as 103-00 in the title.
  ASSERT_TRUE(store.RenderPage(0x01030000, tonight, kPrefix, FALSE, "Orbis Eins"));
  EXPECT_NE(VisibleRows(tonight)[1].find("TONIGHT 1/3"), std::string::npos);
  EXPECT_NE(tonight.find("<TITLE>DVB-VT Orbis Eins-103-00</TITLE>"), std::string::npos);
}
