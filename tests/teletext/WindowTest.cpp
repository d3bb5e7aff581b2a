// The teletext window on the demo service's pages and on hand-made ones: pages as they arrive,
// navigation, the refused addresses, the remote control, hold, the update messages, closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "tests/common/Screenshot.h"
#include "tests/teletext/TeletextStream.h"
#include "tests/teletext/WindowRig.h"

using namespace teletext_test;

namespace {

// Distinct colours of a picture, counted up to a limit.
size_t Colours(const QImage& image) {
  // Only every second pixel of every second row is looked at, a quarter of the picture. Counting
  // stops at the 65th colour, so 65 means "more than 64", which is enough for the small lower
  // bounds the tests use.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      colours.insert(image.pixel(x, y));
      if (colours.size() > 64) return colours.size();
    }
  return colours.size();
}

}  // namespace

TEST_F(WindowFixture, ShowsPage100WhenItArrives) {
  Feed(DemoRecords());
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  EXPECT_EQ(m_dlg->GetShownKey(), kTeletextStartKey);
  QImage shot = Screenshot("teletext_page100");
  EXPECT_GE(shot.width(), 700);
  EXPECT_GT(Colours(shot), 8u);
}

TEST_F(WindowFixture, ShowsTheFirstSubPageAndAnother) {
  Feed(DemoRecords());
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  auto* page = static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT));
  page->setText("103");
  m_dlg->Click(IDC_VT_PAGE);
  // Only the page number was typed, and page 103 has no sub-page 00 in the demo stream, so the
  // window has to pick the first one it has, 01.
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
  auto* list = static_cast<QComboBox*>(m_dlg->Control(IDC_VT_SUBPAGE_LIST));
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentText(), "1");
  m_dlg->Click(IDC_VT_SUBPAGE_NEXT);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-02"));
  // A key holds the page in its high 16 bits and the sub-page in the low 16: page 0x103 with
  // sub-page 2 is 0x01030002.
  EXPECT_EQ(m_dlg->GetShownKey(), 0x01030002u);
  QImage shot = Screenshot("teletext_subpage");
  EXPECT_GT(Colours(shot), 8u);
}

namespace {

// A page of graphics: a contiguous and a separated block of every mosaic code, coloured bars,
// a held mosaic, German national characters and text on coloured backgrounds.
Record GraphicsPage() {
  Record r = MakeRecord(0x150, 0, 4);
  std::string all, separated;
  // The mosaic characters lie in two ranges, 0x20..0x3F and 0x60..0x7F, because the codes between
  // them stay capital letters even in graphics mode. Each range gives 32 characters, which with
  // one or two control codes in front still fit in a row of 40.
  for (int c = 0x20; c < 0x40; ++c) all += char(c);
  // The code 0x1D makes the current foreground colour the background, so red, 0x1D, white gives
  // white text on red. The double height code 0x0D also takes up the row below, which is why row 2
  // stays empty.
  SetRow(r, 1, "\x03\x0DGRAPHICS \x06[\\]{|}~ \x01\x1D\x07 red ");
  SetRow(r, 3, "\x11" + all);
  for (int c = 0x60; c < 0x80; ++c) separated += char(c);
  SetRow(r, 4, "\x12" + separated);
  SetRow(r, 5, "\x13\x1A" + all);
  SetRow(r, 6, "\x14\x1A" + separated);
  for (int row = 8; row < 14; ++row) {
    std::string bars;
    // Seven colours of one control code and four full blocks take 35 columns.
    for (int colour = 1; colour < 8; ++colour)
      bars += std::string(1, char(0x10 + colour)) + "\x7F\x7F\x7F\x7F";
    SetRow(r, row, bars);
  }
  // With 0x1E set, the cell of a following control code repeats the last mosaic instead of showing
  // a blank. The literal is split after \x04 because the b of "blue" is a hex digit and would be
  // read as part of the escape.
  SetRow(r, 15,
         "\x11\x1E\x7F\x03held\x16\x1D\x04"
         "blue on cyan ");
  // Between 0x08 and 0x09 the text flashes, and 0x18 conceals the rest of the row. The split keeps
  // the f of "flashing" out of the escape \x05.
  SetRow(r, 17,
         "\x08\x05"
         "flashing\x09\x07 steady \x18hidden");
  SetRow(r, 19, "\x07See page 101 or 123 for more");
  return r;
}

}  // namespace

TEST_F(WindowFixture, ShowsMosaicsColoursAndNationalCharacters) {
  Feed({GraphicsPage()});
  auto* page = static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT));
  page->setText("150");
  m_dlg->Click(IDC_VT_PAGE);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-150-00"));
  QImage shot = Screenshot("teletext_graphics");
  EXPECT_GT(Colours(shot), 8u);
}

// The sets whose national characters the fonts draw at their own code points, each on a page
// of its own: the 13 national positions in normal and double height.
TEST_F(WindowFixture, ShowsTheNationalCharactersOfEachSet) {
  struct Set {
    const char* name;
    WORD page;
    // Each option goes into the record twice, as the header's option and as part of the
    // designation, so the two agree.
    int option, designatedGroup;
  } sets[] = {{"english", 0x161, 0, 0}, {"rumanian", 0x162, 7, 0}, {"polish", 0x163, 0, 1},
              {"turkish", 0x164, 3, 2}, {"serbian", 0x165, 3, 3}};
  std::vector<Record> pages;
  for (const Set& set : sets) {
    Record r = MakeRecord(set.page, 0, set.option);
    Designate(r, set.designatedGroup, set.option);
    SetRow(r, 2, std::string("\x03") + set.name);
    SetRow(r, 4, "\x07#$@[\\]^_`{|}~");
    // The same 13 characters in double height, which reach into row 7, so nothing is written
    // there.
    SetRow(r, 6, "\x0D#$@[\\]^_`{|}~");
    pages.push_back(r);
  }
  Feed(pages);
  for (const Set& set : sets) {
    char number[8];
    // Page numbers are hexadecimal values read as digits: 0x161 prints as "161", which serves both
    // as the typed text and as the number in the title.
    std::snprintf(number, sizeof number, "%03x", unsigned(set.page));
    static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT))->setText(number);
    m_dlg->Click(IDC_VT_PAGE);
    ASSERT_TRUE(WaitForTitle(std::string("DVB-VT Orbis Eins-") + number + "-00")) << set.name;
    QImage shot = Screenshot(std::string("teletext_national_") + set.name);
    // Two colours are the least that text on a background can give; a picture of one colour means
    // that nothing was drawn.
    EXPECT_GE(Colours(shot), 2u) << set.name;
  }
}

// A Serbian/Croatian page as broadcast (designation 0x1D): the search window finds a name by
// the letters the page shows, and opening the hit shows them highlighted.
TEST_F(WindowFixture, SearchFindsWhatASerbianPageShows) {
  // The header's option bits 101 and the low three bits of 0x1D, also 101, name the same option.
  // The texts hold the raw 7-bit codes, so brackets and braces stand where the page shows national
  // letters.
  Feed({BroadcastPage("101", 28, 0x1D,
                      {{2, "\x03Vijesti"},
                       {5, "\x07Novak ]okovi{ pobijedio u @a`ku"},
                       {7, "\x06Sutra: ^ibenik - @akovec"},
                       {9, "\x02\x1D\x04 Zagreb ]akovo Ni~ ]ur}evac "}},
                      0x166)});
  static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT))->setText("166");
  m_dlg->Click(IDC_VT_PAGE);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-166-00"));
  m_dlg->Click(IDC_VT_SEARCH);
  CVTSearchDlg* search = m_dlg->SearchDlg();
  ASSERT_TRUE(search);
  // An empty handler takes the place of the message box, so that no message waits for an answer
  // during the test.
  search->SetMessageBox([](const std::string&, const std::string&, bool) {});
  search->TextEdit()->setText(QString::fromUtf8("đoković"));
  search->OnSearch();
  // One hit is expected although the search text begins with a small letter and the page with the
  // capital one. In row 5 the colour code fills column 0, the first word columns 1 to 5 and a
  // blank column 6, so the word found runs from column 7 to 13.
  ASSERT_EQ(search->ResultList()->count(), 1);
  EXPECT_EQ(search->ResultList()->item(0)->text().toStdString(),
            "166 / 00 Pos.: (07,05) - (13,05)");
  search->ResultList()->setCurrentRow(0);
  const QImage list = search->grab().toImage();
  testing_support::SavePicture(list, list.size(), "teletext_serbian_search");
  search->OnOpenHit();
  // The lengths of all spans in the highlight colours are joined with commas, so "7" means exactly
  // one such span, as long as columns 7 to 13. The page is asked again and again because opening
  // the hit loads it anew.
  ASSERT_TRUE(ProcessUntil([&] {
    return PageValue("[...document.querySelectorAll('span')].filter(s => "
                     "s.style.backgroundColor == 'rgb(255, 0, 0)' && "
                     "s.style.color == 'rgb(0, 255, 0)').map(s => s.textContent.length).join()") ==
           "7";
  }));
  QImage shot = Screenshot("teletext_serbian_search_hit");
  EXPECT_GT(Colours(shot), 4u);
}

namespace {

// Lists the names that begin with a capital "VT" in the folder itself. Subfolders are not entered,
// and vt_main.htm is left out because the comparison minds the case. The order is whatever the
// file system gives, so compare whole lists only where one file is expected.
std::vector<std::string> PageFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("VT", 0) == 0)
      names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

// Starts each test with the demo pages stored and page 100 on show. Waiting for that title
// matters: without it, updates from the feed could still change the page after a test has begun to
// navigate.
class WindowWithPages : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Feed(DemoRecords());
    ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  }
  // Returns before the page has loaded, so a test has to wait for the title before it looks at the
  // page.
  void ShowPage(const std::string& text) {
    static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT))
        ->setText(QString::fromStdString(text));
    m_dlg->Click(IDC_VT_PAGE);
  }
  std::string PageText() const {
    return static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT))->text().toStdString();
  }
  std::string Label(UINT id) const {
    return static_cast<QLabel*>(m_dlg->Control(id))->text().toStdString();
  }
  QComboBox* Subpages() const {
    return static_cast<QComboBox*>(m_dlg->Control(IDC_VT_SUBPAGE_LIST));
  }
};

// Text that is no hexadecimal number from 100 to 8FF leads to page 100. 8FF is within the range
// but not in the demo stream, so it keeps its own title and shows the notice that it is not
// available.
TEST_F(WindowWithPages, PageTextsOutsideTheRangeShowTheStartKey) {
  struct Case {
    const char* text;
    const char* title;
  } cases[] = {{"101", "DVB-VT Orbis Eins-101-00"}, {"8FF", "DVB-VT Orbis Eins-8ff-00"},
               {"900", "DVB-VT Orbis Eins-100-00"}, {"0FF", "DVB-VT Orbis Eins-100-00"},
               {"12G", "DVB-VT Orbis Eins-100-00"}, {"", "DVB-VT Orbis Eins-100-00"},
               {"888", "DVB-VT Orbis Eins-888-00"}};
  for (const Case& c : cases) {
    // Each case sets out from page 102, because a title of page 100 left over from the case before
    // would pass without any navigation.
    ShowPage("102");
    ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-102-00"));
    ShowPage(c.text);
    EXPECT_TRUE(WaitForTitle(c.title)) << c.text;
    const bool stored = std::string(c.text) != "8FF";
    EXPECT_EQ(
        PageValue("document.body.innerText").find("not available (yet).") == std::string::npos,
        stored)
        << c.text;
  }
  // One page file at a time.
  EXPECT_EQ(PageFiles(Folder()), std::vector<std::string>{"VT08880000.htm"});
}

TEST_F(WindowWithPages, EnterInThePageFieldShowsThePageElsewhereItCloses) {
  auto* page = static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT));
  m_dlg->activateWindow();
  page->setFocus();
  page->setText("102");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the events can live on the stack and the
  // messages can be checked at once.
  QApplication::sendEvent(page, &press);
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins-102-00"));
  EXPECT_TRUE(m_frame.Messages().empty());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(m_dlg.get(), &escape);
  // An assertion, since the next line reads the first element.
  ASSERT_EQ(m_frame.Messages().size(), 1u);
  EXPECT_EQ(m_frame.Messages()[0].wParam, uint64_t(CMD_TELETEXT_OFF));
}

// 899 and 100 are the ends of the ring. From a hexadecimal number the step does not go to its
// plain neighbour: 10A forwards gives 100, not 10B, and 8FF backwards gives 899, not 8FE.
TEST_F(WindowWithPages, SteppingSkipsHexadecimalPagesAndWraps) {
  struct Case {
    const char* text;
    UINT button;
    const char* next;
  } cases[] = {{"899", IDC_VT_PAGE_NEXT, "100"}, {"100", IDC_VT_PAGE_PREV, "899"},
               {"10A", IDC_VT_PAGE_NEXT, "100"}, {"101", IDC_VT_PAGE_NEXT, "102"},
               {"102", IDC_VT_PAGE_PREV, "101"}, {"8FF", IDC_VT_PAGE_PREV, "899"}};
  for (const Case& c : cases) {
    static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT))->setText(c.text);
    m_dlg->Click(c.button);
    // The field has its new number as soon as the click returns; only the page itself has to be
    // waited for.
    EXPECT_EQ(PageText(), c.next) << c.text;
    EXPECT_TRUE(WaitForTitle(std::string("DVB-VT Orbis Eins-") + c.next + "-00")) << c.text;
  }
}

TEST_F(WindowWithPages, OnlyItsOwnPageFilesLoad) {
  ShowPage("101");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-101-00"));
  // The first file has a name that is no page file's, the second a page file's name but in the
  // wrong folder. Both exist and could be loaded, so only the window's own check keeps them out.
  const std::string other = platform::JoinPath(platform::Root(), "other.htm");
  const std::string elsewhere = platform::JoinPath(platform::Root(), "VT01020000.htm");
  for (const std::string& path : {other, elsewhere}) {
    std::ofstream(path) << "<html><head><title>foreign</title></head></html>";
    m_dlg->Browser()->Navigate(path, 0, "", "", "");
  }
  // A page file's name is VT with the eight hex digits of the key, and the G at the end breaks
  // that.
  PageValue("window.location.href = 'VT0102000G.htm'");
  PageValue("window.location.href = 'https://example.invalid/'");
  // A refused address gives no event to wait for, so the test lets the full time pass and then
  // checks that page 101 is still there.
  ProcessUntil([] { return false; }, 300);
  EXPECT_EQ(PageValue("document.title"), "DVB-VT Orbis Eins-101-00");
  EXPECT_EQ(m_dlg->GetShownKey(), 0x01010000u);
  std::ifstream foreign(elsewhere);
  std::string line;
  std::getline(foreign, line);
  EXPECT_EQ(line, "<html><head><title>foreign</title></head></html>");  // not overwritten
  // The window's own file of key 0 is the page for unusable names.
  m_dlg->Browser()->Navigate(m_dlg->PageFile(0), 0, "", "", "");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins"));
  EXPECT_NE(PageValue("document.body.innerText").find("No valid teletext page."),
            std::string::npos);
}

TEST_F(WindowWithPages, RemoteDigits) {
  std::vector<std::string> shown;
  // The commands for the digits follow one another from CMD_0. No page begins with 9, so that
  // digit leaves the field at "---", and the third accepted digit completes the number and opens
  // the page.
  for (UINT digit : {9u, 1u, 2u, 3u}) {
    m_dlg->OnIRCommand(CDVBVideoTextDlg::CMD_0 + digit);
    shown.push_back(Label(IDC_VT_DIGITS));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"---", "1--", "12-", "123"}));
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins-123-00"));
  // A 0 cannot begin a number either and leaves the old one standing, while the 4 after it starts
  // a new one.
  m_dlg->OnIRCommand(CDVBVideoTextDlg::CMD_0);
  EXPECT_EQ(Label(IDC_VT_DIGITS), "123");
  m_dlg->OnIRCommand(CDVBVideoTextDlg::CMD_0 + 4);
  EXPECT_EQ(Label(IDC_VT_DIGITS), "4--");
  m_dlg->OnIRCommand(CDVBVideoTextDlg::CMD_CLOSE);  // not taken
  EXPECT_TRUE(m_frame.Messages().empty());
}

// Page 100 comes round again while 1 0 3 is typed, and the window takes its update only after
// the digits asked for 103 (as on a busy machine, where a load takes long): 103 stays.
TEST_F(WindowWithPages, RemoteDigitsWinOverAnUpdateOfTheOldPageLeftMeanwhile) {
  Feed({MakeRecord(0x100)});
  // No events are processed between the feed and these digits, so an update posted by the feed's
  // thread is still waiting when page 103 is asked for.
  for (UINT digit : {1u, 0u, 3u}) m_dlg->OnIRCommand(CDVBVideoTextDlg::CMD_0 + digit);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
  // New versions of 103 still follow, and another of 100 does not take the window back.
  Feed({MakeRecord(0x100), MakeRecord(0x103, 4)});
  // Sub-page 4 was not in the list before, yet it is shown at once because it belongs to the page
  // on show.
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-04"));
  EXPECT_EQ(m_dlg->GetShownKey(), 0x01030004u);
}

TEST_F(WindowWithPages, SubPagesByListStepsAndTypedCodes) {
  ShowPage("103");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
  std::vector<std::string> entries;
  for (int i = 0; i < Subpages()->count(); ++i)
    entries.push_back(Subpages()->itemText(i).toStdString());
  EXPECT_EQ(entries, (std::vector<std::string>{"1", "2", "3"}));
  m_dlg->Click(IDC_VT_SUBPAGE_PREV);  // before the first: the last
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-03"));
  m_dlg->Click(IDC_VT_SUBPAGE_NEXT);  // after the last: the first
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
  // This only types into the box; the click below is what makes the window read the text.
  Subpages()->setEditText("2");
  m_dlg->Click(IDC_VT_SUBPAGE);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-02"));
  Subpages()->setEditText("65");  // above 0x64: the first entry
  m_dlg->Click(IDC_VT_SUBPAGE);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
}

TEST_F(WindowWithPages, HoldKeepsThePageWhileNewVersionsArrive) {
  ShowPage("103");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
  static_cast<QCheckBox*>(m_dlg->Control(IDC_VT_HOLD))->setChecked(true);
  Record sub4 = MakeRecord(0x103, 4);
  Feed({sub4});
  // The fourth entry proves that the window has taken in the new sub-page. Without this wait, the
  // unchanged key below could merely mean that the record had not been handled yet.
  ASSERT_TRUE(ProcessUntil([&] { return Subpages()->count() == 4; }, 5000));
  ProcessUntil([] { return false; }, 300);
  EXPECT_EQ(m_dlg->GetShownKey(), 0x01030001u);
  static_cast<QCheckBox*>(m_dlg->Control(IDC_VT_HOLD))->setChecked(false);
  // The record is fed a second time so that something arrives while hold is off.
  Feed({sub4});
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-04"));
}

TEST_F(WindowWithPages, PageNumberAndClockMessages) {
  Record r = MakeRecord(0x234);
  SetRow(r, 0, "21:09:00", 32);
  // The clock is refreshed with every 20th page stored by any window.
  std::vector<Record> twenty(20, r);
  // Of 20 pages stored in a row exactly one has a count divisible by 20, whatever the count was
  // before, so the clock is refreshed once in any order of tests.
  Feed(twenty);
  EXPECT_TRUE(ProcessUntil([&] { return Label(IDC_VT_CLOCK) == "21:09:00"; }, 5000));
  EXPECT_EQ(Label(IDC_VT_LAST_PAGE), "234");
  Feed({MakeRecord(0x555)});
  EXPECT_TRUE(ProcessUntil([&] { return Label(IDC_VT_LAST_PAGE) == "555"; }, 5000));
  // Other messages are no business of the window.
  EXPECT_EQ(m_dlg->WindowProc(glbSettings->m_uMsgUpdateTeletext, 7, 0), 0);
  // The call above has the right message with a wParam of 7; this one names page 666 under the
  // next message number. Neither may reach the label, which keeps 555.
  EXPECT_EQ(m_dlg->WindowProc(glbSettings->m_uMsgUpdateTeletext + 1, 2, 0x06660000), 0);
  EXPECT_EQ(Label(IDC_VT_LAST_PAGE), "555");
}

TEST_F(WindowWithPages, BackForwardAndPageLinks) {
  ShowPage("101");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-101-00"));
  // The button is enabled only some time after the title has changed, so its state is waited for
  // and not read once.
  EXPECT_TRUE(ProcessUntil([&] { return m_dlg->Control(IDC_VT_BACK)->isEnabled(); }, 5000));
  EXPECT_FALSE(m_dlg->Control(IDC_VT_FORWARD)->isEnabled());
  m_dlg->Click(IDC_VT_BACK);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  EXPECT_TRUE(ProcessUntil([&] { return m_dlg->Control(IDC_VT_FORWARD)->isEnabled(); }, 5000));
  // The remote's link stepping: the index page's links are 100, 101, 102, 103, 888.
  for (int i = 0; i < 3; ++i) m_dlg->Browser()->ExecScript("GotoNextPageLink()", nullptr);
  // The first step selects the first link, so three steps end on the third, page 102.
  m_dlg->Browser()->ExecScript("NavigateToSelectedPageLink()", nullptr);
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins-102-00"));
  // A click on a link.
  PageValue("history.back()");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  // Links count from 0, so index 4 is the fifth one, page 888.
  PageValue("document.getElementsByTagName('A')[4].click()");
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins-888-00"));
}

TEST_F(WindowWithPages, RevealShowsConcealedText) {
  Record r = MakeRecord(0x300);
  // The literal is split after \x18 because the F of "FORTY" is a hex digit and would be drawn
  // into the escape.
  SetRow(r, 5,
         "Answer: \x18"
         "FORTY-TWO");
  Feed({r});
  ShowPage("300");
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-300-00"));
  // innerText holds the text as rendered, so concealed words must be missing from it until the
  // button is clicked.
  EXPECT_EQ(PageValue("document.body.innerText").find("FORTY-TWO"), std::string::npos);
  m_dlg->Click(IDC_VT_REVEAL);
  EXPECT_TRUE(ProcessUntil(
      [&] { return PageValue("document.body.innerText").find("FORTY-TWO") != std::string::npos; },
      5000));
}

TEST_F(WindowWithPages, SearchWindowOpensAHitHighlighted) {
  m_dlg->Click(IDC_VT_SEARCH);
  CVTSearchDlg* search = m_dlg->SearchDlg();
  ASSERT_TRUE(search && search->isVisible());
  // In Qt right() is the last column inside the rectangle, so one more is the first column beside
  // the window. Two pixels of tolerance are left for the placing.
  EXPECT_NEAR(search->geometry().left(), m_dlg->frameGeometry().right() + 1, 2);
  search->SetMessageBox([](const std::string&, const std::string&, bool) {});
  search->TextEdit()->setText("bridge");
  search->OnSearch();
  ASSERT_EQ(search->ResultList()->count(), 1);
  // OnOpenHit opens the selected hit, so a row has to be current before it is called.
  search->ResultList()->setCurrentRow(0);
  const QImage shot = search->grab().toImage();
  testing_support::SavePicture(shot, shot.size(), "teletext_search");
  EXPECT_GT(shot.height(), 300);
  search->OnOpenHit();
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-101-00"));
  Screenshot("teletext_search_hit");
  EXPECT_NE(PageValue("document.body.innerHTML").find("background-color:#FF0000;color:#00FF00;"),
            std::string::npos);
}

TEST_F(WindowWithPages, CopyPutsThePageTextOnTheClipboard) {
  // Emptied first, so that text from an earlier copy cannot satisfy the wait below.
  QApplication::clipboard()->clear();
  m_dlg->activateWindow();  // as the user's click on Copy does
  m_dlg->Click(IDC_VT_COPY);
  EXPECT_TRUE(ProcessUntil(
      [] { return QApplication::clipboard()->text().contains("ORBIS EINS TEXT"); }, 5000));
  // Copying must not leave the hold box checked, or later versions of the page would no longer be
  // shown.
  EXPECT_FALSE(static_cast<QCheckBox*>(m_dlg->Control(IDC_VT_HOLD))->isChecked());
}

TEST_F(WindowWithPages, SaveAllWritesTheStationsFolder) {
  std::vector<std::string> messages;
  m_dlg->Store().SetMessageSink(
      [&](const std::string& text, const std::string&) { messages.push_back(text); });
  m_dlg->Click(IDC_VT_SAVE_ALL);
  // The files go into a folder named after the station, below the window's own; one sub-page's
  // file stands for the rest. A single message is expected for the whole save, not one for each
  // page.
  EXPECT_TRUE(std::filesystem::exists(Folder() + "Orbis Eins/VT01030003.htm"));
  EXPECT_TRUE(std::filesystem::exists(Folder() + "vt_main.htm"));
  EXPECT_EQ(messages.size(), 1u);
}

// The keys of the demo pages' service and of two others.
constexpr const char* kOrbisEinsKey = "00010001000100000000";
// Differs from the key above in a single digit, with the same length.
constexpr const char* kOtherKey = "00010001000200000000";

TEST_F(WindowWithPages, AnotherServiceStartsOver) {
  // This call names the service the window already shows, so that the next one is a change from a
  // known key.
  m_dlg->OnServiceChange(kOrbisEinsKey, "Orbis Eins");
  m_dlg->OnServiceChange("00010001000300000000", "Orbis Zwei");
  // The waiting page has the station in its title but no page number, as no page is stored.
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Zwei"));
  EXPECT_TRUE(m_dlg->Store().GetKeys().empty());
  EXPECT_EQ(m_dlg->GetStation(), "Orbis Zwei");
  EXPECT_NE(PageValue("document.body.innerText").find("Waiting for page 100"), std::string::npos);
  // The same kind of record now counts for the new station, which the title shows.
  Feed({MakeRecord(0x100)});
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Zwei-100-00"));
}

// Services are told apart by their key: the same name on another service is another service.
TEST_F(WindowWithPages, AServiceOfTheSameNameStartsOverAndTheSameServiceKeepsItsPages) {
  const size_t stored = m_dlg->Store().GetKeys().size();
  // With nothing stored, the comparisons in the loop would hold even if the pages were thrown
  // away.
  ASSERT_GT(stored, 0u);
  // The window's first service, and the same service tuned anew: its pages stay.
  for (int time = 0; time < 2; ++time) {
    m_dlg->OnServiceChange(kOrbisEinsKey, "Orbis Eins");
    EXPECT_EQ(m_dlg->Store().GetKeys().size(), stored) << time;
  }
  m_dlg->OnServiceChange(kOtherKey, "Orbis Eins");
  EXPECT_TRUE(m_dlg->Store().GetKeys().empty());
  EXPECT_EQ(m_dlg->GetStation(), "Orbis Eins");
  EXPECT_TRUE(WaitForTitle("DVB-VT Orbis Eins"));
  EXPECT_NE(PageValue("document.body.innerText").find("Waiting for page 100"), std::string::npos);
}

TEST_F(WindowWithPages, ClosingGoesThroughTheMainWindow) {
  // The button and the remote's command each post one message to the main window and leave the
  // window open.
  m_dlg->Click(IDOK);
  m_dlg->OnIRCommand(CDVBVideoTextDlg::CMD_CANCEL);
  std::vector<RecordingFrame::Posted> posted = m_frame.Messages();
  ASSERT_EQ(posted.size(), 2u);
  for (const auto& p : posted) {
    EXPECT_EQ(p.message, UINT(glbSettings->m_uMsgExecCmd));
    EXPECT_EQ(p.wParam, uint64_t(CMD_TELETEXT_OFF));
  }
  EXPECT_TRUE(m_dlg->isVisible());  // the main window closes it
  const QImage osd = m_dlg->PrintWindow();
  EXPECT_GT(osd.width(), 400);
  // CMD_TELETEXT_OFF: the main window closes it, then deletes it.
  ASSERT_FALSE(PageFiles(Folder()).empty());
  m_dlg->CloseDialog();
  // The two graphs sit in the slots of pips 1 and 3 and the other slots are null, so closing has
  // to go through all pips and pass over the empty ones.
  EXPECT_GE(m_graphs[0].m_stops, 1);
  EXPECT_GE(m_graphs[1].m_stops, 1);
  EXPECT_FALSE(m_dlg->isVisible());
  EXPECT_EQ(m_dlg->SearchDlg(), nullptr);
  EXPECT_TRUE(PageFiles(Folder()).empty());
  // The fixture gives up the window here, as its pointer would otherwise delete it a second time
  // in TearDown.
  CDVBVideoTextDlg* dlg = m_dlg.release();
  dlg->deleteLater();
  // Watching can begin after deleteLater, because the deletion waits for an event. The pointer
  // turns null when the window is destroyed.
  QPointer<CDVBVideoTextDlg> watched(dlg);
  EXPECT_TRUE(ProcessUntil(
      [&] {
        // Processing events by hand does not carry out deferred deletions by itself, so they are
        // sent explicitly in each round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
      },
      5000));
}
