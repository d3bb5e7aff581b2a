// The guide window offscreen: the guide frameset and the paper view with their pages, the
// record link, page commands, the time table and the update of the favourites.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <filesystem>

#include "epg/EPG_Helper.h"
#include "epg/EpgFiles.h"
#include "epg/EpgViewDlg.h"
#include "foundation/LangMaster.h"
#include "platform/browser/BrowserView.h"
#include "settings/BDASettings.h"
#include "tests/common/Screenshot.h"
#include "tests/epg/EpgSupport.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "resources/lang/TelvanaResource.h"

namespace fs = std::filesystem;
using namespace epg_test;

namespace {

// The four keys differ in characters 8 to 11, the service id in hexadecimal: 0x1001 to 0x1004. The
// update test reads the id from that place and sends sections for the first three.
constexpr const char* kKeyOne = "00010401100100000000";
constexpr const char* kKeyTwo = "00010401100200000000";
constexpr const char* kKeyThree = "00010401100300000000";
constexpr const char* kKeyFour = "00010401100400000000";
// A service name that would become an image element if it were written into a page unescaped. The
// tests look for it as text and expect no img element.
constexpr const char* kHostile = "<img src=x onerror=alert(1)>News";

// A calendar day in the forms the pages need: dayOfWeek runs from 1 for Monday to 7 for Sunday,
// and mday is what BuildEpgPage takes as today.
struct Day {
  std::string date;  // %Y%m%d
  int dayOfWeek;
  int mday;
};

// The tests use days relative to the real clock because the window works with the current time,
// and a record link to an event already begun is refused.
Day DayFromNow(int days) {
  const time_t t = std::time(nullptr) + days * 86400;
  struct tm local {};
  localtime_r(&t, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  // tm_wday counts Sunday as 0, which the pages number 7; the other days keep their number.
  return {date, local.tm_wday == 0 ? 7 : local.tm_wday, local.tm_mday};
}

// Gives events the fixed length of 90 minutes that the record test and the on-air page count on.
std::unique_ptr<DVB_EXTENDED_EVENT> Event(const Day& day, const std::string& time, uint16_t id,
                                          const std::string& name, const std::string& text) {
  return MakeEvent(day.date, time, id, name, day.dayOfWeek, "01:30", text, "More about " + name);
}

// Holds one guide window at a time and wraps what the tests need: pages on disk, scripts run in
// the browser, and waiting for a page to reach a state.
class WindowTest : public EpgFixture {
 protected:
  void TearDown() override {
    // The pointer is null if the dialog is already gone, as after the narrow-screen test, so it is
    // not deleted twice.
    if (m_dlg) delete m_dlg.data();
    // The hooks refer to local variables of the test that has just ended, so they must not stay
    // installed.
    SetEpgWindowHooks({});
    EpgFixture::TearDown();
  }

  // Three events tomorrow at 18:00, 20:15 and 22:00. The middle one has a colon and angle brackets
  // in its name, to be found again as page text and, changed, in a file name.
  void WritePage(const std::string& key, const std::string& prefix) {
    CService service;
    const Day tomorrow = DayFromNow(1);
    service.AddEvent(Event(tomorrow, "18:00", 1, prefix + " early", "Early text"));
    service.AddEvent(Event(tomorrow, "20:15", 2, prefix + ": Der <Fall>", "Crime & more"));
    service.AddEvent(Event(tomorrow, "22:00", 3, prefix + " late", "Late text"));
    ASSERT_TRUE(WriteEpgPageFile(PageOf(key), BuildEpgPage(key, service, DayFromNow(0).mday)));
  }

  CEpgViewDlg* Open(int type) {
    m_dlg = new CEpgViewDlg(glbSettings->ProgramServices(), type);
    EXPECT_TRUE(m_dlg->Create());
    // The window state is reset first so that the fixed size set next takes effect; the layout
    // checks and pictures depend on it.
    m_dlg->setWindowState(Qt::WindowNoState);
    m_dlg->resize(1100, 640);
    m_dlg->show();
    return m_dlg;
  }

  // The script's answer arrives by callback, so events are processed until it is there, at most
  // ten seconds; after that the result is empty. Values come back as text, and a script error
  // comes back as "error: ..." instead of ending the test, which is usual while frames are still
  // loading.
  std::string Eval(const std::string& script) {
    bool done = false;
    std::string value;
    m_dlg->Browser()->EvaluateScript("(function(){try{return String(" + script +
                                         ");}catch(e){return 'error: '+e;}})()",
                                     [&](const std::string& result) {
                                       value = result;
                                       done = true;
                                     });
    browser_test::ProcessUntil([&] { return done; }, 10000);
    return value;
  }

  // Asks again until the value fits, since the frames load one after the other. On a timeout the
  // last value goes into the failure message, where a script error shows up as well.
  bool WaitForValue(const std::string& script, const std::string& expected) {
    std::string last;
    const bool ok = WaitFor([&] {
      last = Eval(script);
      return last == expected;
    });
    if (!ok) ADD_FAILURE() << script << " gave " << last;
    return ok;
  }

  QImage Screenshot(const std::string& name) {
    // The condition is false throughout, so each of the 30 rounds uses up its 20 ms. That gives
    // the page about 0.6 seconds to be painted before the grab.
    for (int i = 0; i < 30; ++i) browser_test::ProcessUntil([] { return false; }, 20);
    QImage image = m_dlg->grab().toImage();
    testing_support::SavePicture(image, image.size(), name);
    return image;
  }

  // A QPointer, because it turns null when the dialog is deleted elsewhere.
  QPointer<CEpgViewDlg> m_dlg;
};

TEST_F(WindowTest, GuideListsTheServicesAndShowsTheirPages) {
  m_tree.m_current = &m_tree.Add("Das Erste", kKeyOne, 1);
  m_tree.Add(kHostile, kKeyTwo);
  m_tree.Add("Arte", kKeyThree);
  // This service is in the tree but has no page, so the list must show three entries and not four.
  m_tree.Add("No page", kKeyFour);
  WritePage(kKeyOne, "Tatort");
  WritePage(kKeyTwo, "Hostile");
  WritePage(kKeyThree, "Arte");
  Open(CEpgViewDlg::TYPE_GUIDE);

  const std::string contents = ReadFile(m_epg + "EPGContents.htm");
  EXPECT_EQ(contents.find("<img"), std::string::npos);
  // Checks the file itself; the query for img elements further down checks what the browser made
  // of it.
  EXPECT_NE(contents.find("&lt;img src=x onerror=alert(1)&gt;News<br></span>"), std::string::npos);
  ASSERT_TRUE(WaitForValue("top.Fr_content.document.querySelectorAll('.cssP').length", "3"));
  EXPECT_TRUE(WaitForValue("top.Fr_time.document.getElementById('hour').options.length", "24"));
  EXPECT_EQ(Eval("top.Fr_content.document.querySelectorAll('img').length"), "0");
  // The current service's page opens in the first column, styled from the HTML folder.
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifd0.document.querySelectorAll('.cssTime').length", "3"));
  // This colour is set by a style sheet and not in the row, so it shows that the page found its
  // styles.
  EXPECT_EQ(Eval("getComputedStyle(top.Fr_data.nifd0.document.querySelector('.tdday'))"
                 ".backgroundColor"),
            "rgb(46, 74, 122)");
  // A click in the list opens that service (sorted: the hostile name, Arte, Das Erste).
  Eval("top.Fr_content.document.querySelectorAll('.cssP')[1].click()");
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifp0.document.getElementById('CurPrg').textContent",
                           "Arte"));
  // Index 1 is the event of 20:15. textContent gives the name with its real angle brackets, so the
  // escaping was undone exactly once.
  ASSERT_TRUE(WaitForValue(
      "top.Fr_data.nifd0.document.querySelectorAll('.cssName')[1].textContent",
      "Arte: Der <Fall>"));
  // It opens at the current hour with the hour's row whole at the top, not cut through.
  const std::string page = "top.Fr_data.nifd0";
  // The anchors have two digits, hence the padding: at 9 o'clock the address ends in "#09".
  EXPECT_EQ(Eval(page + ".location.hash"), "#" + Eval("('0' + new Date().getHours()).slice(-2)"));
  // Looks up the anchor named in the address and measures the table row around it. A negative top
  // would mean that the row is cut off at the upper edge.
  EXPECT_GE(std::stoi(Eval("Math.round((function(a){return (a.closest('tr')||a)"
                           ".getBoundingClientRect().top;})(" + page +
                           ".document.getElementsByName(" + page +
                           ".location.hash.substring(1))[0]))")),
            0);
  Screenshot("epg_guide");
  // Made wider than the screen, it stays on the screen.
  EXPECT_TRUE(m_dlg->screen()->availableGeometry().contains(m_dlg->frameGeometry()));
}

// On a screen narrower than the guide's usual size (the offscreen screen is 800 pixels wide),
// the guide opens inside the screen of its main window, so that its right side with the page's
// scroll bar stays in reach, and its columns fill that width.
TEST_F(WindowTest, GuideOpensInsideTheScreenOfItsMainWindow) {
  m_tree.m_current = &m_tree.Add("Das Erste", kKeyOne, 1);
  WritePage(kKeyOne, "Tatort");
  QWidget main;
  main.setGeometry(0, 0, 800, 720);
  main.show();
  const QRect room = main.screen()->availableGeometry();
  // On a screen of 1000 pixels or more the test would say nothing about a narrow one, so this is
  // checked before the window opens.
  ASSERT_LT(room.width(), 1000);
  // Not opened through Open, which would set a size of its own and hide the one the window
  // chooses.
  m_dlg = new CEpgViewDlg(glbSettings->ProgramServices(), CEpgViewDlg::TYPE_GUIDE, &main);
  ASSERT_TRUE(m_dlg->Create());
  m_dlg->show();
  EXPECT_TRUE(room.contains(m_dlg->frameGeometry()))
      << m_dlg->frameGeometry().x() << "," << m_dlg->frameGeometry().y() << " "
      << m_dlg->frameGeometry().width() << "x" << m_dlg->frameGeometry().height();
  // The window takes the full width the screen offers, while the height stays at 650.
  EXPECT_EQ(m_dlg->frameGeometry().width(), room.width());
  EXPECT_EQ(m_dlg->height(), 650);
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifd0.document.querySelectorAll('.cssTime').length", "3"));
  const int frameWidth = std::stoi(Eval("top.Fr_data.innerWidth"));
  const int columnRight = std::stoi(Eval(
      "Math.round(top.Fr_data.document.getElementById('iifd0').getBoundingClientRect().right)"));
  EXPECT_LE(columnRight, frameWidth);
  // Up to 20 pixels may be left at the right, enough for margins or a scroll bar but not for a
  // column of fixed width.
  EXPECT_GE(columnRight, frameWidth - 20);
  Screenshot("epg_guide_on_narrow_screen");
  // Deleted here, while the main window it was opened for still exists; the pointer turns null and
  // TearDown has nothing left to do.
  delete m_dlg.data();
}

// The local date and "%H:%M" of a moment some minutes from now.
std::pair<Day, std::string> MomentFromNow(int minutes) {
  // Date and time are taken from the same moment, so an offset that crosses midnight changes both
  // together.
  const time_t t = std::time(nullptr) + minutes * 60;
  struct tm local {};
  localtime_r(&t, &local);
  char date[16], time[8];
  std::strftime(date, sizeof date, "%Y%m%d", &local);
  std::strftime(time, sizeof time, "%H:%M", &local);
  return {{date, local.tm_wday == 0 ? 7 : local.tm_wday, local.tm_mday}, time};
}

// A page whose second event is on air now (begun 30 minutes ago, 90 minutes long).
void WriteOnAirPage(const std::string& path, const std::string& key, const std::string& prefix) {
  CService service;
  uint16_t id = 1;
  // The starts are 90 minutes apart and each event lasts 90, so they join without a gap: -120 to
  // -30, -30 to 60, 60 to 150, 150 to 240. Exactly one of them covers the present, with half an
  // hour to spare before it and an hour after.
  for (const auto& [minutes, name] : std::vector<std::pair<int, std::string>>{
           {-120, " before"}, {-30, " on air"}, {60, " next"}, {150, " later"}}) {
    const auto [day, time] = MomentFromNow(minutes);
    service.AddEvent(Event(day, time, id++, prefix + name, "Text"));
  }
  ASSERT_TRUE(WriteEpgPageFile(path, BuildEpgPage(key, service, DayFromNow(0).mday)));
}

TEST_F(WindowTest, GuideColumnsShareTheWindowAndMarkTheProgrammeOnAir) {
  m_tree.m_current = &m_tree.Add("Das Erste", kKeyOne, 1);
  m_tree.Add("Arte", kKeyTwo);
  WriteOnAirPage(PageOf(kKeyOne), kKeyOne, "Tatort");
  WriteOnAirPage(PageOf(kKeyTwo), kKeyTwo, "Arte");
  Open(CEpgViewDlg::TYPE_GUIDE);
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifd0.document.querySelectorAll('.cssTime').length", "4"));
  // The one programme on air is marked, and the page opens with it in sight.
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifd0.document.querySelectorAll('tr.onAir').length", "1"));
  EXPECT_EQ(Eval("top.Fr_data.nifd0.document.querySelector('tr.onAir .cssName').textContent"),
            "Tatort on air");
  const int rowTop =
      std::stoi(Eval("Math.round(top.Fr_data.nifd0.document.querySelector('tr.onAir')"
                     ".getBoundingClientRect().top)"));
  EXPECT_GE(rowTop, 0);
  // Visible is not enough: the row must begin in the upper half of the frame, so that what follows
  // it can be seen too.
  EXPECT_LT(rowTop, std::stoi(Eval("top.Fr_data.nifd0.innerHeight")) / 2);
  // Compared with the row after it, which is not on air; the mark has to change the colour and not
  // only set a class.
  EXPECT_NE(Eval("getComputedStyle(top.Fr_data.nifd0.document.querySelector('tr.onAir td'))"
                 ".backgroundColor"),
            Eval("getComputedStyle(top.Fr_data.nifd0.document.querySelectorAll('.cssTime')[2]"
                 ".closest('td')).backgroundColor"));
  // One column fills the data frame's width and most of its height.
  const auto size = [&](const std::string& element, const char* what) {
    return std::stoi(Eval("Math.round(" + element + ".getBoundingClientRect()." + what + ")"));
  };
  const std::string data = "top.Fr_data.document.documentElement";
  const std::string column = "top.Fr_data.document.getElementById('iifd0')";
  const int frameWidth = std::stoi(Eval("top.Fr_data.innerWidth"));
  const int frameHeight = std::stoi(Eval("top.Fr_data.innerHeight"));
  EXPECT_GE(size(column, "width"), frameWidth - 20);
  EXPECT_LE(size(column, "width"), frameWidth);
  // The remaining quarter leaves room for the heading with the service name above the page.
  EXPECT_GE(size(column, "height"), frameHeight * 3 / 4);
  // The frame itself has nothing to scroll.
  EXPECT_LE(std::stoi(Eval(data + ".scrollWidth")), frameWidth);
  EXPECT_LE(std::stoi(Eval(data + ".scrollHeight")), frameHeight);
  const QImage shot = Screenshot("epg_guide_on_air");
  // Right of where a fixed-width column would end, the page is there, not the empty frame.
  const QColor empty(0xEE, 0xF2, 0xF8);
  // Samples a point 40 pixels from the right edge at half height, where the bare frame would show
  // if the column were too narrow.
  EXPECT_NE(shot.pixelColor(shot.width() - 40, shot.height() / 2), empty);

  // A locked column keeps its service; the next one opens beside it and both share the width.
  Eval("top.Fr_data.nifp0.document.getElementById('CurPrg').click()");
  Eval("top.Fr_content.document.querySelectorAll('.cssP')[0].click()");  // Arte
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifp1.document.getElementById('CurPrg').textContent",
                           "Arte"));
  ASSERT_TRUE(
      WaitForValue("top.Fr_data.nifd1.document.querySelector('tr.onAir .cssName').textContent",
                   "Arte on air"));
  const int left = size(column, "width");
  const int right = size("top.Fr_data.document.getElementById('iifd1')", "width");
  // Four pixels allow for rounding when the width is divided; together the two columns may fall
  // short of the frame by 30.
  EXPECT_NEAR(left, right, 4);
  EXPECT_GE(left + right, frameWidth - 30);
  Screenshot("epg_guide_two_columns");
}

// "Guide as TV magazine" is made of the favourites: without any, the user is told so before
// the settings open on the favourites' page.
TEST_F(WindowTest, PaperViewWithoutFavouritesSaysWhyTheSettingsOpen) {
  // Both hooks write to the same list, so the comparison also shows that the message comes before
  // the settings.
  std::vector<std::string> steps;
  EpgWindowHooks hooks;
  hooks.messageBox = [&](const std::string& text, const std::string& title, BOOL error) {
    steps.push_back("box " + title + "|" + text + (error ? "|error" : ""));
  };
  // Records the page number and opens nothing; returning FALSE lets Create go on at once.
  hooks.showSettings = [&](int page) {
    steps.push_back("settings " + std::to_string(page));
    return FALSE;
  };
  SetEpgWindowHooks(hooks);
  m_tree.Add("Das Erste", kKeyOne, 1);
  // The second round is the counter-check: with one favourite neither the message nor the settings
  // may appear.
  for (bool withFavourite : {false, true}) {
    SCOPED_TRACE(withFavourite ? "a favourite" : "no favourite");
    steps.clear();
    glbSettings->m_arrEpgFavorites.clear();
    if (withFavourite) glbSettings->m_arrEpgFavorites = {kKeyOne};
    CEpgViewDlg dlg(glbSettings->ProgramServices(), CEpgViewDlg::TYPE_PAPER);
    EXPECT_TRUE(dlg.Create());
    if (withFavourite) {
      EXPECT_TRUE(steps.empty());
    } else {
      const std::string text = glbLangMaster.LocalizeString("IDS_MB_EPG_NOFAVORITES");
      // Makes sure that a real text was found for the name, since the comparison below would also
      // hold for an empty one.
      EXPECT_NE(text.find("favourite"), std::string::npos) << text;
      EXPECT_EQ(steps, (std::vector<std::string>{
                           "box " + glbLangMaster.LocalizeString("IDS_MB_EPG") + "|" + text,
                           "settings 392"}));
    }
  }
}

TEST_F(WindowTest, TheRecordLinkPlansARecordingOfTheEvent) {
  std::vector<EpgRecordRequest> planned;
  EpgWindowHooks hooks;
  hooks.planRecording = [&](const EpgRecordRequest& r) { planned.push_back(r); };
  SetEpgWindowHooks(hooks);
  m_tree.m_current = &m_tree.Add("Das Erste", kKeyOne, 1);
  WritePage(kKeyOne, "Tatort");
  Open(CEpgViewDlg::TYPE_GUIDE);
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifd0.document.querySelectorAll('.cssTime').length", "3"));
  // Index 1 is the event of 20:15, whose time is the link. The request arrives through the hook
  // some time after the click, so the test waits for it.
  Eval("top.Fr_data.nifd0.document.querySelectorAll('.cssTime')[1].click()");
  ASSERT_TRUE(WaitFor([&] { return !planned.empty(); }));
  const Day tomorrow = DayFromNow(1);
  EXPECT_EQ(planned[0].key, kKeyOne);
  // Puts the date's parts back together as a number: 2030, 6 and 14 would give 20300614.
  EXPECT_EQ(std::to_string(planned[0].year * 10000 + planned[0].month * 100 + planned[0].day),
            tomorrow.date);
  EXPECT_EQ(planned[0].hour, 20);
  EXPECT_EQ(planned[0].minute, 15);
  EXPECT_EQ(planned[0].durationMinutes, 90);
  // Colon and angle brackets each become an underscore and the blanks stay, so "Tatort: Der
  // <Fall>" turns into a usable file name.
  EXPECT_EQ(planned[0].file, "Tatort_ Der _Fall_");
  EXPECT_TRUE(m_dlg->isVisible());  // the navigation was refused, the window stays
}

struct RefusalCase {
  const char* what;
  std::string address;
};

// Each case checks three things: the address is taken as a command, the user sees the error box,
// and no recording is planned.
class RefusalTest : public WindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsToldToTheUser) {
  std::vector<std::string> boxes;
  std::vector<EpgRecordRequest> planned;
  EpgWindowHooks hooks;
  hooks.planRecording = [&](const EpgRecordRequest& r) { planned.push_back(r); };
  hooks.messageBox = [&](const std::string& text, const std::string& title, BOOL error) {
    boxes.push_back(title + "|" + text + (error ? "|error" : ""));
  };
  SetEpgWindowHooks(hooks);
  WritePage(kKeyOne, "Tatort");
  CEpgViewDlg dlg(glbSettings->ProgramServices(), CEpgViewDlg::TYPE_GUIDE);
  // TRUE even though the recording is refused: the address is still a command and must not be
  // loaded as a page. The box may come after the return, so the test waits for it.
  EXPECT_TRUE(dlg.HandlePageCommand(GetParam().address));
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes[0], glbLangMaster.LocalizeString("IDS_MB_TITLE_ERROR") + "|" +
                          glbLangMaster.LocalizeString("IDS_MB_REFUSE_REC") + "|error");
  EXPECT_TRUE(planned.empty());
}

// "begun" starts in the past, "short" ends before the minutes of the duration, and "no_page" names
// a service without a file. "no_event_after" has a page, but its events are tomorrow and the link
// asks for 2090. "path_key" has a path where the key belongs.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"begun", std::string("rectimer:") + kKeyOne + "2020061420:1505D01:30"},
        RefusalCase{"short", std::string("rectimer:") + kKeyOne + "2030061420:1505D01"},
        RefusalCase{"no_page", std::string("rectimer:") + kKeyTwo + "2090061420:1505D01:30"},
        RefusalCase{"no_event_after", std::string("rectimer:") + kKeyOne + "2090061420:1505D01:30"},
        RefusalCase{"path_key", "rectimer:../../../../etc/passwd2090061420:1505D01:30"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.what; });

TEST_F(WindowTest, OnlyTheTwoSchemesAreCommands) {
  CEpgViewDlg dlg(glbSettings->ProgramServices(), CEpgViewDlg::TYPE_PAPER);
  // The result says whether the browser's navigation is to be cancelled. A scheme needs its colon
  // to count, upper case is accepted, and an unknown word behind epgpaper: is still cancelled.
  const struct {
    std::string address;
    BOOL cancel;
  } cases[] = {{"rectimer", FALSE},      {"epgpaper", FALSE},  {"a:b", FALSE},
               {"file:///tmp/x.htm", FALSE}, {"https://example.org/", FALSE},
               {"EPGPAPER:help", TRUE},  {"epgpaper:what", TRUE}};
  for (const auto& c : cases) EXPECT_EQ(dlg.HandlePageCommand(c.address), c.cancel) << c.address;
  EXPECT_EQ(dlg.GetEndColumn(), 0);  // help and unknown words change nothing
}

TEST_F(WindowTest, PaperViewPagesThroughTheFavouritesThreeAtATime) {
  m_tree.Add("Das Erste", kKeyOne, 1);
  m_tree.Add("Arte", kKeyTwo, 1);
  m_tree.Add(kHostile, kKeyThree, 1);
  m_tree.Add("Phoenix", kKeyFour, 1);
  glbSettings->m_arrEpgFavorites = {kKeyOne, kKeyTwo, kKeyThree, kKeyFour};
  WritePage(kKeyOne, "Tatort");
  WritePage(kKeyTwo, "Arte");
  WritePage(kKeyFour, "Phoenix");  // the hostile favourite has no page
  Open(CEpgViewDlg::TYPE_PAPER);
  // Columns are counted in whole pages of three, so four favourites give six columns and the
  // counter shows two pages.
  EXPECT_EQ(m_dlg->GetColumnTotal(), 6);
  const std::string counter = "top.Fr_buttons.document.getElementById('counter').textContent";
  ASSERT_TRUE(WaitForValue(counter, "1/2"));
  EXPECT_EQ(m_dlg->GetFirstColumn(), 0);
  // The hour list: a blank, then 00:00 to 23:00.
  EXPECT_TRUE(WaitForValue("top.Fr_buttons.document.getElementById('hour').options[24].text",
                           "23:00"));
  // The end is one past the last column shown: 0 to 3 on the first page, 3 to 6 on the second.
  EXPECT_EQ(m_dlg->GetEndColumn(), 3);
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifp1.document.getElementById('CurPrg').textContent",
                           "Arte"));
  ASSERT_TRUE(WaitForValue(
      "top.Fr_data.nifd0.document.querySelectorAll('.cssTime').length", "3"));
  // No page: the column is hidden and the name greyed, as text.
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifp2.document.getElementById('CurPrg').textContent",
                           kHostile));
  // The name was compared as text above; here no element may have come out of it.
  EXPECT_EQ(Eval("top.Fr_data.nifp2.document.querySelectorAll('img').length"), "0");
  EXPECT_EQ(Eval("top.Fr_data.document.getElementById('iifd2').style.display"), "none");
  const QImage shot = Screenshot("epg_paper");
  EXPECT_GE(shot.width(), 1000);

  EXPECT_TRUE(m_dlg->HandlePageCommand("epgpaper:next"));
  EXPECT_EQ(m_dlg->GetFirstColumn(), 3);
  EXPECT_EQ(m_dlg->GetEndColumn(), 6);
  ASSERT_TRUE(WaitForValue(counter, "2/2"));
  // The fourth favourite stands in the first column of the second page.
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifp0.document.getElementById('CurPrg').textContent",
                           "Phoenix"));
  EXPECT_TRUE(m_dlg->HandlePageCommand("epgpaper:next"));  // past the last page: the first
  EXPECT_EQ(m_dlg->GetFirstColumn(), 0);
  ASSERT_TRUE(WaitForValue(counter, "1/2"));
  EXPECT_TRUE(m_dlg->HandlePageCommand("epgpaper:back"));  // before the first: the last
  EXPECT_EQ(m_dlg->GetFirstColumn(), 3);
  ASSERT_TRUE(WaitForValue(counter, "2/2"));
}

TEST_F(WindowTest, TheTimeTableListsWhatRunsAtTheHourInStartOrder) {
  std::vector<EpgRecordRequest> planned;
  EpgWindowHooks hooks;
  hooks.planRecording = [&](const EpgRecordRequest& r) { planned.push_back(r); };
  SetEpgWindowHooks(hooks);
  m_tree.Add("Late channel", kKeyOne, 1);
  m_tree.Add(kHostile, kKeyTwo, 1);
  // The service with the later event is the first favourite, so a table in the order of the
  // favourites would fail the check of the positions.
  glbSettings->m_arrEpgFavorites = {kKeyOne, kKeyTwo};
  {
    CService late;
    // Starts at 20:40, within the hour asked for but after the 20:15 of the other service.
    late.AddEvent(Event(DayFromNow(1), "20:40", 5, "Late show", ""));
    ASSERT_TRUE(WriteEpgPageFile(PageOf(kKeyOne), BuildEpgPage(kKeyOne, late, 0)));
  }
  WritePage(kKeyTwo, "Early");  // 18:00, then 20:15 which holds the anchor 20
  Open(CEpgViewDlg::TYPE_PAPER);
  // The first page is shown once the frameset has loaded.
  ASSERT_TRUE(WaitForValue("top.Fr_data.nifp0.document.getElementById('CurPrg').textContent",
                           "Late channel"));
  EXPECT_TRUE(m_dlg->HandlePageCommand("epgpaper:20time"));
  const std::string table = ReadFile(m_html + "EPGPaper_time.htm");
  // The file is searched for the escaped name, and further down for the absence of an img tag from
  // the service name.
  const size_t early = table.find(">Early: Der &lt;Fall&gt;<");
  const size_t late = table.find(">Late show<");
  ASSERT_NE(early, std::string::npos) << table;
  ASSERT_NE(late, std::string::npos);
  EXPECT_LT(early, late);
  EXPECT_EQ(table.find("<img"), std::string::npos);
  ASSERT_TRUE(WaitForValue(
      "top.Fr_data.timeFrame.document.querySelectorAll('.timeCurPrg').length", "2"));
  // The table takes the place of the columns, which are hidden and not removed.
  EXPECT_EQ(Eval("top.Fr_data.document.getElementById('columns').style.display"), "none");
  Screenshot("epg_paper_time");
  // The table's rows plan recordings like the pages' rows.
  Eval("top.Fr_data.timeFrame.document.querySelectorAll('.cssTime')[0].click()");
  ASSERT_TRUE(WaitFor([&] { return !planned.empty(); }));
  EXPECT_EQ(planned[0].key, kKeyTwo);
  EXPECT_EQ(planned[0].hour, 20);
  EXPECT_EQ(planned[0].minute, 15);
  // An hour that is no number builds nothing.
  fs::remove(m_html + "EPGPaper_time.htm");
  EXPECT_TRUE(m_dlg->HandlePageCommand("epgpaper:x1time"));
  EXPECT_FALSE(fs::exists(m_html + "EPGPaper_time.htm"));
}

// The update tunes each favourite whose page is missing; the collector writes the pages of
// every service of the multiplex, so the other favourites need no tuning.
TEST_F(WindowTest, UpdateTunesOnlyForPagesStillMissing) {
  auto* collector = dynamic_cast<CEPG_Helper*>(glbSettings->GetEpgHelper());
  ASSERT_NE(collector, nullptr);
  m_tree.m_current = &m_tree.Add("Current", "00010401100900000000");
  m_tree.Add("One", kKeyOne, 1);
  m_tree.Add("Two", kKeyTwo, 1);
  m_tree.Add("Three", kKeyThree, 1);
  glbSettings->m_arrEpgFavorites = {kKeyOne, kKeyTwo, kKeyThree};
  WritePage(kKeyTwo, "Stale");  // deleted by the update first
  std::vector<std::string> tuned;
  std::vector<BOOL> streams;
  EpgWindowHooks hooks;
  // Stands in for tuning and reception in one step: it starts the collector for the service, hands
  // it the sections and has the pages written before it returns.
  hooks.tuneService = [&](const std::string& key, BOOL withStreams) {
    tuned.push_back(key);
    streams.push_back(withStreams);
    // Characters 8 to 11 of the key are read as hexadecimal, so "1001" gives 4097.
    const int service = std::stoi(key.substr(8, 4), nullptr, 16);
    collector->Start(service, 0x0001, 0x0401, 0, 0, nullptr, 1);
    // One tuning delivers the events of all three favourites, as a shared multiplex does. After
    // the first favourite the pages of the other two therefore exist.
    for (uint16_t id : {0x1001, 0x1002, 0x1003}) {
      const std::vector<uint8_t> s = EitSection(
          0x50, id, 0, {{1, Utc(2030, 6, 14, 20, 15), 600, ShortEvent("Fresh", "")}});
      collector->ProcessEPG(s.data(), int(s.size()), 0x50, nullptr);
    }
    collector->WriteAllFiles();
    return TRUE;
  };
  SetEpgWindowHooks(hooks);
  CEpgViewDlg dlg(glbSettings->ProgramServices(), CEpgViewDlg::TYPE_PAPER);
  // The progress dialog must be there before the update starts, and it disappears when the update
  // has ended; the wait below needs both ends.
  dlg.RunUpdateDialog();
  ASSERT_NE(dlg.ProgressDlg(), nullptr);
  dlg.StartUpdate(TRUE);
  ASSERT_TRUE(WaitFor([&] { return !dlg.IsUpdateRunning() && dlg.ProgressDlg() == nullptr; }));
  // One tuning for the three favourites and one to go back. The stale page of the second had been
  // deleted, so it counted as missing until the first tuning wrote it again.
  ASSERT_EQ(tuned.size(), 2u);
  EXPECT_EQ(tuned[0], kKeyOne);
  EXPECT_EQ(tuned[1], "00010401100900000000");  // back to the current service
  EXPECT_EQ(streams, (std::vector<BOOL>{FALSE, TRUE}));  // the guide alone, then the picture
  for (const char* key : {kKeyOne, kKeyTwo, kKeyThree}) {
    // Looks for the new event in each page, which also proves that "Stale" was replaced.
    EXPECT_NE(ReadFile(PageOf(key)).find(">Fresh<"), std::string::npos) << key;
  }
  // The collector belongs to the global settings, so its events would otherwise reach the next
  // test.
  collector->Reset();
}

TEST_F(WindowTest, OkDuringTheUpdateCancelsItAndTheUpdateClosesTheDialog) {
  m_tree.Add("One", kKeyOne, 1);
  glbSettings->m_arrEpgFavorites = {kKeyOne};
  int tunes = 0;
  EpgWindowHooks hooks;
  hooks.tuneService = [&](const std::string&, BOOL) {
    ++tunes;
    return TRUE;  // tuned, but no guide arrives
  };
  SetEpgWindowHooks(hooks);
  CEpgViewDlg dlg(glbSettings->ProgramServices(), CEpgViewDlg::TYPE_PAPER);
  dlg.RunUpdateDialog();
  dlg.StartUpdate(FALSE);
  // The click must hit an update that is already waiting for its guide, so the first tuning is
  // awaited.
  ASSERT_TRUE(WaitFor([&] { return tunes == 1; }));
  dlg.ProgressDlg()->Click(IDOK);
  EXPECT_NE(dlg.ProgressDlg(), nullptr);  // still shown until the update has ended
  // Cancelling only asks the update to stop; the end is reached when it no longer runs and has
  // closed the dialog itself.
  ASSERT_TRUE(WaitFor([&] { return !dlg.IsUpdateRunning() && dlg.ProgressDlg() == nullptr; }));
  // Nothing was received before the cancel, so no page may have been written, not even an empty
  // one.
  EXPECT_FALSE(fs::exists(PageOf(kKeyOne)));
}

}  // namespace
