// Scheduled jobs and the worker's periodic checks on a real main window: jobs from the command
// mailbox started, queued, ignored or dropped, the end of a job with each after-action (the job
// launcher started with its power argument), the sleep timer's entry and count-down, the driver
// status log, the lock check and keep-awake. The worker's steps are driven by the test on an
// injected tick count; power runs dry.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "driver/BdaApi.h"
#include "epg/EpgViewDlg.h"
#include "foundation/CmdLineParams.h"
#include "foundation/system/MailboxWriter.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/power/Power.h"
#include "app/AppCloseDlg.h"
#include "platform/tasks/Tasks.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "scheduler/TaskItem.h"
#include "scheduler/TaskScheduler.h"
#include "tests/app/JobsTestAccess.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/TraceCapture.h"


namespace shell_test {
namespace {

// Runs the real main window against a demo graph, a temporary task store and a clock that the
// tests move by hand. Jobs enter through Arrive() or the mailbox, and the frame's queued messages
// are handled by processEvents(). PassSeconds() and the step calls of JobsTestAccess then do the
// worker's part, and results are read from the trace, the job state, the close dialog and the
// launcher's argument file. The clock has to be moved before a step, since a step acts on what the
// tick count says is due. Settings are shared through glbSettings, so several tests put back what
// they changed.
std::atomic<uint32_t> g_tick{1000000};
// Stands in for the system tick count. The counter is atomic because the frame's own worker reads
// the time while the test moves it. It is not reset between tests: each test adds to it, so time
// differences count and absolute values do not.
uint32_t FakeTick() { return g_tick.load(); }

// Key of a service that the channel tree does not hold unless a test adds it, so a job for it is
// accepted and then ends for lack of a program.
constexpr const char* kService = "00010002000300000130";

// The demo graph with a signal lock and a receiver record the test sets.
class JobGraph : public SlotGraph {
 public:
  using SlotGraph::SlotGraph;
  // Both lock queries answer from m_locked, so a test can take the signal away with one
  // assignment.
  BOOL IsSignalLocked() override { return m_locked; }
  BOOL GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) override {
    strength = quality = 0;
    locked = m_locked;
    return m_statistics;
  }
  // Records the PIDs instead of tuning and reports success with 0. The lock is needed because a
  // test polls the list through Pids() while tuning may still be going on.
  LONG ChangePIDs(LONG, LONG, LONG video, LONG, LONG audio, LONG, LONG) override {
    std::lock_guard<std::mutex> guard(m_pidLock);
    m_pids.emplace_back(video, audio);
    return 0;
  }
  // Returns a copy made under the lock, so the caller can look at it while further PID changes are
  // added.
  std::vector<std::pair<LONG, LONG>> Pids() {
    std::lock_guard<std::mutex> guard(m_pidLock);
    return m_pids;
  }
  // Stores the bare pointer without taking ownership. A test that sets a device has to set it back
  // to null before the device or its handle goes away.
  void UseDevice(CParamDevice* device) { m_pDevice = device; }
  // Writes the key straight into the graph's channel info, as if that service had been tuned. At
  // most 254 characters and the closing zero are written.
  void SetKey(const char* key) { std::snprintf(m_ChannelInfo.szKey, 255, "%s", key); }
  BOOL m_locked = TRUE;
  BOOL m_statistics = TRUE;

 private:
  std::mutex m_pidLock;
  std::vector<std::pair<LONG, LONG>> m_pids;  // video and audio PID of each PID change
};

// Fixture that builds a frame with one receiver, family 1 and index 0, and a shell script in place
// of the job launcher. Device code 010100 in Job() names this receiver, and 010101 names index 1,
// which is not there.
class JobsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    setenv("LUMIVOX_POWER", "dry-run", 1);
    // The clock, the store options and the graph factory are set before MakeFrame(), so the frame
    // and its worker meet the test's versions from their first access on.
    platform::SetTickSource(&FakeTick);
    platform::TaskStoreOptions store;
    store.folder = Dir("tasks");
    store.unitFolder = Dir("units");
    // Without a manager and without wake-up, jobs live as files in the two test folders and the
    // machine's own timers are left alone.
    store.managerPresent = false;
    store.wakeArmable = false;
    platform::TaskStore::SetDefaultOptions(store);
    // The factory makes a JobGraph for each request, which is why tests can cast the graph of a
    // slot back to JobGraph.
    m_slots = std::make_unique<CGraphSlots>(Services(), [this](const GraphRequest& request) {
      return std::make_unique<JobGraph>(graph_test::kMpeg2Service, m_registry, request.type);
    });
    glbSettings->ProgramServices().m_pApp = m_slots.get();
    glbSettings->SaveListAllways = 1;
    AddReceiver(1);  // family 1, index 0
    // The job launcher: records its arguments.
    m_launcherArgs = Dir("program") + "launcher.args";
    const std::string launcher = Dir("program") + "kestrune";
    // The stream is a temporary, so the script is written and closed at the end of this statement,
    // before it is made executable and can be started. echo ends the arguments with a line feed,
    // so after-action 3 leaves "-E;3\n" in the file.
    std::ofstream(launcher) << "#!/bin/sh\necho \"$@\" > '" << m_launcherArgs << "'\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    MakeFrame();
    m_main->show();
  }
  void TearDown() override {
    // Recordings that a test only marked as running are marked as stopped first, so that the base
    // tear-down does not meet a graph that still counts as recording.
    for (int pip = 1; pip <= 4; ++pip)
      if (graph_test::DemoGraph* graph = Demo(pip)) graph->MarkRecordStopped();
    ShellTest::TearDown();
    // The fake clock is taken away after the base tear-down, so the time does not jump to the
    // system's tick count while the frame is being ended.
    platform::SetTickSource(nullptr);
    platform::TaskStore::SetDefaultOptions({});
    unsetenv("LUMIVOX_POWER");
  }

  // Builds a 30 second recording job. The argument to becomes m_nTO, the number of the
  // after-action that follows the job's end.
  static CCmdLineParams Job(const char* key, int to, const char* device = "010100") {
    CCmdLineParams job(device);
    job.m_strProductKey = "_BDA";
    job.m_strServiceKey = key;
    job.m_nDuration = 30;
    job.m_nTO = to;
    return job;
  }
  // A job arrives and its start message is handled.
  void Arrive(const CCmdLineParams& job) {
    // OnJobArrived() only takes the job and queues its start message; without processEvents() the
    // job would be current but not started.
    m_main->Jobs().OnJobArrived(job);
    QApplication::processEvents();
  }
  // Seconds pass: one count-down step of the worker per second.
  void PassSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      g_tick += 1000;
      JobsTestAccess::StepA(*m_main);
      QApplication::processEvents();
    }
  }
  bool Closed() const { return glbSettings->m_bClosing == 1; }
  // A TV service in the frame's tree, the one guide favourite.
  std::shared_ptr<CDigitalItem> AddGuideFavourite() {
    // The last argument 0 keeps a value that the environment already has.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    // The guide window writes its pages there.
    glbSettings->m_strEpgPath = Dir("epg");
    glbSettings->m_strHtmlPath = Dir("html");
    auto* tree = dynamic_cast<CChannelTree*>(m_main->GetBDATreeView());
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
    record.m_eServiceType = CBdaProgItem::SERVICE_TV;
    record.m_wServiceID = 0x130;
    record.m_wVideoPID = 0x101;
    record.m_wAudioPID = 0x102;
    auto service = std::make_shared<CDigitalItem>(BMP_DIGITAL_TV, record);
    service->SetName("News");
    tree->InsertHidden(tree->NewDigitalRootHidden(), service);
    // The service goes into the hidden tree, and the visible one is rebuilt from it before the
    // service's key is made the favourite.
    tree->RefreshVisibleTree(FALSE);
    glbSettings->m_arrEpgFavorites = {service->GetKey()};
    return service;
  }
  // Gives an empty text as long as the launcher has not run, which the tests use both to wait for
  // it and to show that it was not started.
  std::string LauncherArgs() const { return ReadText(m_launcherArgs); }

  std::string m_launcherArgs;
};

// The one test that takes the whole way: the job is written to the mailbox and the frame's worker
// finds it by itself. That happens on the worker's own time, so the trace is polled instead of
// being read at once.
TEST_F(JobsTest, JobWrittenToTheMailboxReachesTheFrame) {
  testing_support::TraceCapture trace;
  ASSERT_EQ(PostMailboxJob(Job(kService, 0)), MailboxWrite::Written);
  ASSERT_TRUE(graph_test::WaitUntil([&] { return trace.Contains("StartTimerRecord()"); }));
  EXPECT_TRUE(trace.Contains("CMainFrame::OnRegistryCallback() Send a msg: MsgStartTimerRecord_RT"));
}

TEST_F(JobsTest, JobForAnotherReceiverIsIgnored) {
  testing_support::TraceCapture trace;
  Arrive(Job(kService, 0, "010101"));
  EXPECT_TRUE(trace.Contains("Invalid Hardware!! Don't start RecordTimer! FOR: --> Type: 1 Idx: 1"
                             "  IS:-> Type: 1 Idx: 0)"));
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
  EXPECT_FALSE(trace.Contains("StartTimerRecord()"));
}

// The recording is marked before the job arrives. The job is then neither current nor waiting, so
// it is not made up for later, and the manual recording goes on.
TEST_F(JobsTest, JobDuringAManualRecordingIsDropped) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  Demo(1)->MarkRecordStarted(Dir("rec") + "manual.ts");
  testing_support::TraceCapture trace;
  Arrive(Job(kService, 3));
  EXPECT_TRUE(trace.Contains("Eigentlich sollte jetzt der Timer zuschlagen!"));
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
  EXPECT_TRUE(m_main->Jobs().WaitingJobs().empty());
  EXPECT_TRUE(Demo(1)->IsRecording());
}

TEST_F(JobsTest, JobWhoseServiceIsMissingEndsAtOnce) {
  testing_support::TraceCapture trace;
  Arrive(Job(kService, 0));
  EXPECT_TRUE(trace.Contains("CMainFrame::StartTimerRecord() Could't find Program"));
  EXPECT_FALSE(trace.Contains("Step 2/3"));
  // A failed start does not clear the job at once. It stays current until the next worker step
  // ends it, so the end with its after-action takes the same way as that of a job that ran.
  EXPECT_EQ(m_main->Jobs().CurrentJob().m_strServiceKey, kService);
  PassSeconds(1);
  EXPECT_TRUE(trace.Contains("No New Timer Task on Stack!"));
  // After-action 0: the program stays open and the job is forgotten.
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
  EXPECT_EQ(m_main->Jobs().CurrentJob().m_nTO, 1) << "a later sleep timer ends with its own default";
  EXPECT_FALSE(JobsTestAccess::CountDownEnabled(*m_main));
  EXPECT_FALSE(Closed());
}

// OnJobArrived() is called directly because Arrive() would handle the first start message before
// the second job came. Neither service exists, so each worker second ends one job: the first
// second starts the waiting one, the next finds nothing left.
TEST_F(JobsTest, SecondJobWaitsAndStartsAtTheEndOfTheFirst) {
  testing_support::TraceCapture trace;
  const char* second = "00010002000400000130";
  // Both arrive before the first one's start is handled: the second waits.
  m_main->Jobs().OnJobArrived(Job(kService, 0));
  m_main->Jobs().OnJobArrived(Job(second, 0));
  EXPECT_EQ(m_main->Jobs().CurrentJob().m_strServiceKey, kService);
  EXPECT_EQ(m_main->Jobs().WaitingJobs(), std::vector<std::string>{second});
  QApplication::processEvents();
  PassSeconds(1);
  EXPECT_TRUE(trace.Contains("Start a new Timer!"));
  EXPECT_EQ(m_main->Jobs().CurrentJob().m_strServiceKey, second);
  EXPECT_TRUE(m_main->Jobs().WaitingJobs().empty());
  PassSeconds(1);
  EXPECT_TRUE(trace.Contains("No New Timer Task on Stack!"));
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
}

// One row of the after-action table. Action 0 leaves the program open, 1 closes it, and 2 to 4
// also start the launcher with "-E;" and the number, unless a recording is running.
struct AfterActionCase {
  int to;
  bool recording;        // a recording runs when the after-action comes
  const char* launcher;  // the job launcher's argument, empty: not started
  bool closed;
};

TEST_F(JobsTest, AfterActionsFollowTheCloseCountDown) {
  const AfterActionCase cases[] = {
      {0, false, "", false},     {1, false, "", true},      {2, false, "-E;2", true},
      {3, false, "-E;3", true},  {4, false, "-E;4", true},  {2, true, "", false},
      {4, true, "", false},
  };
  for (const AfterActionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "TO " << c.to << " recording " << c.recording);
    // Arguments left by the row before would otherwise pass for this row's launcher start.
    std::filesystem::remove(m_launcherArgs);
    glbSettings->m_bClosing = 0;
    // A row that closed the program leaves the window hidden. The old frame is destroyed before
    // the new one is made, so that two frames do not share the settings and the mailbox.
    if (!m_main->isVisible()) {
      m_main.reset();
      MakeFrame();
      m_main->show();
    }
    testing_support::TraceCapture trace;
    Arrive(Job(kService, c.to));
    // The recording begins after the job has arrived. Had it been running before, the job would
    // have been dropped as in JobDuringAManualRecordingIsDropped and no after-action would come.
    if (c.recording) {
      ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
      Demo(1)->MarkRecordStarted(Dir("rec") + "user.ts");
    }
    PassSeconds(1);
    EXPECT_EQ(m_main->Checks().CloseDlg()->IsRunning(), c.to != 0) << "the close count-down";
    // The first step ends the job and opens the count-down, which then needs ten more. After 1 + 9
    // = 10 steps the program is still open; the eleventh closes it.
    PassSeconds(9);
    EXPECT_FALSE(Closed()) << "not before the count-down is over";
    PassSeconds(1);
    // The launcher is a process of its own and writes its file some time after the step, so rows
    // that expect it have to wait.
    if (*c.launcher) {
      ASSERT_TRUE(graph_test::WaitUntil([&] { return !LauncherArgs().empty(); }));
    }
    EXPECT_EQ(LauncherArgs(), *c.launcher ? std::string(c.launcher) + "\n" : "");
    EXPECT_EQ(Closed(), c.closed);
    EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
    if (c.recording) {
      EXPECT_TRUE(trace.Contains("refused while recording!"));
      // Without stopping the recording and freeing the graph, the next row's job would meet a
      // running recording and be dropped.
      Demo(1)->MarkRecordStopped();
      m_slots->FreePIP_Graph(1);
    }
  }
}

TEST_F(JobsTest, AScheduledJobWithinSixMinutesKeepsTheProgramOpen) {
  // Job starts are whole minutes: k minutes from the start of this minute. A job whose start
  // has passed has no next run in the store any more.
  struct Case {
    int minutes;
    bool keptOpen;
  };
  // With whole-minute starts, k = 5 lies 241 to 300 seconds ahead and k = 7 lies 361 to 420, so
  // both are clear of the 360 second limit whatever the current second is. For k = 6 the distance
  // would be 301 to 360 and could touch the limit.
  for (const Case& c : {Case{1, true}, Case{5, true}, Case{7, false}, Case{-1, false}}) {
    SCOPED_TRACE(c.minutes);
    // Each round starts with an empty store, or the job of an earlier round could keep the program
    // open.
    std::filesystem::remove_all(Dir("tasks"));
    std::filesystem::create_directories(Dir("tasks"));
    const std::time_t now = std::time(nullptr);
    CTaskItem item;
    // The start comes from the system's calendar time, not from g_tick. At 12:00:40 with k = 1,
    // now - 40 + 60 gives 12:01:00.
    item.SetStart(now - now % 60 + c.minutes * 60);
    item.m_dwDuration = 30;
    item.m_strServiceKey = kService;
    item.m_strDeviceCode = "010100";
    item.m_strProductKey = kProductTelvana;
    item.m_strPrefix = kTaskPrefixRecord;
    ASSERT_TRUE(BuildCmdLine(item.m_strCmdLine, 30, "010100", "/opt/tv/kestrune", "/opt/tv/telvana",
                             kProductTelvana, kService, "", 0, 0, 0, 0));
    // Opened with the default options from SetUp(), so the job lands in the same folder where the
    // frame looks for the next timer.
    platform::TaskStore store;
    ASSERT_EQ(AddJob(store, "BDA_1", &item), 0);
    testing_support::TraceCapture trace;
    Arrive(Job(kService, 3));
    PassSeconds(1);
    EXPECT_EQ(trace.Contains("Don't Close App, a new timer is available!!!"), c.keptOpen);
    EXPECT_EQ(m_main->Checks().CloseDlg()->IsRunning(), !c.keptOpen);
    // Stops a count-down that this round may have started, and the step after it lets the worker
    // take note before the next job arrives.
    m_main->Checks().CloseDlg()->reject();
    PassSeconds(1);
  }
}

TEST_F(JobsTest, AGuideUpdateJobTunesItsFavouritesWithoutPicturesAndEndsWithTheAfterAction) {
  std::shared_ptr<CDigitalItem> service = AddGuideFavourite();

  testing_support::TraceCapture trace;
  Arrive(Job("00000000000000000000", 3));
  CEpgViewDlg* guide = JobsTestAccess::GuideWindow(*m_main);
  ASSERT_NE(guide, nullptr);
  // Looked up anew at each call, because the slot has no graph until the update has tuned its
  // first service.
  auto graph = [&] { return dynamic_cast<JobGraph*>(m_slots->GetPipGraph(1)); };
  ASSERT_TRUE(graph_test::WaitUntil([&] { return graph() && !graph()->Pids().empty(); }));
  // The graph is tuned with video and audio PID 0, while the service in the tree keeps 0x101 and
  // 0x102. The zeros must not reach the shared record, or the service would have no picture when
  // it is watched later.
  EXPECT_EQ(graph()->Pids().front(), (std::pair<LONG, LONG>{0, 0})) << "the guide, no pictures";
  EXPECT_EQ(service->GetRecord().m_wVideoPID, 0x101);
  EXPECT_EQ(service->GetRecord().m_wAudioPID, 0x102);
  // Waits until the guide window is past its channel change before the clock is moved. The clock
  // stands still between the test's own moves, so a jump made too early could fall before the time
  // the limit is measured from.
  EXPECT_TRUE(graph_test::WaitUntil(
      [&] { return trace.Contains("CEpgViewDlg::Run() After SelChanged()!"); }));

  // No guide arrives: the service's first-event limit passes and the update ends. No other job
  // is near, so the job's after-action is counted down.
  g_tick += CEpgViewDlg::kFirstEventLimitMs + 1000;
  ASSERT_TRUE(graph_test::WaitUntil([&] { return trace.Contains("EPG Update finish"); }));
  // The end of the update is traced before the window is gone, so both are waited for before the
  // worker's next second.
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return JobsTestAccess::GuideWindow(*m_main) == nullptr; }));
  PassSeconds(1);
  EXPECT_TRUE(m_main->Checks().CloseDlg()->IsRunning());
  PassSeconds(10);
  ASSERT_TRUE(graph_test::WaitUntil([&] { return !LauncherArgs().empty(); }));
  EXPECT_EQ(LauncherArgs(), "-E;3\n");
}

TEST_F(JobsTest, ARecordingJobCancelsARunningGuideUpdateAndIsNotEndedByIt) {
  std::shared_ptr<CDigitalItem> service = AddGuideFavourite();
  testing_support::TraceCapture trace;
  Arrive(Job("00000000000000000000", 3));
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return trace.Contains("CEpgViewDlg::Run() After SelChanged()!"); }));
  // This job names the service that is in the tree, so unlike the jobs for kService it finds its
  // program and really records.
  CCmdLineParams recording = Job(service->GetKey().c_str(), 0);
  recording.m_strFile = Dir("rec") + "news.ts";
  Arrive(recording);
  auto* graph = [&] { return m_slots->GetPipGraph(1); }();
  ASSERT_TRUE(graph_test::WaitUntil([&] { return graph->IsRecording(); }));
  EXPECT_TRUE(trace.Contains("EPG Update finish")) << "the update ended before the job started";
  EXPECT_EQ(m_main->Jobs().CurrentJob().m_strServiceKey, service->GetKey());
  // Two worker seconds would be enough to end a job and open the count-down. The cancelled update
  // asked for after-action 3, and that must not be applied to the recording that replaced it.
  PassSeconds(2);
  EXPECT_TRUE(graph->IsRecording());
  EXPECT_FALSE(m_main->Checks().CloseDlg()->IsRunning());
}

// The hooks are global and lead into the frame. If they stayed set after its destruction, a guide
// window could call into a frame that no longer exists; the first check makes sure they were set
// at all.
TEST_F(JobsTest, TheGuideWindowsLinksEndWithTheFrame) {
  ASSERT_TRUE(GetEpgWindowHooks().tuneService);
  m_main.reset();
  const EpgWindowHooks& hooks = GetEpgWindowHooks();
  EXPECT_FALSE(hooks.planRecording);
  EXPECT_FALSE(hooks.showSettings);
  EXPECT_FALSE(hooks.checkNextTimer);
  EXPECT_FALSE(hooks.tuneService);
}

// With no favourite there is nothing to tune, so no guide window is made, yet the job still has to
// be ended by the next worker step like any other.
TEST_F(JobsTest, AGuideUpdateJobWithoutFavouritesEndsAtOnce) {
  glbSettings->m_arrEpgFavorites.clear();
  testing_support::TraceCapture trace;
  Arrive(Job("00000000000000000000", 0));
  EXPECT_TRUE(trace.Contains("CMainFrame::StartAutoEPGUpdate() no EPG Favorites available!"));
  EXPECT_EQ(JobsTestAccess::GuideWindow(*m_main), nullptr);
  PassSeconds(1);
  EXPECT_TRUE(trace.Contains("No New Timer Task on Stack!"));
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
}

TEST_F(JobsTest, CancelledCloseCountDownKeepsTheProgramOpen) {
  Arrive(Job(kService, 3));
  PassSeconds(1);
  ASSERT_TRUE(m_main->Checks().CloseDlg()->IsRunning());
  m_main->Checks().CloseDlg()->reject();
  // Eleven seconds are as long as a whole run from the job's end to the closing, so a count-down
  // that went on after the cancel would show here.
  PassSeconds(11);
  EXPECT_FALSE(Closed());
  EXPECT_EQ(LauncherArgs(), "");
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
}

// ----- Sleep timer -----

TEST_F(JobsTest, SleepTimerEntryAddsHalfHoursAndStartsAfterFiveSeconds) {
  for (int press = 0; press < 3; ++press) m_main->Checks().CmdSleepTimer();
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0));
  // The entry closes five seconds after the last press: 4900 ms leave it open, and 200 more make
  // 5100 and start the count-down.
  g_tick += 4900;
  m_main->Checks().OnSleepEntryTimer();
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) << "still in the entry";
  g_tick += 200;
  m_main->Checks().OnSleepEntryTimer();
  EXPECT_FALSE(glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0));
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_COUNTDOWN_RUNNING, 0));
  // 90 minutes from the first press plus one minute, measured on the clock.
  EXPECT_NEAR(double(m_main->Checks().CountDownSeconds()), 5460.0, 2.0);
  EXPECT_TRUE(JobsTestAccess::CountDownEnabled(*m_main));
}

TEST_F(JobsTest, SleepTimerEntryLimits) {
  struct Case {
    int presses;
    bool running;
  };
  // Twelve presses reach 12 x 30 = 360 minutes and are still accepted; the thirteenth switches the
  // timer off instead of adding. The clock does not move here, so the five second rule does not
  // end the entry.
  for (const Case& c : {Case{12, true}, Case{13, false}}) {
    SCOPED_TRACE(c.presses);
    for (int press = 0; press < c.presses; ++press) m_main->Checks().CmdSleepTimer();
    m_main->Checks().OnSleepEntryTimer();
    EXPECT_EQ(bool(glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)), c.running);
    // Clears the entry, or the next case would go on counting from these presses.
    m_main->Checks().SleepTimerOff();
  }
}

TEST_F(JobsTest, StartSleepTimerBelowAMinuteOnlySwitchesOff) {
  m_main->Checks().StartSleepTimer(600);
  ASSERT_TRUE(JobsTestAccess::CountDownEnabled(*m_main));
  // A value below 60 stops the running timer and does not start a new one; 60 is the smallest that
  // counts.
  m_main->Checks().StartSleepTimer(59);
  EXPECT_FALSE(JobsTestAccess::CountDownEnabled(*m_main));
  m_main->Checks().StartSleepTimer(60);
  EXPECT_TRUE(JobsTestAccess::CountDownEnabled(*m_main));
  EXPECT_EQ(m_main->Checks().CountDownSeconds(), 60);
}

// The job's after-action 3 is still being counted down when the sleep timer key is pressed. The
// press has to stop that count-down and forget the job, so that the sleep timer later ends with
// its default 1 and not with the job's 3.
TEST_F(JobsTest, SleepTimerAfterAJobEndsWithItsOwnAfterAction) {
  Arrive(Job(kService, 3));
  PassSeconds(1);
  ASSERT_TRUE(m_main->Checks().CloseDlg()->IsRunning()) << "the job's shutdown is counted down";
  m_main->Checks().CmdSleepTimer();
  EXPECT_FALSE(m_main->Checks().CloseDlg()->IsRunning());
  EXPECT_EQ(m_main->Jobs().CurrentJob().m_nTO, 1);
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
}

TEST_F(JobsTest, ManualSleepTimerClosesTheProgram) {
  m_main->Checks().StartSleepTimer(60);
  // Sixty steps use up the 60 seconds and the next one opens the close dialog. Its own ten steps
  // follow, so the program closes after 60 + 1 + 10 = 71.
  PassSeconds(60);
  EXPECT_FALSE(m_main->Checks().CloseDlg()->IsRunning());
  PassSeconds(1);
  ASSERT_TRUE(m_main->Checks().CloseDlg()->IsRunning());
  PassSeconds(10);
  EXPECT_TRUE(Closed());
}

// ----- Periodic checks -----

TEST_F(JobsTest, ChannelTreeWithOnlyItsRootsHoldsNoItem) {
  auto* tree = dynamic_cast<CChannelTree*>(m_main->GetBDATreeView());
  ASSERT_NE(tree, nullptr);
  CTreeNode* digital = tree->GetNodeHidden(ITEM_DIGITAL);
  // The frame may have made the roots already, so each is added only when it is not there. The two
  // roots on their own must count as an empty tree.
  if (!digital) digital = tree->NewDigitalRootHidden();
  if (!tree->GetNodeHidden(ITEM_ANALOG)) tree->NewAnalogRootHidden();
  EXPECT_TRUE(JobsTestAccess::TreeHoldsNoItem(*m_main));
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, 1);
  record.m_wServiceID = 7;
  tree->InsertHidden(digital, std::make_shared<CDigitalItem>(BMP_DIGITAL_TV, record));
  EXPECT_FALSE(JobsTestAccess::TreeHoldsNoItem(*m_main));
}

TEST_F(JobsTest, StartUpCheckRunsOnceAfterInit) {
  // The frame's own worker goes through its start-up states here; the test sets what it waits for
  // and then moves the clock.
  glbSettings->FirstStart = 0;
  m_slots->m_bInitDone = 1;
  // Once the worker has seen the window, the clock stands: the check it makes on every pass
  // finds nothing due yet.
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return m_main->Checks().GetWorkerState() >= CPeriodicChecks::WORKER_STARTUP; }));
  // Calls the real check once more from the test. It returns false and leaves the state alone,
  // because no time has passed since the worker saw the window.
  EXPECT_FALSE(JobsTestAccess::StartUpDue(*m_main)) << "one second after the start";
  EXPECT_EQ(m_main->Checks().GetWorkerState(), CPeriodicChecks::WORKER_STARTUP);
  g_tick += 1000;
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return m_main->Checks().GetWorkerState() >= CPeriodicChecks::WORKER_A; }));
  EXPECT_TRUE(JobsTestAccess::RecordTimerEnabled(*m_main)) << "the first mailbox look is due";
}

TEST_F(JobsTest, DriverStatusLogOfARecording) {
  const std::string ini = "[receiver sat]\nproduct = S-7320\ndriver_version = 5.0.0.0\n";
  // The record is on disk before ReloadDevices() reads it, and the device can be opened only after
  // that.
  std::ofstream(platform::ReceiversIniPath(), std::ios::trunc) << ini;
  platform::ReloadDevices();
  BDAAPI_HANDLE handle = bdaapiOpen(DEVICE_FAMILY_MIREL, 0);
  ASSERT_NE(handle, BDAAPI_INVALID_HANDLE);
  CParamDevice* device = glbSettings->GetDevicePtr(1);
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  auto* graph = dynamic_cast<JobGraph*>(m_slots->GetPipGraph(1));
  const std::string file = Dir("rec") + "job.ts";
  Demo(1)->MarkRecordStarted(file);
  glbSettings->WriteDrvStatus = 1;
  JobsTestAccess::EnableDrvStatus(*m_main);

  testing_support::TraceCapture trace;
  // The status is due every 300000 ms. This first time the graph has no device yet, so the handle
  // is reported as invalid and no row of numbers is written.
  g_tick += 300000;
  JobsTestAccess::StepB(*m_main);
  EXPECT_TRUE(trace.Contains("CMainFrame::OnTEv_DrvStatus: Inavlid device handle!"));
  EXPECT_TRUE(trace.Contains("Logging Driver Status"));
  graph->UseDevice(device);
  device->m_Digital.hDevice = handle;
  g_tick += 300000;
  JobsTestAccess::StepB(*m_main);
  g_tick += 1000;
  JobsTestAccess::StepB(*m_main);  // not yet due again

  std::ifstream in(file + ".drv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A heading and a single row: neither the step without a handle nor the one a second after the
  // good step added numbers.
  ASSERT_EQ(lines.size(), 2u);
  const std::regex stamp(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  )");
  EXPECT_TRUE(std::regex_search(lines[0], stamp));
  EXPECT_NE(lines[0].find("Pakete (OUT):\tFehler (OUT):\tTotal Frames:"), std::string::npos);
  // Seven numbers separated by tabs. A carriage return at the end is allowed, since getline()
  // removes only the line feed.
  EXPECT_TRUE(std::regex_search(lines[1], std::regex(R"(  -?\d+(\t-?\d+){6}\r?$)"))) << lines[1];
  // The handle is taken out of the device and the device out of the graph before the handle is
  // closed, so nothing can use it afterwards. Removing the record and reloading keeps this
  // receiver out of later tests.
  device->m_Digital.hDevice = BDAAPI_INVALID_HANDLE;
  graph->UseDevice(nullptr);
  bdaapiClose(handle);
  std::remove(platform::ReceiversIniPath().c_str());
  platform::ReloadDevices();
}

TEST_F(JobsTest, FirstMailboxLookWaitsAtMostThirtySecondsForTheModule) {
  glbSettings->SetStateFlags(STATE_CI_OPEN, 0, TRUE);
  glbSettings->m_dwCIOpenTick = g_tick.load();
  JobsTestAccess::EnableRecordTimer(*m_main);
  testing_support::TraceCapture trace;
  // At 30 seconds the look still waits, so the limit itself belongs to the waiting time. The
  // fourth look at 40 seconds gives up on the module, does its work and switches itself off.
  for (int look = 1; look <= 3; ++look) {  // 10, 20 and 30 s after the opening
    g_tick += 10000;
    JobsTestAccess::StepB(*m_main);
    EXPECT_TRUE(JobsTestAccess::RecordTimerEnabled(*m_main)) << look;
  }
  g_tick += 10000;
  JobsTestAccess::StepB(*m_main);
  EXPECT_TRUE(trace.Contains("CI - Timout! Module not insert or ready!"));
  EXPECT_FALSE(JobsTestAccess::RecordTimerEnabled(*m_main)) << "one look only";
  glbSettings->SetStateFlags(STATE_CI_OPEN, 0, FALSE);
  glbSettings->m_dwCIOpenTick = 0;
}

TEST_F(JobsTest, LockCheckRetunesTheGraphsOwnService) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  auto* graph = dynamic_cast<JobGraph*>(m_slots->GetPipGraph(1));
  graph->SetKey(kService);
  graph->m_locked = FALSE;
  testing_support::TraceCapture trace;
  glbSettings->GetLockState = 0;
  g_tick += 7000;
  JobsTestAccess::StepB(*m_main);
  EXPECT_FALSE(trace.Contains("OnTEv_LockState: Lock!")) << "switched off";
  // The clock is not moved again. The check still runs in this step, so being switched off before
  // did not use up its turn.
  glbSettings->GetLockState = 1;
  JobsTestAccess::StepB(*m_main);
  // The retune is queued by the step and carried out here. The missing item is expected: its
  // message carries the key that SetKey() gave the graph, which shows whose service was tuned.
  QApplication::processEvents();
  EXPECT_TRUE(trace.Contains("CMainFrame::OnTEv_LockState() Tune now"));
  // The channel tree has no item of that key.
  EXPECT_TRUE(trace.Contains(std::string("CMainFrame::TuneItemByKey: no item ") + kService));
}

TEST_F(JobsTest, KeepAwakeHoldsTheIdleInhibitorForTheRun) {
  std::vector<std::string> power;
  platform::SetPowerRecorder([&](const std::string& line) { power.push_back(line); });
  testing_support::TraceCapture trace;
  // Three rounds of 30 seconds must take the inhibitor once and hold it, not take another one each
  // time.
  for (int i = 0; i < 3; ++i) {
    g_tick += 30000;
    JobsTestAccess::StepB(*m_main);
  }
  QApplication::processEvents();
  EXPECT_EQ(std::count_if(power.begin(), power.end(),
                          [](const std::string& line) {
                            return line.find("idle block inhibitor taken") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(std::count_if(power.begin(), power.end(),
                          [](const std::string& line) {
                            return line.find("sleep") != std::string::npos;
                          }),
            0)
      << "an explicit suspend is not blocked";
  EXPECT_TRUE(trace.Contains("Info: Not allowed ScreenSaver!"));
  // The frame is destroyed while the recorder is still set, so power lines from its end go into a
  // vector that exists. The recorder is then cleared because it holds a reference to that local
  // vector.
  m_main.reset();
  platform::SetPowerRecorder({});
}

}  // namespace
}  // namespace shell_test
