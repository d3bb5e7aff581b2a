// The left bar and the window bar: the command of every button, the right-click message, the
// layout when the main window shrinks, tooltips from the language file, the live and record
// tooltips, the logo.
#include <QImage>
#include <QPainter>
#include <set>

#include "app/LeftBar.h"
#include "app/WindowBar.h"
#include "resources/pictures/Pictures.h"
#include "seams/CommandCodes.h"
#include "ui/WinXPButton.h"
#include "settings/pages/PageControls.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace app_test {
namespace {

// Tests the left bar and the window bar by sending mouse, key and resize events to real widgets
// and reading what the fake main window recorded. The tables list button ids with the commands
// they must issue, and the fixture clicks through them in table order, so results are compared as
// whole sequences. The layout tests work out the expected hidden buttons from the live geometry
// after each resize. Others read the tooltips, the live tip and the button pictures, some of them
// as screenshots.
struct ButtonCommand {
  UINT id;
  UINT command;
};

// The commands of the buttons, as the main window's command table has them.
constexpr ButtonCommand kLeftCommands[] = {
    {2001, 1015}, {2002, 111}, {2003, 109}, {2004, 308}, {2005, 118}, {2006, 119}, {2007, 323},
    {2015, 115},  {2016, 120}, {2017, 195}, {2030, 179}, {2031, 178}, {2032, 177}, {2034, 350},
    {2040, 112},  {2041, 113}, {2042, 352}, {2043, 351}, {2044, 353}, {2045, 354}, {2046, 107}};
// Commands need not be unique: 2102 and 2115 both issue 129, and 2121 and 2125 both issue 190.
constexpr ButtonCommand kWindowCommands[] = {
    {2102, 129}, {2115, 129}, {2103, 122}, {2104, 124}, {2105, 123}, {2106, 130}, {2107, 136},
    {2108, 135}, {2109, 110}, {2110, 362}, {2113, 126}, {2114, 125}, {2116, 200}, {2117, 201},
    {2119, 202}, {2120, 203}, {2118, 204}, {2121, 190}, {2125, 190}};
constexpr UINT kLeftActions[] = {2011, 2012, 2013, 2014};
constexpr UINT kWindowActions[] = {2111, 2112};
constexpr UINT kLeftSpacers[] = {2010, 2018, 2019, 2033};
constexpr UINT kWindowSpacers[] = {2122, 2123, 2124, 2126, 2127};
// Must stay in ascending order, because the test collects the ids by counting upwards and compares
// the whole list.
constexpr UINT kRightClickButtons[] = {2001, 2005, 2012, 2014, 2015, 2017,
                                       2116, 2117, 2118, 2119, 2120};

class BarsTest : public AppTest {
 protected:
  // Takes one column of a table, ids or commands, in the same order, so that clicks and results
  // can be compared directly.
  static std::vector<UINT> Ids(std::span<const ButtonCommand> table, bool commands) {
    std::vector<UINT> out;
    for (const ButtonCommand& entry : table) out.push_back(commands ? entry.command : entry.id);
    return out;
  }
  // Clicks every listed button (shown first) and returns what reached the main window.
  template <typename Bar>
  std::vector<UINT> ClickAll(Bar& bar, const std::vector<UINT>& ids) {
    // Cleared first, so the result holds only the commands of this call.
    m_frame.m_commands.clear();
    for (UINT id : ids) {
      bar.GetButton(id)->show();
      Click(bar.GetButton(id));
    }
    return m_frame.m_commands;
  }
  // isHidden reports an explicit hide, so this also works while the bar itself is not shown.
  template <typename Bar>
  static std::set<UINT> Hidden(Bar& bar, std::initializer_list<UINT> ids) {
    std::set<UINT> hidden;
    for (UINT id : ids)
      if (bar.GetButton(id)->isHidden()) hidden.insert(id);
    return hidden;
  }
};

// The buttons whose work is the main window's own (teletext, sleep timer, dialogs, minimise,
// maximise) issue no command code: the main window's tests click them on the real window.
TEST_F(BarsTest, LeftBarButtonsIssueTheirCommands) {
  CLeftBar bar(Services(), &m_frame);
  // The sequences must match exactly: a button that issues nothing, or issues its command twice,
  // fails the test.
  EXPECT_EQ(ClickAll(bar, Ids(kLeftCommands, false)), Ids(kLeftCommands, true));
  EXPECT_TRUE(ClickAll(bar, {std::begin(kLeftActions), std::end(kLeftActions)}).empty());
  EXPECT_TRUE(ClickAll(bar, {std::begin(kLeftSpacers), std::end(kLeftSpacers)}).empty());
}

TEST_F(BarsTest, WindowBarButtonsIssueTheirCommands) {
  CWindowBar bar(Services(), &m_frame);
  EXPECT_EQ(ClickAll(bar, Ids(kWindowCommands, false)), Ids(kWindowCommands, true));
  EXPECT_TRUE(ClickAll(bar, {std::begin(kWindowActions), std::end(kWindowActions)}).empty());
  // Set back to 0 so that the count below belongs to the logo click alone.
  m_beeps = 0;
  EXPECT_TRUE(ClickAll(bar, {UINT(CWindowBar::IDC_LOGO)}).empty());
  EXPECT_EQ(m_beeps, 1) << "the logo only beeps";
  EXPECT_TRUE(ClickAll(bar, {std::begin(kWindowSpacers), std::end(kWindowSpacers)}).empty());
}

TEST_F(BarsTest, DoubleClickIssuesTheCommandTwice) {
  CLeftBar bar(Services(), &m_frame);
  CWinXPButton* info = bar.GetButton(CLeftBar::IDC_INFO);
  Click(info);
  // Qt delivers the second press of a double click as this event instead of a press, so the button
  // has to treat it as one.
  Mouse(info, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
  Release(info);
  EXPECT_EQ(m_frame.m_commands, (std::vector<UINT>{CMD_INFOONOFF, CMD_INFOONOFF}));
}

TEST_F(BarsTest, ButtonsWithASecondFunctionPostTheRightClickMessage) {
  CLeftBar left(Services(), &m_frame);
  CWindowBar window(Services(), &m_frame);
  std::vector<uint64_t> posted;
  // The range spans both bars; ids without a button are skipped, and ids from 2100 up are looked
  // up in the window bar.
  for (UINT id = 2001; id <= 2127; ++id) {
    CWinXPButton* button = id < 2100 ? left.GetButton(id) : window.GetButton(id);
    if (!button) continue;
    // Cleared for each button, so that a recorded message can be matched to the id just clicked.
    m_frame.m_posted.clear();
    Click(button, Qt::RightButton);
    for (const auto& message : m_frame.m_posted) {
      EXPECT_EQ(message.message, kRightClickMessage);
      EXPECT_EQ(message.wParam, id);
      posted.push_back(message.wParam);
    }
  }
  // Comparing the full list also catches a button that posts twice and one that posts without
  // being listed.
  EXPECT_EQ(posted, std::vector<uint64_t>(std::begin(kRightClickButtons),
                                          std::end(kRightClickButtons)));
  EXPECT_TRUE(m_frame.m_commands.empty()) << "a right click issues no command";
}

TEST_F(BarsTest, KeysOnABarReachTheMainWindowOnce) {
  auto* bar = new CWindowBar(Services(), &m_frame, &m_frame);
  // The main window takes ownership of the bar here and deletes it, hence the plain new.
  m_frame.setCentralWidget(bar);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  // Qt passes an ignored key on to the parent widgets, so a bar that both forwards the key and
  // lets it pass would record it twice.
  QApplication::sendEvent(bar->GetButton(CWindowBar::IDC_MUTE), &press);
  EXPECT_EQ(m_frame.m_keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Up}));
}

TEST_F(BarsTest, DialogUnitsBecomePixels) {
  CLeftBar left(Services(), &m_frame);
  CWindowBar window(Services(), &m_frame);
  EXPECT_EQ(left.sizeHint(), QSize(48, 764));
  EXPECT_EQ(window.sizeHint(), QSize(918, 50));
  EXPECT_EQ(left.GetButton(CLeftBar::IDC_CLOSE)->size(), QSize(45, 49));
  EXPECT_EQ(left.GetButton(CLeftBar::IDC_INFO)->size(), QSize(23, 24));
  // Neighbours stay neighbours.
  EXPECT_EQ(left.GetButton(CLeftBar::IDC_INFO)->geometry().right() + 1,
            left.GetButton(CLeftBar::IDC_TREE)->x());
  // QRect::right() is the last column inside the button, so right() + 1 is where its neighbour
  // must begin.
  EXPECT_EQ(window.GetButton(CWindowBar::IDC_PLAY)->geometry().right() + 1,
            window.GetButton(CWindowBar::IDC_PAUSE)->x());
}

TEST_F(BarsTest, LowWindowHidesExactlyTheLowerButtonsThatRunIntoTheDialogGroup) {
  CLeftBar bar(Services(), &m_frame);
  bar.show();
  // 764 is the height of the size hint, at which every listed button must fit.
  bar.resize(48, 764);
  QApplication::processEvents();
  const auto lower = {2030u, 2031u, 2032u, 2033u, 2034u, 2040u, 2041u,
                      2042u, 2043u, 2044u, 2046u};
  EXPECT_TRUE(Hidden(bar, lower).empty());
  EXPECT_EQ(bar.GetButton(CLeftBar::IDC_HEART)->geometry().bottom(), 763) << "at the bottom";
  bar.resize(48, 600);
  QApplication::processEvents();
  // The first pixel row below the dialog group; a lower button that starts on or above it counts
  // as running into the group.
  const int limit = bar.GetButton(CLeftBar::IDC_SPACER_DIALOGS)->geometry().bottom() + 1;
  std::set<UINT> expected;
  for (UINT id : lower)
    if (bar.GetButton(id)->y() <= limit) expected.insert(id);
  EXPECT_EQ(Hidden(bar, lower), expected);
  // Ten of the eleven listed buttons must go, which keeps the computed set from matching while it
  // is empty.
  EXPECT_EQ(expected.size(), 10u);
  EXPECT_FALSE(bar.GetButton(CLeftBar::IDC_HEART)->isHidden());
  bar.resize(48, 900);
  QApplication::processEvents();
  EXPECT_TRUE(Hidden(bar, lower).empty()) << "shown again";
  // Growing again may bring back only what shrinking had hidden.
  EXPECT_TRUE(bar.GetButton(CLeftBar::IDC_NETWORK)->isHidden()) << "stays hidden";
}

TEST_F(BarsTest, NarrowWindowHidesAllPipButtonsTogether) {
  CWindowBar bar(Services(), &m_frame);
  int refreshed = 0;
  // Counts the calls the bar makes to have the PIP buttons refreshed.
  bar.SetPipRefresh([&] { ++refreshed; });
  bar.show();
  const auto pips = {2116u, 2117u, 2118u, 2119u, 2120u};
  const auto window = {2109u, 2110u, 2111u, 2112u, 2124u};
  bar.resize(1100, 50);
  QApplication::processEvents();
  EXPECT_TRUE(Hidden(bar, pips).empty());
  EXPECT_TRUE(Hidden(bar, window).empty());
  // The last button ends on the last column: width 1100 gives a right edge of 1099.
  EXPECT_EQ(bar.GetButton(CWindowBar::IDC_MAXIMIZE)->geometry().right(), 1099);
  EXPECT_GE(refreshed, 1);
  // Only button A comes within 30 pixels of the sound group; all five go.
  bar.resize(926, 50);
  QApplication::processEvents();
  const int sound = bar.GetButton(CWindowBar::IDC_SPACER_VOLUME)->geometry().right() + 1;
  // This line and the next check the test's own geometry: if the layout changes, 926 pixels may no
  // longer bring button A close enough.
  EXPECT_LE(bar.GetButton(CWindowBar::IDC_PIP_A)->x(), sound + 30);
  EXPECT_GT(bar.GetButton(CWindowBar::IDC_STOP_PIP)->x(), sound);
  EXPECT_EQ(Hidden(bar, pips), std::set<UINT>(pips));
  EXPECT_TRUE(Hidden(bar, window).empty());
  // Narrower still: the window buttons that run into the sound group go one by one.
  bar.resize(700, 50);
  QApplication::processEvents();
  std::set<UINT> expected;
  // The window buttons have no margin of 30 pixels: each one goes only when its left edge reaches
  // the sound group.
  for (UINT id : window)
    if (bar.GetButton(id)->x() <= sound) expected.insert(id);
  // Some but not all five must be gone; otherwise hiding them one by one would look the same as
  // hiding the group.
  EXPECT_FALSE(expected.empty());
  EXPECT_LT(expected.size(), 5u);
  EXPECT_EQ(Hidden(bar, window), expected);
  bar.resize(1100, 50);
  QApplication::processEvents();
  EXPECT_TRUE(Hidden(bar, pips).empty());
  EXPECT_TRUE(Hidden(bar, window).empty());
}

TEST_F(BarsTest, TooltipsComeFromTheLanguageFile) {
  CLeftBar left(Services(), &m_frame);
  CWindowBar window(Services(), &m_frame);
  left.show();
  window.show();
  EXPECT_EQ(AskToolTip(left.GetButton(CLeftBar::IDC_INFO)), "Information pane on or off");
  EXPECT_EQ(AskToolTip(window.GetButton(CWindowBar::IDC_PLAY)), "Play");
  EXPECT_EQ(AskToolTip(left.GetButton(CLeftBar::IDC_SPACER_DIALOGS)), "") << "spacers have none";
  // The volume is added in brackets to the text from the language file.
  window.UpdateVolumeTips(40);
  EXPECT_EQ(AskToolTip(window.GetButton(CWindowBar::IDC_VOLUME_UP)), "Volume up (40)");
  EXPECT_EQ(AskToolTip(window.GetButton(CWindowBar::IDC_VOLUME_DOWN)), "Volume down (40)");
}

TEST_F(BarsTest, LongTooltipIsCutToSeventyNineCharacters) {
  CWindowBar bar(Services(), &m_frame);
  bar.show();
  // "Fast forward (" takes 14 characters, so 65 of the 100 nines fit into 79 and the closing
  // bracket is lost.
  const std::string position(100, '9');
  bar.UpdateSeekTips(position);
  const std::string tip = AskToolTip(bar.GetButton(CWindowBar::IDC_FORWARD));
  EXPECT_EQ(tip.size(), 79u);
  EXPECT_EQ(tip, ("Fast forward (" + position).substr(0, 79));
}

TEST_F(BarsTest, SeekTipsTakeTheGraphPositionWhenNoneIsGiven) {
  settings_test::FakeGraph graph(GRAPH_PLAY);
  graph.m_position = "00:12:34 / 01:30:00";
  SetCurrentGraph(&graph);
  CWindowBar bar(Services(), &m_frame);
  // An empty position makes the bar ask the current graph for its own.
  bar.UpdateSeekTips("");
  EXPECT_EQ(bar.ToolTipFor(CWindowBar::IDC_REWIND), "Rewind (00:12:34 / 01:30:00)");
  EXPECT_TRUE(bar.LiveTip().IsActive());
}

TEST_F(BarsTest, RecordTipShowsTheRecordingWithTheWholeFileName) {
  RecordingGraph graph;
  graph.SetRecording(TRUE, FALSE);
  // The value is in milliseconds; the tooltip drops the half second and shows 01:02:03.
  graph.m_recordTime = 3723500;  // 1 h 2 min 3.5 s
  const std::string name = "Das Erste HD - Tagesschau 20240101 2000.ts";
  // The path alone has 94 characters, more than the 79 a tooltip holds, so the folders have to be
  // shortened.
  graph.SetRecordFile("/home/viewer/Videos/Telvana/recordings/2024/january/" + name);
  SetCurrentGraph(&graph);
  CWindowBar bar(Services(), &m_frame);
  bar.show();
  const std::string tip = AskToolTip(bar.GetButton(CWindowBar::IDC_RECORD));
  // rfind with position 0 tests whether the tooltip starts with this text.
  EXPECT_EQ(tip.rfind("( 01:02:03 ) /.../", 0), 0u) << tip;
  EXPECT_LE(tip.size(), 79u);
  EXPECT_EQ(tip.substr(tip.size() - name.size()), name) << "the file name stays whole";
  EXPECT_EQ(bar.ToolTipFor(CWindowBar::IDC_RECORD_BLINK), tip);
  // Not recording, or no time yet: the plain text.
  graph.m_recordTime = 0;
  EXPECT_EQ(bar.ToolTipFor(CWindowBar::IDC_RECORD), "Record");
  graph.m_recordTime = 5000;
  // The time is set now, so only the stopped recording can empty the tip; the check before had it
  // the other way round.
  graph.SetRecording(FALSE, FALSE);
  EXPECT_EQ(bar.GetRecordTip(), "");
}

TEST_F(BarsTest, HeldVolumeButtonShowsTheRisingValue) {
  CWindowBar bar(Services(), &m_frame);
  bar.show();
  bar.UpdateVolumeTips(50);
  CWinXPButton* up = bar.GetButton(CWindowBar::IDC_VOLUME_UP);
  // Pressed without a release, so the button stays held for the steps that follow.
  Press(up);
  ASSERT_TRUE(up->IsHeld());
  // The frame's repeat: volume up, the tips, the live tooltip activated.
  bar.UpdateVolumeTips(55);
  bar.ActivateLiveTip(TRUE);
  // The live tip has to find the held button by itself, as the call does not name one.
  EXPECT_EQ(bar.LiveTip().ShownTool(), up);
  EXPECT_EQ(QToolTip::text().toStdString(), "Volume up (55)");
  // The visible tip must change in place, without being activated again.
  bar.UpdateVolumeTips(60);
  EXPECT_EQ(QToolTip::text().toStdString(), "Volume up (60)");
  EXPECT_EQ(AskToolTip(up), "") << "the bar's own tooltip waits";
  // Letting go ends the live tip and gives the bar's own tooltip back.
  Release(up);
  EXPECT_EQ(bar.LiveTip().ShownTool(), nullptr);
  EXPECT_FALSE(bar.LiveTip().IsActive());
  EXPECT_EQ(AskToolTip(up), "Volume up (60)") << "the normal tooltip again";
  // Press, hold and release make one command; the repeats in between were played by the test.
  EXPECT_EQ(m_frame.m_commands, (std::vector<UINT>{CMD_VOLUMEUP_BUTTON}));
}

TEST_F(BarsTest, MissingLogoGivesTheBuiltInOneAndOneTrace) {
  const std::string folder = Dir("program");
  testing_support::TraceCapture trace;
  CWindowBar bar(Services(), &m_frame);
  // Drops the traces of building the bar, so the count below covers this LoadLogo call alone.
  trace.Clear();
  bar.LoadLogo(folder);
  int lines = 0;
  for (const std::string& line : trace.Lines()) lines += line.find("Logo1:") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(trace.Contains("Logo1: " + folder + "Logo1.ico not found!"));
  EXPECT_TRUE(trace.Contains("Logo2: " + folder + "Logo2.ico not found!"));
  CWinXPButton* logo = bar.GetButton(CWindowBar::IDC_LOGO);
  EXPECT_FALSE(logo->IdleIcon().isNull());

  // With both files the program's own logo: Logo1 at rest, Logo2 under the mouse.
  QImage idle(128, 32, QImage::Format_ARGB32);
  // Plain colours, so that one pixel at the centre tells which of the two files is shown.
  idle.fill(Qt::red);
  QImage hover(128, 32, QImage::Format_ARGB32);
  hover.fill(Qt::green);
  ASSERT_TRUE(idle.save(QString::fromStdString(folder + "Logo1.ico"), "ICO"));
  ASSERT_TRUE(hover.save(QString::fromStdString(folder + "Logo2.ico"), "ICO"));
  trace.Clear();
  bar.LoadLogo(folder);
  EXPECT_FALSE(trace.Contains("not found"));
  logo->show();
  EXPECT_EQ(logo->grab().toImage().pixelColor(logo->rect().center()), QColor(Qt::red));
  // A move with no button held is what puts the logo into its hover state.
  Mouse(logo, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(logo->grab().toImage().pixelColor(logo->rect().center()), QColor(Qt::green));
}

// A button with two states and the numbers of the pictures it shows at rest when off and when on.
struct StateCase {
  UINT id;
  UINT offIdle;
  UINT onIdle;
};

// The pictures at rest by state: what the frame's state changes show.
TEST_F(BarsTest, ButtonStatesShowTheirPictures) {
  CLeftBar left(Services(), &m_frame);
  CWindowBar window(Services(), &m_frame);
  const StateCase cases[] = {{2040, 303, 302}, {2034, 347, 346}, {2007, 464, 463},
                             {2012, 283, 624}, {2017, 625, 399}, {2002, 622, 242},
                             {2106, 273, 342}, {2112, 244, 627}, {2117, 413, 632},
                             {2103, 207, 629}};
  const QSize size(32, 32);
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.id);
    CColorBar& bar = c.id < 2100 ? static_cast<CColorBar&>(left) : window;
    // On comes first and off second, so the button has to change its picture and then change it
    // back.
    for (bool on : {true, false}) {
      ASSERT_TRUE(bar.SetButtonState(c.id, on ? TRUE : FALSE));
      // QIcon has no comparison of its own, so both icons are drawn at the same size and their
      // pixels compared.
      const QImage shown = bar.GetButton(c.id)->IdleIcon().pixmap(size).toImage();
      EXPECT_EQ(shown, LoadPicture(on ? c.onIdle : c.offIdle).pixmap(size).toImage()) << on;
    }
  }
  // FALSE is the answer both for a button without states and for an id the bar does not have.
  EXPECT_FALSE(left.SetButtonState(CLeftBar::IDC_SEARCH, TRUE)) << "a button without states";
  EXPECT_FALSE(window.SetButtonState(4711, TRUE));
}

// Every picture the bars show, by button and state, on the bar's colour: to be looked at.
TEST_F(BarsTest, EveryBarPictureIsShipped) {
  CLeftBar left(Services(), &m_frame);
  CWindowBar window(Services(), &m_frame);
  std::vector<QIcon> pictures;
  for (CColorBar* bar : {static_cast<CColorBar*>(&left), static_cast<CColorBar*>(&window)})
    for (UINT id = 2001; id <= 2127; ++id) {
      CWinXPButton* button = bar->GetButton(id);
      if (!button) continue;
      SCOPED_TRACE(id);
      EXPECT_FALSE(button->HoverIcon().isNull());
      bool hasStates = false;
      for (BOOL on : {TRUE, FALSE}) {
        // A refusal at the first try marks a button without states, which is handled after the
        // loop.
        if (!bar->SetButtonState(id, on)) break;
        hasStates = true;
        EXPECT_FALSE(button->IdleIcon().isNull());
        pictures.push_back(button->IdleIcon());
        pictures.push_back(button->HoverIcon());
      }
      if (!hasStates) {
        // Such a button may have no picture at rest; its hover picture then fills both cells, so
        // it still takes two places on the sheet.
        pictures.push_back(button->IdleIcon().isNull() ? button->HoverIcon() : button->IdleIcon());
        pictures.push_back(button->HoverIcon());
      }
    }
  const int columns = 16;
  // The number of rows is rounded up: 17 pictures give (17 + 15) / 16 = 2 rows, 80 pixels high.
  // Each 40-pixel cell holds a 32-pixel picture with a margin of 4.
  QImage sheet(columns * 40, int(pictures.size() + columns - 1) / columns * 40,
               QImage::Format_ARGB32);
  sheet.fill(ColorFromRef(0x581C0E));
  QPainter painter(&sheet);
  for (size_t i = 0; i < pictures.size(); ++i)
    pictures[i].paint(&painter, QRect(int(i % columns) * 40 + 4, int(i / columns) * 40 + 4, 32, 32));
  // The painter has to let go of the image before the image is used.
  painter.end();
  CheckScreenshot(sheet, sheet.size(), "bar-pictures");
}

TEST_F(BarsTest, Screenshots) {
  CLeftBar left(Services(), &m_frame);
  left.show();
  left.resize(left.sizeHint());
  QApplication::processEvents();
  Mouse(left.GetButton(CLeftBar::IDC_SETTINGS), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  // The first button gets no leave event, so the picture shows how the bar treats it once the next
  // one is hovered.
  Mouse(left.GetButton(CLeftBar::IDC_TREE), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  CheckScreenshot(left.grab().toImage(), left.size(), "left-bar");

  CWindowBar window(Services(), &m_frame);
  window.show();
  // At this width no PIP or window button is hidden, as the narrow window test checks.
  window.resize(1100, window.sizeHint().height());
  QApplication::processEvents();
  Mouse(window.GetButton(CWindowBar::IDC_PLAY), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  CheckScreenshot(window.grab().toImage(), window.size(), "window-bar");
}

}  // namespace
}  // namespace app_test
