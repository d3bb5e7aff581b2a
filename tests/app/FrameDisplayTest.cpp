// The main window's display states: the separate video window (111) and the video-only window
// (104) and back with the rectangles each stores, on-top, full screen with the OSD of the info
// view and the channel tree (shown, repeated, hidden, delayed, timed out), the buttons of the
// graph states, the CAM button, the record blink, the info view fed from a tuned demo service,
// and pictures of the window in each mode.
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QSystemTrayIcon>

#include <atomic>
#include <set>
#include <thread>

#include "app/InfoView.h"
#include "app/SplitterFrame.h"
#include "app/LeftBar.h"
#include "app/TelvanaView.h"
#include "app/WindowBar.h"
#include "foundation/LangMaster.h"
#include "platform/threads/TickClock.h"
#include "resources/pictures/Pictures.h"
#include "seams/CommandCodes.h"
#include "ui/WinXPButton.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/teletext/TeletextRecords.h"
#include "teletext/DVBVideoTextDlg.h"

namespace shell_test {
namespace {

using testing_support::TraceCapture;

// Drives a real main frame with a demo graph through commands and status reports, then compares
// window geometry, button pictures, stored rectangles and OSD state with fixed values. DisplayTest
// prepares settings, clock and graph factory before it makes the frame, and OsdTest goes on from
// there into full screen. Time moves only when a test adds to g_tick; the test then calls the
// blink or OSD step itself, and processEvents runs what that step posted to the GUI thread. The
// last test uses the plain ShellTest fixture and checks page delivery from another thread.
std::atomic<uint32_t> g_tick{5000};
// No test sets the tick back, so a later test in the same run starts at whatever value the earlier
// ones left. Tests therefore add to g_tick and count on differences, not on absolute values.
uint32_t TestTick() { return g_tick.load(); }

// The right and bottom edges of a WindowRect lie just outside the window, so the size is a plain
// difference: {60, 50, 700, 410} becomes 640 x 360 at (60, 50).
QRect ToQRect(const WindowRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
bool SameRect(const WindowRect& a, const WindowRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The demo graph that shows its service in the main window as the live graphs do.
class InfoGraph : public SlotGraph {
 public:
  using SlotGraph::SlotGraph;
  // Does nothing without a frame or when this graph is not the main one. The reset has to come
  // before SetInfoChannel, because ResetInfo can clear the channel name and would wipe the one
  // just set.
  void UpdateInfo() override {
    IMainFrame* frame = glbSettings->ProgramServices().m_pMainFrame.load();
    if (!frame || !IsMainGraph()) return;
    frame->ResetInfo();
    frame->SetInfoChannel(m_ChannelInfo);
    frame->SetInfoStreamFormat(2, 1);
  }
};

// Common ground for the window and button tests: known rectangles, the test's clock, and a factory
// that turns each graph request into an InfoGraph on the same MPEG-2 demo service.
class DisplayTest : public ShellTest {
 protected:
  // The settings have to be in place before MakeFrame, as the tests expect the frame to use these
  // rectangles. The four rectangles differ in their corners, so a mode that reads or writes the
  // wrong one shows up in the comparisons.
  void SetUp() override {
    ShellTest::SetUp();
    AddReceiver(1);
    glbSettings->MainRect = {20, 20, 1020, 740};
    // The right edge, 0, lies left of the left edge, 30, so this rectangle holds no usable width.
    // The separate-window test expects the frame to find its own width and write the resulting
    // right edge back.
    glbSettings->XtraRect = {30, 40, 0, 520};
    glbSettings->DockRect = {100, 90, 740, 450};
    glbSettings->OnlyRect = {60, 50, 700, 410};
    glbSettings->m_nAspectX = 16;
    glbSettings->m_nAspectY = 9;
    glbSettings->WndMainOnTop = 0;
    glbSettings->WndOnlyOnTop = 0;
    // The interval records of the frame run on the test's clock from their start.
    platform::SetTickSource(&TestTick);
    // Has to be set before StartDemo creates the first graph. The lambda keeps a pointer to the
    // fixture and also records each request in m_requests.
    m_slots->SetGraphFactory([this](const GraphRequest& request) {
      m_requests.push_back(request);
      return std::make_unique<InfoGraph>(graph_test::kMpeg2Service, m_registry, request.type);
    });
    MakeFrame();
    m_main->show();
    QApplication::processEvents();
  }
  // The base class takes its part down first, so whatever still asks for the time during that step
  // gets the test's clock. Only then is the tick source taken away.
  void TearDown() override {
    ShellTest::TearDown();
    platform::SetTickSource(nullptr);
  }
  // Uses left plus width because QRect::right() is one less than the outer edge that WindowRect
  // stores. A window at 100 with width 640 gives 740 here, where right() would give 739.
  static WindowRect Rect(const QWidget* window) {
    const QRect r = window->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  // Returns once more than 10 frames have come through, so the tests that follow work on a running
  // picture and not on a graph that is still starting.
  void StartDemo() {
    ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
    ASSERT_TRUE(graph_test::WaitUntil([&] { return Demo(1)->Frames() > 10; }));
  }
  CVideoWnd* Video() { return m_main->VideoWnd(0); }
  QSystemTrayIcon* Tray() { return m_main->findChild<QSystemTrayIcon*>(); }
  QWidget* TreeWidget() { return m_main->GetBDATreeView()->GetWidget(); }
  QWidget* InfoWidget() { return m_main->GetBDAInfoView()->GetWidget(); }
  // The buttons of the window bar that are not hidden, among the ones the graph states set.
  std::set<UINT> Shown() {
    // Each id that may change is looked at, so comparing the whole set also proves that the others
    // are hidden. 2125 is in no expected set of these tests and must therefore stay hidden
    // throughout. isHidden is used because it reports the button's own state even when a parent
    // window is not visible.
    std::set<UINT> shown;
    for (UINT id : {2102u, 2115u, 2103u, 2104u, 2105u, 2114u, 2113u, 2121u, 2125u})
      if (!m_main->WindowBar()->GetButton(id)->isHidden()) shown.insert(id);
    return shown;
  }
  // Both icons are drawn at 32 x 32 and compared pixel by pixel, so the test does not depend on
  // how a button keeps its picture. Two picture numbers with the same image could not be told
  // apart here.
  static bool Shows(CColorBar* bar, UINT id, UINT picture) {
    const QSize size(32, 32);
    return bar->GetButton(id)->IdleIcon().pixmap(size).toImage() ==
           LoadPicture(picture).pixmap(size).toImage();
  }
};

// Goes from docked to separate and back, with a move of both windows in between. The point is
// which stored rectangle each move changes: the video window writes Dock, the shrunken frame
// writes Xtra, and Main and Only stay as they were.
TEST_F(DisplayTest, SeparateWindowAndBackKeepTheirRectangles) {
  StartDemo();
  m_main->CmdDockOnOff();
  QApplication::processEvents();
  EXPECT_EQ(m_main->GetVideoWndMode(), 1);
  EXPECT_FALSE(m_main->IsDockSlotDocked(0));
  ASSERT_TRUE(Video()->isWindow());
  EXPECT_EQ(Video()->GetMode(), CVideoWnd::MODE_SEPARATE);
  // The Dock rectangle, its height fitted to 16:9.
  EXPECT_EQ(Video()->geometry(), QRect(100, 90, 640, 359));
  EXPECT_TRUE(Tray()->isVisible());
  EXPECT_FALSE(Shows(m_main->LeftBar(), CLeftBar::IDC_DOCK, 242));
  // The frame shrinks to the controls, at the Xtra place.
  EXPECT_EQ(m_main->geometry().topLeft(), QPoint(30, 40));
  // QRect::right() is the last column inside the window, so one is added to reach the outer edge
  // that XtraRect stores.
  EXPECT_EQ(m_main->geometry().right() + 1, glbSettings->XtraRect.right);
  EXPECT_LT(m_main->width(), 100);
  EXPECT_FALSE(m_main->OuterSplitter()->isVisible()) << "no views without a docked window";
  QApplication::processEvents();
  testing_support::SaveScreenshot(*Video(), "telvana_separate_video", {640, 359});
  testing_support::SaveScreenshot(*m_main, "telvana_separate_controls", {30, 300});

  // Moves of the separate window are its Dock rectangle; the frame's, the Xtra rectangle.
  const WindowRect only = glbSettings->OnlyRect;
  // Only the positions change here. The events have to be processed before the settings are
  // compared, as the stored rectangles follow the windows' move events.
  Video()->move(150, 120);
  m_main->move(35, 45);
  QApplication::processEvents();
  const WindowRect moved = Rect(Video()), controls = Rect(m_main.get());
  EXPECT_EQ(moved.left - glbSettings->DockRect.left, 0);
  EXPECT_TRUE(SameRect(glbSettings->DockRect, moved));
  EXPECT_TRUE(SameRect(glbSettings->OnlyRect, only));
  EXPECT_TRUE(SameRect(glbSettings->XtraRect, controls));
  // Main must survive the moves of the shrunken frame, since docking again takes the frame's place
  // and its 1000 x 720 size from it.
  EXPECT_TRUE(SameRect(glbSettings->MainRect, {20, 20, 1020, 740}));

  m_main->CmdDockOnOff();
  QApplication::processEvents();
  EXPECT_EQ(m_main->GetVideoWndMode(), 0);
  EXPECT_TRUE(m_main->IsDockSlotDocked(0));
  EXPECT_FALSE(Video()->isWindow());
  // The view comes back as an interface pointer, so dynamic_cast finds its widget side before it
  // is compared with the video window's parent.
  EXPECT_EQ(Video()->parentWidget(), dynamic_cast<QWidget*>(m_main->GetTelvanaView()));
  EXPECT_EQ(m_main->geometry(), QRect(20, 20, 1000, 720));
  EXPECT_FALSE(Tray()->isVisible());
  EXPECT_TRUE(Shows(m_main->LeftBar(), CLeftBar::IDC_DOCK, 242));
  EXPECT_TRUE(SameRect(glbSettings->DockRect, moved)) << "kept for next time";
  // Only the corner of the Xtra rectangle is compared after docking, not its right and bottom
  // edges.
  EXPECT_EQ(glbSettings->XtraRect.left, controls.left);
  EXPECT_EQ(glbSettings->XtraRect.top, controls.top);
  EXPECT_TRUE(m_main->OuterSplitter()->isVisible());
  EXPECT_TRUE(InfoWidget()->isVisible());
}

// The frame is hidden in mode 2 and the video window stands alone at the Only rectangle. A move
// has to write that rectangle and leave Dock alone, although both belong to the same video widget.
TEST_F(DisplayTest, VideoOnlyWindowAndBack) {
  StartDemo();
  m_main->CmdWndOnlyOnOff();
  QApplication::processEvents();
  EXPECT_EQ(m_main->GetVideoWndMode(), 2);
  EXPECT_FALSE(m_main->isVisible());
  ASSERT_TRUE(Video()->isWindow());
  EXPECT_TRUE(Video()->isVisible());
  EXPECT_EQ(Video()->geometry(), ToQRect(glbSettings->OnlyRect));
  testing_support::SaveScreenshot(*Video(), "telvana_video_only", {640, 360});
  const WindowRect dock = glbSettings->DockRect;
  Video()->move(70, 80);
  QApplication::processEvents();
  const WindowRect moved = Rect(Video());
  // 700 - 60 = 640: the move must not change the width.
  EXPECT_EQ(moved.right - moved.left, 640);
  EXPECT_TRUE(SameRect(glbSettings->OnlyRect, moved));
  EXPECT_TRUE(SameRect(glbSettings->DockRect, dock)) << "the video-only window is not the Dock";

  m_main->CmdWndOnlyOnOff();
  QApplication::processEvents();
  EXPECT_EQ(m_main->GetVideoWndMode(), 0);
  EXPECT_TRUE(m_main->isVisible());
  EXPECT_TRUE(m_main->IsDockSlotDocked(0));
  EXPECT_FALSE(Video()->isWindow());
  EXPECT_EQ(Video()->GetMode(), CVideoWnd::MODE_DOCKED);
  EXPECT_TRUE(SameRect(glbSettings->OnlyRect, moved));
  testing_support::SaveScreenshot(*m_main, "telvana_docked_again", {1000, 720});
}

// From mode 1 the video-only command leads to mode 0 and not to mode 2. The two on-top settings
// differ on purpose: WndMainOnTop is 1, yet the frame loses the on-top flag while the video is
// separate and gets it back when docked.
TEST_F(DisplayTest, VideoOnlyCommandDocksTheSeparateWindowLikeTheDockCommand) {
  glbSettings->WndMainOnTop = 1;
  glbSettings->WndOnlyOnTop = 0;
  m_main->CmdDockOnOff();
  ASSERT_EQ(m_main->GetVideoWndMode(), 1);
  EXPECT_TRUE(Tray()->isVisible());
  EXPECT_FALSE(m_main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  m_main->CmdWndOnlyOnOff();
  QApplication::processEvents();
  EXPECT_EQ(m_main->GetVideoWndMode(), 0);
  EXPECT_TRUE(m_main->IsDockSlotDocked(0));
  EXPECT_EQ(m_main->geometry(), QRect(20, 20, 1000, 720)) << "the Main place, not the Xtra one";
  EXPECT_FALSE(Tray()->isVisible());
  EXPECT_TRUE(m_main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(m_main->isVisible());
}

// Qt hides a window when its flags are changed through setWindowFlags, so visibility is checked
// after each switch. The last lines show that the on-top setting of the video-only window changes
// without touching the one of the main window.
TEST_F(DisplayTest, OnTopKeepsTheWindowShown) {
  m_main->CmdMainOnTopOn();
  EXPECT_EQ(glbSettings->WndMainOnTop, 1);
  EXPECT_TRUE(m_main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(m_main->isVisible());
  EXPECT_TRUE(Shows(m_main->WindowBar(), CWindowBar::IDC_ONTOP, 626));
  m_main->CmdMainOnTopOff();
  EXPECT_EQ(glbSettings->WndMainOnTop, 0);
  EXPECT_FALSE(m_main->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(m_main->isVisible());
  m_main->CmdOnlyOnTopOn();
  EXPECT_EQ(glbSettings->WndOnlyOnTop, 1);
  EXPECT_EQ(glbSettings->WndMainOnTop, 0);
}

// The frameless window's own buttons stand in for the window manager's.
TEST_F(DisplayTest, TheWindowBarMaximisesRestoresAndMinimisesTheWindow) {
  CWindowBar* bar = m_main->WindowBar();
  Click(bar->GetButton(CWindowBar::IDC_MAXIMIZE));
  EXPECT_TRUE(m_main->isMaximized());
  EXPECT_TRUE(m_main->IsMaximizedFlag());
  EXPECT_TRUE(Shows(bar, CWindowBar::IDC_MAXIMIZE, 627)) << "the restore picture";
  QApplication::processEvents();
  testing_support::SaveScreenshot(*bar, "window-bar-maximised", {400, 30});
  m_main->CmdMainOnTopOn();
  Click(bar->GetButton(CWindowBar::IDC_MAXIMIZE));
  EXPECT_FALSE(m_main->isMaximized()) << "restored";
  EXPECT_TRUE(Shows(bar, CWindowBar::IDC_MAXIMIZE, 244));
  EXPECT_TRUE(Shows(bar, CWindowBar::IDC_ONTOP, 250)) << "reset to its picture at rest";
  // The flag is still set after the restore, so it does not tell whether the window is maximised
  // at the moment; isMaximized() does.
  EXPECT_TRUE(m_main->IsMaximizedFlag()) << "the flag keeps its value";
  Click(bar->GetButton(CWindowBar::IDC_MINIMIZE));
  EXPECT_TRUE(m_main->isMinimized());
}

// The frame sized anew while the picture covers the screen (its own size for full screen, or
// the window manager's answer to it, arriving late): from the docked window and from the
// separate one, the picture keeps the whole screen, and goes back where it came from.
TEST_F(DisplayTest, FullScreenKeepsTheScreenWhileTheFrameIsSizedAnew) {
  StartDemo();
  // The docked pass runs first and ends in mode 0, which the second pass needs: there CmdDockOnOff
  // has to lead from docked to separate.
  for (const bool separate : {false, true}) {
    SCOPED_TRACE(separate ? "from the separate window" : "from the docked window");
    if (separate) m_main->CmdDockOnOff();
    QApplication::processEvents();
    // Taken before full screen begins, so the expected geometry does not come from the state under
    // test.
    const QRect screen = Video()->screen()->geometry();
    m_main->CmdFullOnOff();
    QApplication::processEvents();
    ASSERT_TRUE(Demo(1)->IsFullScreen());
    for (const QSize size : {QSize(900, 600), QSize(700, 500)}) {
      m_main->resize(size);
      QApplication::processEvents();
      EXPECT_TRUE(Video()->isWindow());
      EXPECT_TRUE(Video()->isFullScreen());
      EXPECT_EQ(Video()->geometry(), screen);
    }
    m_main->CmdFullOnOff();
    QApplication::processEvents();
    EXPECT_FALSE(Demo(1)->IsFullScreen());
    EXPECT_EQ(Video()->isWindow(), separate);
    EXPECT_EQ(m_main->GetVideoWndMode(), separate ? 1 : 0);
  }
}

// The window system sizes the docked window on its own (a window manager's late answer to the
// window's time as a full-screen window): the window goes back to the view's place.
TEST_F(DisplayTest, DockedWindowTakesTheViewsPlaceAgainAfterTheWindowSystemSizedIt) {
  StartDemo();
  QApplication::processEvents();
  ASSERT_FALSE(Video()->isWindow());
  const QRect place = Video()->geometry();
  (void)Video()->winId();  // a native window, as with a window sink
  // windowHandle() is null for a child widget without a native window, so winId() has to be called
  // before this line.
  QWindow* native = Video()->windowHandle();
  ASSERT_NE(native, nullptr);
  native->setGeometry(QRect(QPoint(0, 0), Video()->screen()->geometry().size()));
  // The correction arrives through events, so each round of the wait has to process them; a wait
  // without that would never see the window go back.
  ASSERT_TRUE(graph_test::WaitUntil([&] {
    QApplication::processEvents();
    return Video()->geometry() == place;
  })) << Video()->width() << "x" << Video()->height();
}

// Outside full screen each command flips its setting and shows or hides the pane itself. No OSD
// may come up, so the OSD window id stays 0.
TEST_F(DisplayTest, PanesOutsideFullScreenFollowTheirSettings) {
  glbSettings->InfoMain = 1;
  m_main->Display().CmdInfoOnOff();
  EXPECT_EQ(glbSettings->InfoMain, 0);
  EXPECT_FALSE(InfoWidget()->isVisible());
  EXPECT_TRUE(Shows(m_main->LeftBar(), CLeftBar::IDC_INFO, 620));
  m_main->Display().CmdInfoOnOff();
  EXPECT_EQ(glbSettings->InfoMain, 1);
  EXPECT_TRUE(InfoWidget()->isVisible());
  m_main->Display().CmdTreeOnOff();
  EXPECT_EQ(glbSettings->TreeMain, 0);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0);
}

class OsdTest : public DisplayTest {
 protected:
  // The order matters: the OSD time is set before StartDemo because the graph builds its OSD chain
  // with it, and full screen comes last because the OSD commands act on the panes outside it.
  void SetUp() override {
    DisplayTest::SetUp();
    glbSettings->TimeOSD = 1;  // 3 s; the demo graph builds its OSD chain with it
    glbSettings->AlphaOSD = 100;
    StartDemo();
    ASSERT_TRUE(Demo(1)->HasOSD());
    // The tree the OSD shows is the frame's own.
    glbSettings->ProgramServices().m_pTreeView = m_main->GetBDATreeView();
    m_main->CmdFullOnOff();
    ASSERT_TRUE(Demo(1)->IsFullScreen());
  }
  // The worker's OSD step after the milliseconds, and what it posted.
  void OsdStepAfter(uint32_t ms) {
    // The clock moves first, then the step decides what is due, and processEvents carries out what
    // it posted. Without the last call a due tree OSD would not be shown yet when the test looks.
    g_tick += ms;
    m_main->Display().OnTEv_Osd();
    QApplication::processEvents();
  }
};

// Hiding has to clear the last OSD window as well. Otherwise the third command would look like a
// repeat of the first and show nothing.
TEST_F(OsdTest, InfoOnOffOnIsShownAgainAndARepeatIsRedundant) {
  m_main->Display().CmdInfoOnOff();
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 1);
  EXPECT_TRUE(Demo(1)->IsOSDShown());
  EXPECT_EQ(m_main->Display().GetLastOsdWnd(), InfoWidget());
  m_main->Display().CmdInfoOnOff();
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0);
  EXPECT_FALSE(Demo(1)->IsOSDShown());
  EXPECT_EQ(m_main->Display().GetLastOsdWnd(), nullptr);
  TraceCapture trace(2);
  m_main->Display().CmdInfoOnOff();
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 1);
  EXPECT_TRUE(Demo(1)->IsOSDShown()) << "shown again, not taken for a repeat";
  // One trace covers both calls, so its absence has to be checked before OnOsdInfo(1) asks for the
  // view that is already on screen.
  EXPECT_FALSE(trace.Contains("Redundance"));
  m_main->Display().OnOsdInfo(1);
  EXPECT_TRUE(trace.Contains("Redundance"));
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 1);
  // The picture with the info view over it.
  const uint64_t shown = Demo(1)->Frames();
  // Waits for 25 more frames than were counted with the OSD already on, so the saved picture shows
  // the view over the video.
  ASSERT_TRUE(graph_test::WaitUntil([&] { return Demo(1)->Frames() > shown + 25; }));
  QApplication::processEvents();
  testing_support::SaveScreenshot(*Video(), "telvana_fullscreen_info_osd", {320, 240});
}

TEST_F(OsdTest, TreeComesAfterItsDelayAndEveryOsdGoesAfterItsTime) {
  m_main->Display().CmdTreeOnOff();
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0) << "not before the delay";
  OsdStepAfter(50);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0);
  // 50 + 50 = 100 ms, the delay of the tree OSD; at 50 ms the id was still 0.
  OsdStepAfter(50);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 2);
  EXPECT_EQ(m_main->Display().GetLastOsdWnd(), TreeWidget());
  // 109 over the tree switches to the info view; 308 over it back to the tree.
  m_main->Display().CmdInfoOnOff();
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 1);
  // TimeOSD 1 stands for 3000 ms. At 2999 the info view is still there, and the one millisecond of
  // the next step hides it.
  OsdStepAfter(2999);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 1);
  OsdStepAfter(1);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0) << "hidden after the OSD time";
  EXPECT_FALSE(Demo(1)->IsOSDShown());
  // A tuning in progress keeps the tree away.
  m_main->Display().SetTuningInProgress(TRUE);
  m_main->Display().OnOsdDelayed(1);
  TraceCapture trace(2);
  // The delay has run out, but the tuning flag makes the step drop the tree and leave only a trace
  // line.
  OsdStepAfter(100);
  EXPECT_TRUE(trace.Contains("_OSD_ Ignore SelTreeItem!"));
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0);
  m_main->Display().SetTuningInProgress(FALSE);
  m_main->Display().OnOsdDelayed(1);
  m_main->Display().OnOsdDelayed(0);
  OsdStepAfter(100);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0) << "0 hides and drops the delay";
}

// The OSD time is taken away after the graph was built with one, so the commands themselves have
// to look at the setting. Neither the direct info view nor the delayed tree may appear.
TEST_F(OsdTest, NoOsdTimeShowsNothing) {
  glbSettings->TimeOSD = 0;
  m_main->Display().CmdInfoOnOff();
  m_main->Display().CmdTreeOnOff();
  OsdStepAfter(100);
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0);
  EXPECT_FALSE(Demo(1)->IsOSDShown());
  EXPECT_EQ(glbSettings->InfoMain, 1) << "the panes stay as they are in full screen";
}

// The first dock command in full screen is used up by leaving it. The video goes back to its
// docked place, mode 0, and does not become a separate window.
TEST_F(OsdTest, DockCommandInFullScreenOnlyLeavesIt) {
  m_main->Display().CmdInfoOnOff();
  m_main->CmdDockOnOff();
  EXPECT_FALSE(Demo(1)->IsFullScreen());
  EXPECT_EQ(m_main->GetVideoWndMode(), 0);
  EXPECT_TRUE(m_main->IsDockSlotDocked(0));
  EXPECT_FALSE(Demo(1)->IsOSDShown()) << "the OSD goes with full screen";
  EXPECT_EQ(m_main->Display().GetOsdWndId(), 0);
}

// One status report and the complete set of buttons that must be showing after it, not just those
// that it adds.
struct StateStep {
  int state, type, role;
  std::set<UINT> shown;
};

// The reports run one after another on the same frame, so each has to hide what the one before
// left. Paused shows 2103 and 2104, for example, and the start of a recording must remove both.
// Time-shift playing gives the play buttons plus 2121.
TEST_F(DisplayTest, GraphStatesShowTheirButtons) {
  const StateStep steps[] = {
      {GRAPH_STATE_INIT, GRAPH_DIGITAL, 0, {}},
      {GRAPH_STATE_RUNNING, GRAPH_DIGITAL, 0, {2121, 2102, 2104}},
      {GRAPH_STATE_PAUSED, GRAPH_DIGITAL, 0, {2121, 2102, 2104, 2103}},
      {GRAPH_STATE_START_RECORD, GRAPH_DIGITAL, 0, {2121, 2102}},
      {GRAPH_STATE_PAUSE_RECORD, GRAPH_DIGITAL, 0, {2121, 2102}},
      {GRAPH_STATE_STOP_RECORD, GRAPH_DIGITAL, 0, {2121, 2102, 2103, 2104}},
      {GRAPH_STATE_STOPPED, GRAPH_PLAY, 0, {2103, 2105}},
      {GRAPH_STATE_RUNNING, GRAPH_PLAY, 0, {2103, 2105, 2104, 2114, 2113}},
      {GRAPH_STATE_RUNNING, GRAPH_PLAY, TIMESHIFT_PLAYING, {2121, 2103, 2105, 2104, 2114, 2113}},
      {GRAPH_STATE_RUNNING, GRAPH_NONE, 0, {}},
  };
  for (const StateStep& step : steps) {
    m_main->OnGraphStatus({step.state, step.type, step.role});
    EXPECT_EQ(Shown(), step.shown) << step.state << " " << step.type << " " << step.role;
  }
  CWindowBar* bar = m_main->WindowBar();
  m_main->OnGraphStatus({GRAPH_STATE_RUNNING, GRAPH_PLAY, 0});
  // The picture marks the active state: running gives the play button 629, and stopped gives the
  // stop button 631 and takes 629 away again.
  EXPECT_TRUE(Shows(bar, CWindowBar::IDC_PLAY, 629));
  EXPECT_FALSE(Shows(bar, CWindowBar::IDC_STOP, 631));
  m_main->OnGraphStatus({GRAPH_STATE_STOPPED, GRAPH_PLAY, 0});
  EXPECT_TRUE(Shows(bar, CWindowBar::IDC_STOP, 631));
  EXPECT_FALSE(Shows(bar, CWindowBar::IDC_PLAY, 629));
  TraceCapture trace;
  m_main->OnGraphStatus({9, GRAPH_PLAY, 0});
  m_main->OnGraphStatus({GRAPH_STATE_RUNNING, 16, 0});
  EXPECT_TRUE(trace.Contains("Unknown PlayState! "));
  EXPECT_TRUE(trace.Contains("CMainFrame::ShowHideButtons(): Unknow Graph state!"));
}

// Buttons 2102 and 2115 take turns while 2121 and 2104 stay. The swap at 800 ms starts a new
// interval: 400 ms later nothing changes, and after another 400 ms, 800 in all, 2102 is back.
TEST_F(DisplayTest, RecordButtonBlinksWhileTheGraphRecords) {
  StartDemo();
  m_main->OnGraphStatus({GRAPH_STATE_RUNNING, GRAPH_DIGITAL, 0});
  Demo(1)->MarkRecordStarted("/tmp/blink.ts");
  g_tick += 800;
  m_main->Display().OnTEv_RecordBlink();
  QApplication::processEvents();
  EXPECT_EQ(Shown(), std::set<UINT>({2121, 2115, 2104}));
  g_tick += 400;
  m_main->Display().OnTEv_RecordBlink();
  QApplication::processEvents();
  EXPECT_EQ(Shown(), std::set<UINT>({2121, 2115, 2104})) << "not before 800 ms";
  g_tick += 400;
  m_main->Display().OnTEv_RecordBlink();
  QApplication::processEvents();
  EXPECT_EQ(Shown(), std::set<UINT>({2121, 2102, 2104}));
  Demo(1)->MarkRecordStopped();
}

struct CamStep {
  int state;
  bool shown;
  bool busy;
};

// Of the six states only 0 hides the button and only 4 sets the busy flag. State 0 comes right
// after 1, so hiding is a real change, and 5 comes right after 4, so it has to clear the flag.
TEST_F(DisplayTest, CamStatesDriveTheCamButton) {
  CLeftBar* bar = m_main->LeftBar();
  CWinXPButton* cam = bar->GetButton(CLeftBar::IDC_CAM);
  const CamStep steps[] = {{1, true, false}, {0, false, false}, {2, true, false},
                           {3, true, false}, {4, true, true},   {5, true, false}};
  for (const CamStep& step : steps) {
    m_main->SetCamState(step.state);
    EXPECT_EQ(!cam->isHidden(), step.shown) << step.state;
    EXPECT_EQ((glbSettings->m_dwStateFlags1 & STATE_CI_BUSY) != 0, step.busy) << step.state;
  }
  m_main->SetCamState(1);
  EXPECT_TRUE(Shows(bar, CLeftBar::IDC_CAM, 399)) << "module ready";
  m_main->SetCamState(2);
  EXPECT_TRUE(Shows(bar, CLeftBar::IDC_CAM, 625)) << "no module";
  // Busy: the button blinks every 1100 ms until state 5.
  m_main->SetCamState(4);
  // Tells whether the button is showing after the step. The posted blink has to be processed
  // first, or the result would lag one step behind.
  auto blinkAfter = [&](uint32_t ms) {
    g_tick += ms;
    m_main->Display().OnTEv_CamBlink();
    QApplication::processEvents();
    return !cam->isHidden();
  };
  EXPECT_TRUE(blinkAfter(1000));
  // 1000 + 100 = 1100 ms since the clock last stood still, so this is the first blink and it hides
  // the button.
  EXPECT_FALSE(blinkAfter(100));
  EXPECT_TRUE(blinkAfter(1100));
  EXPECT_FALSE(blinkAfter(1100));
  // The blink before this left the button hidden, so state 5 has to bring it back as well as stop
  // the blinking.
  m_main->SetCamState(5);
  EXPECT_TRUE(!cam->isHidden());
  EXPECT_TRUE(blinkAfter(1100)) << "no blinking after 5";
}

// Value 3 is neither on nor off and must leave the state alone. The last lines check that the
// picture of button IDC_PIP_C follows the flag passed to SetPipButtonImage, 634 for TRUE and 417
// for FALSE.
TEST_F(DisplayTest, VideoRenderStateSetsTheButton) {
  m_main->Graphs().SetVideoRenderState(VIDEO_RENDER_OFF);
  EXPECT_EQ(m_main->Graphs().GetVideoRenderState(), VIDEO_RENDER_OFF);
  EXPECT_TRUE(Shows(m_main->LeftBar(), CLeftBar::IDC_VIDEORENDER, 464));
  m_main->Graphs().SetVideoRenderState(3);
  EXPECT_EQ(m_main->Graphs().GetVideoRenderState(), VIDEO_RENDER_OFF) << "other values change nothing";
  m_main->Graphs().SetVideoRenderState(VIDEO_RENDER_ON);
  EXPECT_TRUE(Shows(m_main->LeftBar(), CLeftBar::IDC_VIDEORENDER, 463));
  m_main->Display().SetPipButtonImage(3, TRUE);
  EXPECT_TRUE(Shows(m_main->WindowBar(), CWindowBar::IDC_PIP_C, 634));
  m_main->Display().SetPipButtonImage(3, FALSE);
  EXPECT_TRUE(Shows(m_main->WindowBar(), CWindowBar::IDC_PIP_C, 417));
}

TEST_F(DisplayTest, InfoViewShowsTheTunedDemoService) {
  auto* info = dynamic_cast<CBDAInfoView*>(m_main->GetBDAInfoView());
  ASSERT_NE(info, nullptr);
  ChannelInfo channel{};
  std::snprintf(channel.szName, sizeof channel.szName, "Demo Eins");
  std::snprintf(channel.szFavorite, sizeof channel.szFavorite, "3");
  channel.nDXVA = 1;
  ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_DIGITAL, channel));
  Demo(1)->UpdateInfo();  // as the tuning ends
  EXPECT_STREQ(info->GetChannel().szName, "Demo Eins");
  EXPECT_EQ(info->GetLine(2), glbLangMaster.LocalizeString("IDS_NO_SIGNAL"))
      << "no signal until the guide is valid";
  // The guide's present and following, only while its information is valid.
  const PROGRAM_INFO events[2] = {{"Nachrichten", "Aus aller Welt", 0, 1, "20:00"},
                                  {"Wetter", "Aussichten", 1, 2, "20:15"}};
  m_main->SetInfoEpgEvents(events, 2, TRUE);
  EXPECT_EQ(info->GetLine(1), "");
  m_main->SetEpgInfoValid(TRUE);
  m_main->SetInfoEpgEvents(events, 2, TRUE);
  EXPECT_EQ(info->GetLine(1), "Nachrichten");
  EXPECT_EQ(info->GetLine(4), "Wetter");
  std::string title;
  // The title for a recording comes from the present event, not from the channel name.
  EXPECT_TRUE(info->GetRecordFileTitle(title, 32));
  EXPECT_EQ(title, "Nachrichten");
  ASSERT_TRUE(graph_test::WaitUntil([&] { return Demo(1)->Frames() > 25; }));
  QApplication::processEvents();
  testing_support::SaveScreenshot(*m_main, "telvana_docked_with_info", {1000, 720});
  m_main->ResetInfo();
  EXPECT_STREQ(info->GetChannel().szName, "") << "cleared while the guide is valid";
}

// The graph's teletext filter hands its pages to the frame on its own thread; they must reach
// the open teletext window, and none once it is closed.
TEST_F(ShellTest, TeletextPagesReachTheOpenTeletextWindowOnly) {
  AddReceiver(1);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, FALSE, 0));
  // Each page is handed over on a thread of its own, as a filter would do it. The join keeps the
  // page alive until the call is over, and the store is checked right afterwards without
  // processing events, so the page has to be there when the call returns.
  auto hand = [&](WORD number) {
    const teletext_test::Record page = teletext_test::MakeRecord(number);
    std::thread filter([&] { m_main->OnTeletextPage(page.data(), WORD(page.size())); });
    filter.join();
  };
  hand(0x100);  // no window yet: dropped
  // The left bar's teletext button opens the window; once it is open the button only beeps.
  CWinXPButton* button = m_main->LeftBar()->GetButton(CLeftBar::IDC_TELETEXT);
  button->show();
  app_test::AppTest::Click(button);
  // QPointer turns null when the dialog is deleted, which lets the end of the test ask whether the
  // window still exists.
  QPointer<CDVBVideoTextDlg> window = m_main->findChild<CDVBVideoTextDlg*>();
  ASSERT_NE(window, nullptr);
  m_beeps = 0;
  app_test::AppTest::Click(button);
  EXPECT_GE(m_beeps, 1);
  EXPECT_EQ(m_main->findChild<CDVBVideoTextDlg*>(), window) << "no second window";
  // The store's key is the page number moved up 16 bits: 0x100 becomes 0x01000000 and 0x101
  // becomes 0x01010000. The page sent before the window opened must not turn up later.
  EXPECT_FALSE(window->Store().HasPage(0x01000000));
  hand(0x100);
  EXPECT_TRUE(window->Store().HasPage(0x01000000));
  m_main->ExecCommand(CMD_TELETEXT_OFF);
  hand(0x101);  // the window goes later; nothing reaches it now
  // The window may already be gone at this point, which also means that the page did not reach it.
  // Only a window that still exists is asked.
  if (window) {
    EXPECT_FALSE(window->Store().HasPage(0x01010000));
  }
}

}  // namespace
}  // namespace shell_test
