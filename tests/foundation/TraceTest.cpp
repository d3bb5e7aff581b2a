/*
 * Checks the trace functions, the log file they can feed, and the backup move for files.
 * TraceCapture sets the trace level and collects the emitted lines, so most trace tests compare
 * whole lines, tag and line feed included. The log tests run in a fixture that points the global
 * log file at a fresh folder; lines reach it from the trace functions while glbLogTraces is TRUE,
 * or directly through WriteLogLine. Tag, beep handler, log path and log switch are process-wide,
 * so a test that changes the tag, handler or switch puts it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The order matters: it follows the level at which each call starts to show, so that the output at
// a given level is a prefix of the full list.
void EmitAll() {
  TraceErr("e%d", 1);
  TraceError("e%d", 2);
  TraceImportant("i");
  TraceMsg("m");
  TraceWarning("w");
  TraceInfo("n");
  TraceStatus("s");
  TraceTimer("t");
}

TEST(Trace, LevelsAndLineFormats) {
  const std::vector<std::string> all = {
      "<TELVANA> ERR: e1\n",    "<TELVANA> Error! e2\n", "<TELVANA> i\n",
      "<TELVANA> m\n",          "<TELVANA> Warning! w\n", "<TELVANA> Info: n\n",
      "<TELVANA> Status: s\n",  "<TELVANA> Timer: t\n"};
  struct {
    int level;
    size_t count;
  } cases[] = {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 8}, {6, 8}, {99, 8}};
  // Level 1 lets the first 3 lines through, level 4 the first 6, and level 5 adds status and timer
  // together to make 8. Higher levels add nothing.
  for (auto c : cases) {
    TraceCapture trace(c.level);
    EmitAll();
    std::vector<std::string> expected(all.begin(), all.begin() + c.count);
    EXPECT_EQ(trace.Lines(), expected) << "level " << c.level;
  }
}

TEST(Trace, ProgramTag) {
  TraceCapture trace;
  SetTraceTag("KESTRUNE");
  TraceWarning("x");
  // The tag is global, so it is set back before the check, or later tests would see the other one.
  SetTraceTag("TELVANA");
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"<KESTRUNE> Warning! x\n"});
}

TEST(Trace, LongMessageIsCutAndLosesItsLineFeed) {
  TraceCapture trace;
  TraceMsg("%s", std::string(300, 'a').c_str());
  ASSERT_EQ(trace.Lines().size(), 1u);
  const std::string line = trace.Lines()[0];
  // The tag and its space take 10 characters, which leaves room for 244 of the 300 letters.
  EXPECT_EQ(line.size(), 254u);
  EXPECT_EQ(line.back(), 'a');
}

TEST(Trace, BeepFromLevelTwoThroughTheHandler) {
  // Static, because the handler is a lambda without captures and could not reach a local counter.
  static int beeps = 0;
  SetTraceBeepHandler([] { ++beeps; });
  {
    TraceCapture trace(1);
    TraceBeep();
  }
  EXPECT_EQ(beeps, 0);
  {
    TraceCapture trace(2);
    TraceBeep();
  }
  EXPECT_EQ(beeps, 1);
  SetTraceBeepHandler(nullptr);
  TraceBeep();  // headless: nothing happens
}

TEST(Trace, SystemErrorText) {
  TraceCapture trace;
  TraceSystemError(ENOENT);
  // An unknown error number has no text, but its line is still written.
  TraceSystemError(987654);
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"<TELVANA> ERR: No such file or directory\n",
                                                     "<TELVANA> ERR: \n"}));
}

class LogFileTest : public ::testing::Test {
 protected:
  // Each test writes into a folder of its own: the tests of one process share the root, and
  // none may read the lines another wrote.
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = platform::JoinPath(platform::Root(), "log-" + name);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ASSERT_TRUE(platform::MakeDirs(folder));
    path = platform::JoinPath(folder, "~BDA1Log.txt");
    ASSERT_TRUE(SetLogFile(path.c_str()));
  }
  // Switched off here so that traces from later tests do not go on into this test's file.
  void TearDown() override { glbLogTraces = FALSE; }
  std::string folder;
  std::string path;
};

TEST_F(LogFileTest, TraceLinesAreStampedWithAnEmptyLineAfterEach) {
  TraceCapture trace;
  glbLogTraces = TRUE;
  TraceWarning("value %s", "100%d");  // a "%" inside a message stays as it is
  const std::string log = ReadFile(path);
  // "dd.mm.yyyy hh:mm:ss  " then the line, CR LF, CR LF
  ASSERT_EQ(log.size(), 21 + std::string("<TELVANA> Warning! value 100%d").size() + 4);
  // The stamp is 21 characters long: 10 for the date, a space, 8 for the time and two spaces,
  // which start at index 19.
  EXPECT_EQ(log[2], '.');
  EXPECT_EQ(log[5], '.');
  EXPECT_EQ(log.substr(19, 2), "  ");
  EXPECT_EQ(log.substr(21), "<TELVANA> Warning! value 100%d\r\n\r\n");
}

TEST_F(LogFileTest, WriteLogLineStampsOnlyForOne) {
  EXPECT_TRUE(WriteLogLine(0, "a%d", 1));
  EXPECT_TRUE(WriteLogLine(2, "b"));
  EXPECT_TRUE(WriteLogLine(1, "c"));
  const std::string log = ReadFile(path);
  EXPECT_EQ(log.substr(0, 7), "a1\r\nb\r\n");
  // "a1" and "b" with their line ends make 7 characters; the stamp adds 21 and "c" with its line
  // end 3.
  EXPECT_EQ(log.size(), 7 + 21 + 3u);
  EXPECT_EQ(log.substr(log.size() - 3), "c\r\n");
}

TEST_F(LogFileTest, WriteFileLogLineCreatesAndAppends) {
  std::string drv = platform::JoinPath(folder, "rec.ts.drv");
  EXPECT_TRUE(WriteFileLogLine(drv.c_str(), 0, "x"));
  EXPECT_TRUE(WriteFileLogLine(drv.c_str(), 0, "y"));
  EXPECT_EQ(ReadFile(drv), "x\r\ny\r\n");
  EXPECT_FALSE(WriteFileLogLine("/nonexistent-dir/x.drv", 0, "z"));
}

TEST_F(LogFileTest, NoLineLostWhenThreadsTraceAtOnce) {
  TraceCapture trace(6);
  glbLogTraces = TRUE;
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) TraceInfo("thread %d line %d", t, i);
    });
  for (auto& th : threads) th.join();
  const std::string log = ReadFile(path);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) {
      std::string needle = "Info: thread " + std::to_string(t) + " line " + std::to_string(i) +
                           "\r\n\r\n";
      ASSERT_NE(log.find(needle), std::string::npos) << needle;
    }
  EXPECT_EQ(trace.Lines().size(), size_t(kThreads * kLines));
}

TEST_F(LogFileTest, SetLogFileRefusesOverlongPaths) {
  EXPECT_FALSE(SetLogFile(std::string(256, 'x').c_str()));
  // A refused path leaves the earlier one in force.
  EXPECT_EQ(GetLogFile(), path);
}

TEST(MoveToBackup, MovesReplacingAnOldBackup) {
  std::string file = platform::JoinPath(platform::Root(), "list.bda");
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // move.
  std::ofstream(file) << "new";
  std::ofstream(file + ".bak") << "old";
  EXPECT_TRUE(MoveToBackup(file.c_str()));
  EXPECT_FALSE(platform::IsFile(file));
  EXPECT_EQ(ReadFile(file + ".bak"), "new");
}

TEST(MoveToBackup, WithoutFileOnlyRemovesTheOldBackup) {
  std::string file = platform::JoinPath(platform::Root(), "gone.txt");
  std::ofstream(file + ".bak") << "old";
  // A missing file is no failure; the stale backup still goes.
  EXPECT_TRUE(MoveToBackup(file.c_str()));
  EXPECT_FALSE(platform::IsFile(file + ".bak"));
}

TEST(MoveToBackup, BackupThatStaysIsFailure) {
  // A folder of the backup's name cannot be removed by unlink.
  std::string file = platform::JoinPath(platform::Root(), "stuck.txt");
  std::ofstream(file) << "data";
  ASSERT_TRUE(platform::MakeDirs(file + ".bak"));
  EXPECT_FALSE(MoveToBackup(file.c_str()));
  // The source must stay untouched when the old backup cannot be cleared, or the data would be
  // lost.
  EXPECT_EQ(ReadFile(file), "data");
}

}  // namespace
