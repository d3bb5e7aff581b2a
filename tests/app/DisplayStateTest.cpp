// The OSD and state display without a main window: real button bars in a stand-in host that
// keeps what the display posts to the GUI thread until the test runs it. The buttons by the
// graph states, the CAM button's blink through the GUI queue, the OSD commands outside full
// screen, and the delayed tree OSD against a tuning that holds the OSD lock.
#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/FrameDisplay.h"
#include "app/LeftBar.h"
#include "app/WindowBar.h"
#include "platform/threads/TickClock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/TraceCapture.h"
#include "ui/WinXPButton.h"

namespace {

using testing_support::TraceCapture;

std::atomic<uint32_t> g_tick{5000};
uint32_t TestTick() { return g_tick.load(); }

class StandInHost final : public IDisplayHost, public IGuiQueue, public ISeekSteps {
 public:
  explicit StandInHost(IMainFrame* frame)
      : m_windowBar(glbSettings->ProgramServices(), frame),
        m_leftBar(glbSettings->ProgramServices(), frame) {
    // Shown, as in the window: the CAM blink looks at whether its button is visible.
    m_windowBar.show();
    m_leftBar.show();
  }
  BOOL PostToGui(std::function<void()> work) override {
    m_posted.Post(std::move(work));
    return TRUE;
  }
  void OnGui(std::function<void()> work) override { PostToGui(std::move(work)); }
  CWindowBar* WindowBar() { return &m_windowBar; }
  CLeftBar* LeftBar() { return &m_leftBar; }
  QWidget* InfoWindow() override { return &m_info; }
  QWidget* TeletextWindow() override { return nullptr; }
  void ShowInfoPane(BOOL show) override { m_panes.push_back(show ? "info on" : "info off"); }
  void ShowTreePane(BOOL show) override { m_panes.push_back(show ? "tree on" : "tree off"); }
  void ResetSeekTriggers() override { ++m_seekResets; }

  // Runs what waits for the GUI thread; how much there was.
  size_t RunPosted() { return m_posted.Run(); }
  bool CamShown() { return !m_leftBar.GetButton(CLeftBar::IDC_CAM)->isHidden(); }
  // The window bar's buttons of the graph states that are not hidden.
  std::set<UINT> Shown() {
    std::set<UINT> shown;
    for (UINT id : {2102u, 2115u, 2103u, 2104u, 2105u, 2114u, 2113u, 2121u, 2125u})
      if (!m_windowBar.GetButton(id)->isHidden()) shown.insert(id);
    return shown;
  }

  std::vector<std::string> m_panes;
  int m_seekResets = 0;

 private:
  CWindowBar m_windowBar;
  CLeftBar m_leftBar;
  QWidget m_info;
  app_test::PostedWork m_posted;
};

class DisplayStateTest : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::SetTickSource(&TestTick);
    glbSettings->TimeOSD = 1;  // 3 s
    m_pHost = std::make_unique<StandInHost>(&m_frame);
    m_pDisplay = std::make_unique<CFrameDisplay>(*m_pHost, *m_pHost, *m_pHost,
                                                 glbSettings->ProgramServices());
    m_pDisplay->SetBars(m_pHost->WindowBar(), m_pHost->LeftBar());
  }
  void TearDown() override {
    m_pDisplay.reset();
    m_pHost.reset();
    platform::SetTickSource(nullptr);
    AppTest::TearDown();
  }
  std::unique_ptr<StandInHost> m_pHost;
  std::unique_ptr<CFrameDisplay> m_pDisplay;
};

TEST_F(DisplayStateTest, EachGraphStateShowsItsButtonsAndRestartsTheSeekSteps) {
  struct Step {
    int state, type, role;
    std::set<UINT> shown;
  };
  const Step steps[] = {
      {GRAPH_STATE_RUNNING, GRAPH_DIGITAL, 0, {2121, 2102, 2104}},
      {GRAPH_STATE_START_RECORD, GRAPH_DIGITAL, 0, {2121, 2102}},
      {GRAPH_STATE_STOP_RECORD, GRAPH_DIGITAL, 0, {2121, 2102, 2103, 2104}},
      {GRAPH_STATE_RUNNING, GRAPH_PLAY, TIMESHIFT_PLAYING, {2121, 2103, 2105, 2104, 2114, 2113}},
      {GRAPH_STATE_STOPPED, GRAPH_PLAY, 0, {2103, 2105}},
      {GRAPH_STATE_INIT, GRAPH_DIGITAL, 0, {}},
  };
  int reports = 0;
  for (const Step& step : steps) {
    m_pDisplay->OnGraphStatus({step.state, step.type, step.role});
    ++reports;
    EXPECT_EQ(m_pHost->Shown(), step.shown) << step.state << " " << step.type << " " << step.role;
    EXPECT_EQ(m_pHost->m_seekResets, reports);
  }
  TraceCapture trace;
  m_pDisplay->OnGraphStatus({9, GRAPH_PLAY, 0});
  EXPECT_TRUE(trace.Contains("Unknown PlayState! "));
}

TEST_F(DisplayStateTest, ABusyCamBlinksThroughTheGuiQueueUntilItIsNotBusy) {
  m_pDisplay->SetCamState(0);
  EXPECT_FALSE(m_pHost->CamShown());
  m_pDisplay->SetCamState(4);
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_CI_BUSY, 0));
  m_pDisplay->SetCamState(3);
  EXPECT_TRUE(m_pHost->CamShown());
  g_tick += 1000;
  m_pDisplay->OnTEv_CamBlink();
  EXPECT_EQ(m_pHost->RunPosted(), 0u) << "not before 1100 ms";
  g_tick += 100;
  m_pDisplay->OnTEv_CamBlink();
  EXPECT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_FALSE(m_pHost->CamShown());
  g_tick += 1100;
  m_pDisplay->OnTEv_CamBlink();
  EXPECT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_TRUE(m_pHost->CamShown());
  // A blink the worker posted before the CAM became free does not hide the button after it.
  g_tick += 1100;
  m_pDisplay->OnTEv_CamBlink();
  m_pDisplay->SetCamState(5);
  EXPECT_FALSE(glbSettings->IsStateFlag(STATE_CI_BUSY, 0));
  EXPECT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_TRUE(m_pHost->CamShown());
  g_tick += 1100;
  m_pDisplay->OnTEv_CamBlink();
  EXPECT_EQ(m_pHost->RunPosted(), 0u) << "no blinking after 5";
}

TEST_F(DisplayStateTest, OutsideFullScreenTheOsdCommandsSwitchThePanesAndShowNoOsd) {
  glbSettings->InfoMain = 1;
  glbSettings->TreeMain = 0;
  m_pDisplay->CmdInfoOnOff();
  m_pDisplay->CmdTreeOnOff();
  EXPECT_EQ(m_pHost->m_panes, std::vector<std::string>({"info off", "tree on"}));
  m_pDisplay->OnOsdInfo(1);
  EXPECT_EQ(m_pDisplay->GetOsdWndId(), 0) << "no current graph in full screen";
  EXPECT_EQ(m_pDisplay->GetLastOsdWnd(), nullptr);
}

TEST_F(DisplayStateTest, TheDelayedTreeOsdWaitsForItsDelayAndGivesWayToATuning) {
  // Due after 100 ms: the worker's step posts it to the GUI thread.
  m_pDisplay->OnOsdDelayed(1);
  g_tick += 99;
  m_pDisplay->OnTEv_Osd();
  EXPECT_EQ(m_pHost->RunPosted(), 0u);
  g_tick += 1;
  m_pDisplay->OnTEv_Osd();
  EXPECT_EQ(m_pHost->RunPosted(), 1u);

  // Due while a tuning runs: left out.
  m_pDisplay->OnOsdDelayed(1);
  m_pDisplay->HoldForTuning();
  EXPECT_TRUE(m_pDisplay->IsTuningInProgress());
  {
    TraceCapture trace(2);
    g_tick += 100;
    m_pDisplay->OnTEv_Osd();
    EXPECT_TRUE(trace.Contains("_OSD_ Ignore SelTreeItem!"));
  }
  EXPECT_EQ(m_pHost->RunPosted(), 0u);

  // Armed during the tuning, with the worker's step waiting for the OSD lock the tuning holds:
  // the tuning's end drops it, so the step that goes on then finds nothing due.
  m_pDisplay->OnOsdDelayed(1);
  g_tick += 100;
  TraceCapture trace(2);
  std::thread worker([this] { m_pDisplay->OnTEv_Osd(); });
  m_pDisplay->ReleaseAfterTuning();
  worker.join();
  EXPECT_FALSE(m_pDisplay->IsTuningInProgress());
  EXPECT_FALSE(trace.Contains("_OSD_ Ignore SelTreeItem!"));
  EXPECT_EQ(m_pHost->RunPosted(), 0u);
}

}  // namespace
