/*
 * Checks tick comparison, events, interrupts and priority changes against real threads. Results a
 * worker leaves in plain variables are read only after join, which orders the accesses; atomics
 * carry what must be seen while both threads run. Changes to the whole process are made in a
 * forked child, which hands its verdict back as an exit status.
 */
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/threads/Priority.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"

namespace {

std::atomic<uint32_t> g_fakeTicks{0};
uint32_t FakeTicks() { return g_fakeTicks.load(); }

struct FakeClock {
  FakeClock() { platform::SetTickSource(&FakeTicks); }
  ~FakeClock() { platform::SetTickSource(nullptr); }
};

TEST(TickClock, ComparesAcrossTheWrap) {
  struct Case {
    uint32_t now, due;
    bool reached;
  } cases[] = {
      {0xFFFFFFF0u, 0x00000010u, false},  // due beyond the wrap, not yet there
      {0x00000010u, 0xFFFFFFF0u, true},   // due before the wrap, reached after it
      {0x00000010u, 0x00000010u, true},
      {0x7FFFFFFFu, 0x80000000u, false},
      {100, 99, true},
  };
  // The distance is taken modulo 2^32: for now 0x10 and due 0xFFFFFFF0, now - due is 0x20, a small
  // step forward, so due is reached although it is the larger number.
  for (const Case& c : cases)
    EXPECT_EQ(platform::TickReached(c.now, c.due), c.reached) << c.now << " vs " << c.due;
}

TEST(TickClock, SourceCanBeReplaced) {
  {
    FakeClock fake;
    g_fakeTicks = 0xFFFFFFFEu;
    EXPECT_EQ(platform::TickCount(), 0xFFFFFFFEu);
  }
  // The inner scope has ended, so the fake source is uninstalled and the count must advance by
  // itself during the sleep.
  uint32_t a = platform::TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(platform::TickReached(platform::TickCount(), a + 1));
}

TEST(Event, AutoResetWakesOneWaitAndResets) {
  platform::Event e;
  EXPECT_EQ(e.Wait(0), platform::WaitResult::Timeout);
  e.Set();
  EXPECT_EQ(e.Wait(0), platform::WaitResult::Signaled);
  EXPECT_FALSE(e.IsSet());
  // The setter may run before or after the wait begins; the event keeps its signal until a wait
  // takes it, so both orders must end in Signaled.
  std::thread setter([&] { e.Set(); });
  EXPECT_EQ(e.Wait(10000), platform::WaitResult::Signaled);
  setter.join();
}

TEST(Event, ManualResetStaysSet) {
  platform::Event e(true);
  e.Set();
  EXPECT_EQ(e.Wait(0), platform::WaitResult::Signaled);
  EXPECT_EQ(e.Wait(0), platform::WaitResult::Signaled);
  e.Reset();
  EXPECT_EQ(e.Wait(1), platform::WaitResult::Timeout);
}

TEST(Interrupt, WakesWaitsOfItsThreadAndLaterOnes) {
  platform::Interrupt interrupt;
  platform::Event never;
  std::atomic<int> stage{0};
  platform::WaitResult first{}, second{}, sleep{};
  std::thread worker([&] {
    platform::ScopedInterrupt scope(&interrupt);
    // Announced only once the interrupt is bound to this thread. The request may still arrive
    // before or during the first wait, and nothing clears it before the later ones.
    stage = 1;
    first = never.Wait(0xFFFFFFFFu);
    second = never.Wait(0xFFFFFFFFu);
    sleep = platform::Sleep(60000);
    EXPECT_TRUE(platform::StopRequested());
  });
  while (stage == 0) std::this_thread::yield();
  interrupt.Request();
  worker.join();  // would hang if any wait missed the interrupt
  EXPECT_EQ(first, platform::WaitResult::Interrupted);
  EXPECT_EQ(second, platform::WaitResult::Interrupted);
  EXPECT_EQ(sleep, platform::WaitResult::Interrupted);
  EXPECT_FALSE(platform::StopRequested());  // this thread has no interrupt
}

TEST(Priority, LoweringIsAppliedAndReadBack) {
  int inForce = 0;
  // A thread of its own keeps the lowered priority from sticking to the test runner.
  std::thread t([&] { inForce = platform::ApplyThreadPriority(-1); });
  t.join();
  EXPECT_EQ(inForce, -1);
  EXPECT_NE(platform::CurrentThreadId(), 0u);
}

// Runs the check in a child process, which a process-wide change must not outlive; true when
// the child reports success.
bool InChild(const std::function<bool()>& check) {
  const pid_t child = fork();
  // _exit skips the exit handlers and stream flushing inherited from the parent.
  if (child == 0) _exit(check() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The nice value of a thread of this process.
int NiceOf(pid_t thread) { return getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

TEST(Priority, ProcessWideReachesThreadsThatAlreadyRun) {
  EXPECT_TRUE(InChild([] {
    std::atomic<pid_t> worker{0};
    std::atomic<bool> stop{false};
    std::thread t([&] {
      worker = static_cast<pid_t>(platform::CurrentThreadId());
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!worker) std::this_thread::yield();
    const bool applied = platform::ApplyProcessPriority(-1);  // lowering needs no privilege
    const bool both = NiceOf(worker) == 5 && NiceOf(getpid()) == 5;
    const bool bound = platform::BindProcessToFirstCpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool one = sched_getaffinity(worker, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
    // Results are collected in flags instead of returning early, because destroying a thread that
    // is still joinable terminates the process.
    stop = true;
    t.join();
    return applied && both && bound && one;
  }));
}

}  // namespace
