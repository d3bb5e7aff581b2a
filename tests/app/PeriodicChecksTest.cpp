// The periodic checks without a window: a stand-in host records what the checks ask of the
// window. The worker's way through its states, its pause for the MHP browser and its end with
// its owner; the count-down's end by the job check's answer.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/PeriodicChecks.h"
#include "platform/threads/TickClock.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/settings/CfgTestSupport.h"

namespace {

std::atomic<uint32_t> g_tick{5000000};
uint32_t TestTick() { return g_tick.load(); }

// The window's side: every call is counted; GUI work runs at once (the test is the GUI thread
// for the steps it calls itself, and the worker's GUI work touches nothing of a window here).
class StandInHost : public IPeriodicHost,
                    public IPeriodicJobs,
                    public ISignalChecks,
                    public IGuiQueue {
 public:
  std::atomic<bool> m_started{false};  // the program's start has ended
  std::atomic<int> m_begun{0}, m_checksBeforeBegin{0};
  std::atomic<int> m_startedUp{0}, m_passA{0}, m_passB{0}, m_every{0}, m_endJob{0},
      m_checkNext{0}, m_executed{-1};
  int m_nextTimer = 0;  // CheckNextTimer's answer
  int m_timerOption = 0;

  void OnGui(std::function<void()> work) override { work(); }
  BOOL PostToGui(std::function<void()> work) override {
    work();
    return TRUE;
  }
  void EveryPassSteps() { ++m_every; }
  void PassASteps() { ++m_passA; }
  void PassBSteps() { ++m_passB; }
  void StartUpBegins() override { ++m_begun; }
  BOOL StartUpChecks() override {
    if (m_begun.load() == 0) ++m_checksBeforeBegin;
    return m_started.load() ? TRUE : FALSE;
  }
  void StartedUp() override { ++m_startedUp; }
  void CheckSignalLock() override {}
  void LogDriverStatus() override {}
  BOOL LookIntoMailbox() override { return TRUE; }
  int CheckNextTimer() override {
    ++m_checkNext;
    return m_nextTimer;
  }
  int CurrentTimerOption() override { return m_timerOption; }
  void ExecuteTimerOption(int timerOption) override { m_executed = timerOption; }
  void EndJobHandling() override { ++m_endJob; }
  void ShowSleepButton(BOOL on) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sleepButton.push_back(on);
  }
  void ShowTimer(int state, const std::string& text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_timer.push_back(state >= 0 ? std::to_string(state) : text);
  }
  std::vector<std::string> Timer() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timer;
  }

 private:
  std::mutex m_lock;
  std::vector<BOOL> m_sleepButton;
  std::vector<std::string> m_timer;
};

// The checks over the stand-in, which counts the other objects' steps of each pass.
std::unique_ptr<CPeriodicChecks> MakeChecks(StandInHost& host) {
  auto checks = std::make_unique<CPeriodicChecks>(host, host, host, host);
  checks->AddStep(CPeriodicChecks::EVERY_PASS, [&host] { host.EveryPassSteps(); });
  checks->AddStep(CPeriodicChecks::PASS_A, [&host] { host.PassASteps(); });
  checks->AddStep(CPeriodicChecks::PASS_B, [&host] { host.PassBSteps(); });
  return checks;
}

class PeriodicChecksTest : public cfg_test::CfgTest {
 protected:
  void SetUp() override {
    CfgTest::SetUp();
    platform::SetTickSource(&TestTick);
  }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    CfgTest::TearDown();
  }
  StandInHost m_host;
};

TEST_F(PeriodicChecksTest, WorkerWaitsForTheStartThenAlternatesItsPassesAndEndsWithItsOwner) {
  auto checks = MakeChecks(m_host);
  EXPECT_EQ(checks->GetWorkerState(), CPeriodicChecks::WORKER_WAIT_WINDOW);
  checks->Start();
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return checks->GetWorkerState() == CPeriodicChecks::WORKER_STARTUP; }));
  // The start-up check is due a second after the window, and only once the start has ended.
  m_host.m_started = true;
  ASSERT_TRUE(graph_test::WaitUntil([&] { return m_host.m_every.load() > 3; }));
  EXPECT_EQ(checks->GetWorkerState(), CPeriodicChecks::WORKER_STARTUP);
  EXPECT_FALSE(checks->IsRecordTimerEnabled());
  g_tick += 1000;
  ASSERT_TRUE(graph_test::WaitUntil([&] { return m_host.m_passB.load() >= 2; }));
  EXPECT_EQ(m_host.m_startedUp.load(), 1);
  EXPECT_GE(m_host.m_passA.load(), 2);
  EXPECT_TRUE(checks->IsRecordTimerEnabled()) << "the first mailbox look is armed";

  // The MHP browser pauses the worker; it goes on from where it was.
  checks->StopWorker(300);
  EXPECT_FALSE(checks->IsWorkerRunning());
  checks->RestartWorker();
  EXPECT_TRUE(checks->IsWorkerRunning());
  const int passes = m_host.m_passB.load();
  ASSERT_TRUE(graph_test::WaitUntil([&] { return m_host.m_passB.load() > passes; }));
  EXPECT_EQ(m_host.m_startedUp.load(), 1) << "the start is not reported again";
  // The start-up state's first pass, before any of its checks, and only that one.
  EXPECT_EQ(m_host.m_begun.load(), 1);
  EXPECT_EQ(m_host.m_checksBeforeBegin.load(), 0);

  // Destroyed with its worker running: the worker ends before the checks' members go (the
  // test's main fails a test that leaves a thread running into the worker base's destructor).
  checks.reset();
}

TEST_F(PeriodicChecksTest, AClosingOwnerKeepsTheWorkerStopped) {
  std::unique_ptr<CPeriodicChecks> checks = MakeChecks(m_host);
  checks->Start();
  ASSERT_TRUE(checks->IsWorkerRunning());
  checks->StopForGood(300);
  EXPECT_FALSE(checks->IsWorkerRunning());
  checks->RestartWorker();  // the MHP browser's end after the window began to close
  EXPECT_FALSE(checks->IsWorkerRunning());
}

TEST_F(PeriodicChecksTest, CountDownShowsTheTimeLeftAndEndsByTheJobCheck) {
  struct Case {
    const char* what;
    int nextTimer;
    int timerOption;
    bool closeDue;        // the close count-down follows
    bool countDownGoesOn; // the count-down flag stays set
    int endJob;           // EndJobHandling calls
  };
  const Case cases[] = {
      {"another job takes over", 5, 2, false, true, 0},
      {"stay open", 0, 2, false, true, 1},
      {"after-action: none", 1, 0, false, true, 1},
      {"after-action: standby", 1, 2, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInHost host;
    host.m_nextTimer = c.nextTimer;
    host.m_timerOption = c.timerOption;
    std::unique_ptr<CPeriodicChecks> owner = MakeChecks(host);
    CPeriodicChecks& checks = *owner;
    checks.StartCountDown(2);
    EXPECT_TRUE(glbSettings->IsStateFlag(STATE_COUNTDOWN_RUNNING, 0));
    g_tick += 1000;
    checks.StepA();
    ASSERT_FALSE(host.Timer().empty());
    EXPECT_EQ(host.Timer().back(), "00:00:01") << "the time left";
    EXPECT_EQ(host.m_checkNext.load(), 0);
    g_tick += 2000;
    checks.StepA();
    EXPECT_EQ(host.m_checkNext.load(), 1);
    EXPECT_EQ(glbSettings->IsStateFlag(STATE_CLOSE_DUE, 0) != 0, c.closeDue);
    EXPECT_EQ(glbSettings->IsStateFlag(STATE_COUNTDOWN_RUNNING, 0) != 0, c.countDownGoesOn);
    EXPECT_EQ(host.m_endJob.load(), c.endJob);
    EXPECT_EQ(host.m_executed.load(), -1) << "without a close dialog nothing is carried out";
    glbSettings->SetStateFlags(STATE_CLOSE_DUE | STATE_COUNTDOWN_RUNNING, 0, FALSE);
  }
}

}  // namespace
