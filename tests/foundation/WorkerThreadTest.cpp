#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/TickTimeout.h"
#include "foundation/WorkerThread.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TraceCapture;

// A worker whose Run is a lambda; it stops its own thread before its members go away.
class TestWorker : public CWorkerThread {
 public:
  explicit TestWorker(std::function<int(TestWorker&)> body) : m_body(std::move(body)) {}
  ~TestWorker() override { StopAndWait(2000); }
  int Run() override {
    ++m_calls;
    return m_body(*this);
  }
  std::atomic<int> m_calls{0};

 private:
  std::function<int(TestWorker&)> m_body;
};

void WaitUntil(const std::function<bool()>& cond) {
  for (int i = 0; i < 5000 && !cond(); ++i) std::this_thread::sleep_for(1ms);
}

TEST(WorkerThread, StopWaitLimit) {
  struct {
    DWORD timeout, limit;
  } cases[] = {{0, 100}, {100, 100}, {149, 100}, {150, 100}, {200, 133}, {300, 200}, {500, 333}};
  for (auto c : cases) EXPECT_EQ(CWorkerThread::StopWaitLimit(c.timeout), c.limit) << c.timeout;
}

TEST(WorkerThread, LoopsUntilStoppedAndEndsNormally) {
  TraceCapture trace;
  TestWorker w([](TestWorker&) {
    platform::Sleep(5);
    return 1;
  });
  EXPECT_EQ(w.GetPriority(), THREAD_PRIORITY_ERROR_RETURN);
  ASSERT_TRUE(w.Start(THREAD_PRIORITY_NORMAL));
  EXPECT_TRUE(w.IsRunning());
  EXPECT_FALSE(w.Start());  // refused while running
  EXPECT_NE(w.GetThreadID(), 0u);
  EXPECT_EQ(w.GetPriority(), THREAD_PRIORITY_NORMAL);
  EXPECT_GT(w.GetStartTime(), 0);
  WaitUntil([&] { return w.m_calls > 2; });
  EXPECT_TRUE(w.Stop(500));
  EXPECT_EQ(w.GetState(), CWorkerThread::STATE_STOPPED);
  EXPECT_EQ(w.GetThreadID(), 0u);
  EXPECT_EQ(w.GetPriority(), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(w.GetExitCode(), CWorkerThread::EXIT_NORMAL);
  EXPECT_TRUE(trace.Contains("Leave WorkerThread"));
  EXPECT_TRUE(trace.Contains("Hurra !!!"));
  EXPECT_TRUE(trace.Contains("ThreadEndTime = "));
}

TEST(WorkerThread, StopWakesALongSleep) {
  TestWorker w([](TestWorker& self) {
    while (self.IsRunning()) platform::Sleep(60000);
    return 0;
  });
  ASSERT_TRUE(w.Start());
  WaitUntil([&] { return w.m_calls > 0; });
  EXPECT_TRUE(w.Stop(10000));
  EXPECT_EQ(w.GetExitCode(), CWorkerThread::EXIT_NORMAL);
}

TEST(WorkerThread, StopOnStoppedObjectIsFalseAndSilent) {
  TraceCapture trace;
  TestWorker w([](TestWorker&) { return 1; });
  EXPECT_FALSE(w.Stop(200));
  EXPECT_TRUE(trace.Lines().empty());
}

TEST(WorkerThread, RunReturningZeroEndsAndAllowsRestart) {
  TestWorker w([](TestWorker&) { return 0; });
  ASSERT_TRUE(w.Start());
  WaitUntil([&] { return w.GetState() == CWorkerThread::STATE_STOPPED; });
  EXPECT_EQ(w.GetState(), CWorkerThread::STATE_STOPPED);
  EXPECT_EQ(w.GetThreadID(), 0u);
  EXPECT_EQ(w.GetPriority(), THREAD_PRIORITY_ERROR_RETURN);
  ASSERT_TRUE(w.Start());
  WaitUntil([&] { return w.m_calls == 2 && w.GetState() == CWorkerThread::STATE_STOPPED; });
  EXPECT_EQ(w.m_calls, 2);
}

TEST(WorkerThread, StopFromInsideRunReturnsAtOnce) {
  TraceCapture trace;
  std::atomic<BOOL> result{FALSE};
  std::atomic<int> stateAfter{-1};
  TestWorker w([&](TestWorker& self) {
    result = self.Stop(5000);
    stateAfter = self.GetState();
    return 1;  // the loop still ends: the state is no longer running
  });
  ASSERT_TRUE(w.Start());
  WaitUntil([&] { return w.GetState() == CWorkerThread::STATE_STOPPED; });
  EXPECT_TRUE(result);
  EXPECT_EQ(stateAfter, CWorkerThread::STATE_STOP_REQUESTED);
  EXPECT_EQ(w.m_calls, 1);
  EXPECT_EQ(w.GetExitCode(), CWorkerThread::EXIT_NORMAL);
  EXPECT_TRUE(trace.Contains("Thread tries to stop itself!"));
}

TEST(WorkerThread, ThreadIgnoringStopIsGivenUpAndBlocksRestartUntilItEnds) {
  TraceCapture trace;
  std::atomic<bool> release{false};
  TestWorker w([&](TestWorker&) {
    while (!release) std::this_thread::sleep_for(1ms);  // deaf to the stop request
    return 0;
  });
  ASSERT_TRUE(w.Start());
  WaitUntil([&] { return w.m_calls > 0; });
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(w.Stop(0));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 190ms);  // about 2 x 100 ms
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.GetState(), CWorkerThread::STATE_STOPPED);
  EXPECT_EQ(w.GetExitCode(), CWorkerThread::EXIT_FORCED);
  EXPECT_TRUE(trace.Contains("Terminate WorkerThread (Timeout = 0)!!!"));
  EXPECT_FALSE(w.Start());  // the late thread still uses the object
  release = true;
  bool restarted = false;
  WaitUntil([&] { return restarted = w.Start() == TRUE; });
  EXPECT_TRUE(restarted);
}

// A worker whose Run blocks outside the interruptible waits and then still uses a member; its
// destructor stops it the way every derived class does.
class DeafWorker : public CWorkerThread {
 public:
  explicit DeafWorker(std::atomic<bool>& release) : m_release(release), m_text(64, 'a') {}
  ~DeafWorker() override { StopAndWait(0); }
  int Run() override {
    m_entered = true;
    while (!m_release) std::this_thread::sleep_for(1ms);  // deaf to the stop request
    m_text.assign(4096, 'b');  // on freed memory, were the object gone already
    return 0;
  }
  std::atomic<bool> m_entered{false};

 private:
  std::atomic<bool>& m_release;
  std::string m_text;
};

TEST(WorkerThread, AnObjectWhoseThreadWasGivenUpGoesOnlyAfterItsRunReturned) {
  TraceCapture trace;
  std::atomic<bool> release{false};
  auto worker = std::make_unique<DeafWorker>(release);
  ASSERT_TRUE(worker->Start());
  WaitUntil([&] { return worker->m_entered.load(); });
  EXPECT_TRUE(worker->Stop(0));
  EXPECT_EQ(worker->GetExitCode(), CWorkerThread::EXIT_FORCED);
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release = true;
  });
  worker.reset();
  EXPECT_TRUE(release) << "the object went while its given-up Run still ran";
  releaser.join();
  EXPECT_TRUE(trace.Contains("a given-up thread still runs, waiting for it!"));
}

// A derived class that does not stop its thread in its own destructor: the base finds the thread
// still running once the derived members are gone. It counts that, and the tests' main fails
// the test during which it happened.
class ForgetfulWorker : public CWorkerThread {
 public:
  int Run() override {
    m_entered = true;
    (void)platform::Sleep(10000);  // woken by the base's stop request
    return 0;
  }
  std::atomic<bool> m_entered{false};
};

TEST(WorkerThread, AnObjectDestroyedWithItsThreadRunningIsCounted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int before = CWorkerThread::ForgottenStops();
        {
          ForgetfulWorker w;
          if (!w.Start()) std::exit(2);
          WaitUntil([&] { return w.m_entered.load(); });
        }
        std::exit(CWorkerThread::ForgottenStops() - before == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // A worker that stops itself properly is not counted.
  const int before = CWorkerThread::ForgottenStops();
  { TestWorker w([](TestWorker&) { return 1; }); ASSERT_TRUE(w.Start()); }
  EXPECT_EQ(CWorkerThread::ForgottenStops(), before);
}

TEST(TickTimeout, EnableArmsOnceAndTestsAcrossTheWrap) {
  static std::atomic<uint32_t> ticks{0};
  platform::SetTickSource([] { return ticks.load(); });
  ticks = 0xFFFFFF00u;
  CTickTimeout t;
  EXPECT_FALSE(t.IsEnabled());
  t.SetTimeout(0x200);
  t.SetTimeout2(0x10);
  EXPECT_FALSE(t.IsElapsed());  // disarmed
  t.Enable(TRUE);
  EXPECT_FALSE(t.IsElapsed());
  EXPECT_FALSE(t.IsElapsed2());
  ticks = 0xFFFFFF10u;
  EXPECT_TRUE(t.IsElapsed2());
  t.Enable(TRUE);  // armed already: due times stay
  EXPECT_TRUE(t.IsElapsed2());
  ticks = 0xFFFFFFFFu;
  EXPECT_FALSE(t.IsElapsed());  // due 0x100 lies beyond the wrap
  ticks = 0x100u;
  EXPECT_TRUE(t.IsElapsed());
  t.Restart();
  EXPECT_FALSE(t.IsElapsed());
  EXPECT_TRUE(t.IsElapsed2());  // Restart leaves due time 2 alone
  t.Enable(FALSE);
  EXPECT_FALSE(t.IsElapsed2());
  platform::SetTickSource(nullptr);
}

TEST(TickTimeout, ZeroIntervalIsElapsedAtOnce) {
  CTickTimeout t;
  t.Enable(TRUE);
  EXPECT_TRUE(t.IsElapsed());
}

}  // namespace
