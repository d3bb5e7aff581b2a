/*
 * Tests starting a child process and waiting while messages are handled. The process tests run
 * small shell scripts and judge StartProcessAndWait by the exit code that comes back. The wait
 * tests replace the tick source and the message pump, so that time passes only when the pump runs
 * and the number of passes can be counted exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/MessageWait.h"
#include "foundation/PathHelpers.h"
#include "foundation/StartProcess.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/threads/TickClock.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

TEST(HelpersProcess, WaitsForTheExitCode) {
  DWORD code = 0;
  ASSERT_TRUE(StartProcessAndWait("/bin/sh", {"-c", "exit 3"}, code, TRUE));
  EXPECT_EQ(code, 3u);
  // A program name without a folder is found as well.
  ASSERT_TRUE(StartProcessAndWait("sh", {"-c", "exit 0"}, code, TRUE));
  EXPECT_EQ(code, 0u);
  TraceCapture trace;
  // The shell kills itself, so it has no exit code. The start still counts as a success, and the
  // code is set to 0xFFFFFFFF.
  ASSERT_TRUE(StartProcessAndWait("sh", {"-c", "kill -9 $$"}, code, TRUE));
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_TRUE(trace.Contains("Could't determine exit code"));
}

TEST(HelpersProcess, WithoutWaitReturnsAtOnce) {
  // The 5 shows that the call sets the code even when it does not wait.
  DWORD code = 5;
  // Had the call waited, the child's exit code 0 would be there.
  ASSERT_TRUE(StartProcessAndWait("sh", {"-c", "sleep 0.3"}, code, FALSE));
  EXPECT_EQ(code, 0xFFFFFFFFu);
}

TEST(HelpersProcess, RunsInTheGivenFolder) {
  std::string folder = platform::JoinPath(platform::Root(), "procwork");
  ASSERT_TRUE(platform::MakeDirs(folder));
  DWORD code = 1;
  // The script writes to a relative name, so the file lands in the wanted folder only if the child
  // was started there.
  ASSERT_TRUE(StartProcessAndWait("sh", {"-c", "echo hi > made-here"}, code, TRUE, folder.c_str()));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(FileExists(platform::JoinPath(folder, "made-here").c_str()));
}

TEST(HelpersProcess, NewSessionOnRequest) {
  // Exit code 0 when the shell leads its own session (field 6 of its stat line is its pid).
  const std::vector<std::string> leads = {"-c", "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ]"};
  DWORD code = 9;
  ASSERT_TRUE(StartProcessAndWait("sh", leads, code, TRUE, nullptr, TRUE));
  EXPECT_EQ(code, 0u);
  // Without the request the shell stays in the session of the test program, and the comparison
  // makes it exit with 1.
  ASSERT_TRUE(StartProcessAndWait("sh", leads, code, TRUE));
  EXPECT_EQ(code, 1u);
}

TEST(HelpersProcess, FailureToStartIsTraced) {
  TraceCapture trace;
  DWORD code = 0;
  EXPECT_FALSE(StartProcessAndWait("/nonexistent/kestrune", {}, code, TRUE));
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_TRUE(trace.Contains("StartProcessAndWait(): CreateProcess() fail!"));
  // A working folder that does not exist fails the start, even though the program itself could be
  // run.
  EXPECT_FALSE(StartProcessAndWait("sh", {}, code, TRUE, "/nonexistent-folder"));
}

// A tick clock the pump advances: each handled batch of events "takes" some milliseconds.
std::atomic<uint32_t> g_now{0};
std::atomic<int> g_pumps{0};
uint32_t FakeTicks() { return g_now.load(); }
void Pump3() {
  ++g_pumps;
  g_now += 3;
}

class MessageWaitTest : public ::testing::Test {
 protected:
  // Both hooks are global to the process, so TearDown has to take them out again or later tests
  // would run on a clock that stands still.
  void SetUp() override {
    g_pumps = 0;
    platform::SetTickSource(&FakeTicks);
    SetMessagePumpHook(&Pump3);
  }
  void TearDown() override {
    SetMessagePumpHook(nullptr);
    platform::SetTickSource(nullptr);
  }
};

TEST_F(MessageWaitTest, ZeroIsOnePass) {
  g_now = 1000;
  WaitWithMessages(0);
  EXPECT_EQ(g_pumps, 1);
}

TEST_F(MessageWaitTest, EndsAfterTheTimeAlsoAcrossTheWrap) {
  // The clock wraps from 0xFFFFFFFF to 0, and after four passes it reads 7. Unsigned subtraction
  // still gives 7 - 0xFFFFFFFB = 12 elapsed, whereas an end time of 0xFFFFFFFB + 10 would wrap to
  // 5 and lie below the start.
  g_now = 0xFFFFFFFB;  // wraps after 5 ms
  WaitWithMessages(10);
  // After three passes 9 ms are gone, which is less than 10, so a fourth is needed.
  EXPECT_EQ(g_pumps, 4);  // 3, 6, 9, 12 ms
}

TEST_F(MessageWaitTest, OtherThreadsOnlySleep) {
  // The fake clock stands still here because nothing pumps, so the wait can end only if it does
  // not depend on these ticks.
  g_now = 0;
  std::thread worker([] { WaitWithMessages(15); });
  worker.join();
  EXPECT_EQ(g_pumps, 0);
}

}  // namespace
