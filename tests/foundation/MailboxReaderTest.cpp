#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/system/CmdLineProcess.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/Trace.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
#include "tests/foundation/MailboxChild.h"
#include "tests/foundation/MailboxTestSupport.h"

namespace {

using namespace std::chrono_literals;
using mailbox_test::Command;
using mailbox_test::MailboxChild;
using mailbox_test::MailboxKey;
using mailbox_test::PutDwordSlot;
using mailbox_test::PutSlot;
using mailbox_test::Slot;
using testing_support::TraceCapture;

// Only a guard against a hang: everything here happens within milliseconds.
constexpr auto kGenerous = 30s;

// What the callback received, in order.
struct Received {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<CCmdLineParams> jobs;
  std::function<void(const CCmdLineParams&)> also;  // runs on the worker, after recording
};
Received g_received;

void Collect(const CCmdLineParams* params) {
  std::function<void(const CCmdLineParams&)> also;
  {
    std::lock_guard<std::mutex> guard(g_received.lock);
    g_received.jobs.push_back(*params);
    also = g_received.also;
  }
  g_received.changed.notify_all();
  if (also) also(*params);
}

bool WaitForJobs(size_t count) {
  std::unique_lock<std::mutex> lock(g_received.lock);
  return g_received.changed.wait_for(lock, kGenerous,
                                     [&] { return g_received.jobs.size() >= count; });
}

std::vector<std::string> ReceivedFiles() {
  std::lock_guard<std::mutex> guard(g_received.lock);
  std::vector<std::string> files;
  for (const auto& job : g_received.jobs) files.push_back(job.m_strFile);
  return files;
}

bool WaitUntil(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::Sleep(5);
  }
  return true;
}

void FastLockWait(DWORD) { platform::Sleep(1); }

class MailboxReader : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_received.lock);
      g_received.jobs.clear();
      g_received.also = nullptr;
    }
    CCmdLineProcess::SetRegistryCallback(&Collect);
    m_reader.SetPauses(0, 20);
    mailbox_test::ClearMailbox();
  }
  void TearDown() override {
    m_reader.StopRegistryCheck();
    CCmdLineProcess::SetRegistryCallback(nullptr);
    CRegistry::SetLockWait(nullptr);
  }
  BOOL Start(WORD type = 1, WORD index = 0) {
    return m_reader.StartRegistryCheck(m_key.c_str(), "TelvanaRegistryNotifyEvent", type, index);
  }

  const std::string m_key = MailboxKey();
  CCmdLineProcess m_reader;
};

TEST_F(MailboxReader, ProductsAndStartArguments) {
  TraceCapture trace;
  struct {
    const char* product;
    bool known;
  } cases[] = {{"_BDA", true}, {"_BDA ", false}, {"_bda", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    std::string key = "old", event = "old";
    EXPECT_EQ(CCmdLineProcess::GetRegistryKey(c.product, key) != 0, c.known);
    EXPECT_EQ(key, c.known ? "SOFTWARE\\Korvalen\\Lumivox\\CmdLine" : "");
    EXPECT_EQ(CCmdLineProcess::Init(c.product, event) != 0, c.known);
    EXPECT_EQ(event, c.known ? "TelvanaRegistryNotifyEvent" : "old");
  }
  EXPECT_TRUE(trace.Contains("ERR: CCmdLineProcess::GetRegistryKey() Unknow Product!"));
  EXPECT_TRUE(trace.Contains("ERR: CCmdLineProcess::Init() Unknow Product!"));

  EXPECT_FALSE(m_reader.TriggerRegistryCheck());  // not started
  EXPECT_FALSE(m_reader.StartRegistryCheck(nullptr, "e", 1, 0));
  EXPECT_FALSE(m_reader.StartRegistryCheck("", "e", 1, 0));
  EXPECT_TRUE(trace.Contains("CCmdLineProcess::StartRegistryCheck() lpstrRegistryKey = NULL"));
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Start());  // one reader per object
  EXPECT_TRUE(m_reader.IsRunning());
}

// Several instances share the mailbox: this one takes its own commands in the order of the
// value names, leaves those of other receivers alone and clears out what nobody can take.
TEST_F(MailboxReader, TakesItsOwnLeavesOthersAndConsumesWhatNobodyCanTake) {
  TraceCapture trace;
  const std::string otherCategory = Command("010201", "/rec/other-category.ts");
  const std::string otherIndex = Command("010101", "/rec/other-index.ts");
  ASSERT_TRUE(PutSlot(1, Command("010100", "/rec/own-1.ts")));
  ASSERT_TRUE(PutSlot(2, otherCategory));
  ASSERT_TRUE(PutSlot(3, "xxx"));  // left by a pass that crashed
  ASSERT_TRUE(PutSlot(4, Command("0101", "/rec/short-code.ts")));
  ASSERT_TRUE(PutSlot(5, " 010100;P: _BDA;D: 60;Key: k"));  // malformed, for this receiver
  ASSERT_TRUE(PutSlot(6, Command("010100", "/rec/foreign.ts", "_XYZ")));
  ASSERT_TRUE(PutDwordSlot(7, 5));
  ASSERT_TRUE(PutSlot(8, Command("010100", std::string(600, 'L'))));
  ASSERT_TRUE(PutSlot(9, Command("010100", "/rec/own-2.ts")));
  ASSERT_TRUE(PutSlot(10, otherIndex));
  ASSERT_TRUE(PutSlot(12, Command("010100", "/rec/own-3.ts")));  // after a gap

  ASSERT_TRUE(Start(1, 0));
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  ASSERT_TRUE(WaitForJobs(3));
  EXPECT_EQ(ReceivedFiles(),
            (std::vector<std::string>{"/rec/own-1.ts", "/rec/own-2.ts", "/rec/own-3.ts"}));
  ASSERT_TRUE(WaitUntil([] {
    for (int slot : {1, 3, 4, 5, 6, 7, 8, 9, 12})
      if (Slot(slot) != "<none>") return false;
    return true;
  }));
  EXPECT_EQ(Slot(2), otherCategory);
  EXPECT_EQ(Slot(10), otherIndex);
  {
    std::lock_guard<std::mutex> guard(g_received.lock);
    const CCmdLineParams& first = g_received.jobs[0];
    EXPECT_EQ(first.m_strProductKey, "_BDA");
    EXPECT_EQ(first.m_nDuration, 60);
    EXPECT_EQ(first.m_strServiceKey, "00010002000300000192");
  }
  EXPECT_TRUE(trace.Contains("value 4 removed, invalid device code"));
  EXPECT_TRUE(trace.Contains("value 5 removed, malformed"));
  EXPECT_TRUE(trace.Contains("Error in ParseCmdLine( 010100;P: _BDA;D: 60;Key: k)"));
  EXPECT_TRUE(trace.Contains("value 6 removed, for another product"));
  EXPECT_TRUE(trace.Contains("value 7 removed, no text"));
  EXPECT_TRUE(trace.Contains("value 8 removed, longer than 519 characters"));
  EXPECT_TRUE(trace.Contains("No Valid Cmdline found! Other Hardware?"));
  EXPECT_TRUE(trace.Contains("Send a new Event to MainFrame"));
  EXPECT_TRUE(trace.Contains("CCmdLineProcess::DeleteAllRegistryKeys() Regkey: " + m_key));

  // Nothing is delivered twice, however often the reader looks again. (Cleared before the
  // trigger: the reader may trace its look before this thread runs on.)
  trace.Clear();
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  ASSERT_TRUE(WaitUntil([&] { return trace.Contains("+ + + RegistryChangeEvent + + +"); }));
  EXPECT_EQ(ReceivedFiles().size(), 3u);
  EXPECT_EQ(Slot(2), otherCategory);
}

// A command written at any moment of a pass is taken without a trigger: during the callback,
// and after the pass's last look, when only the notification armed before it can tell.
TEST_F(MailboxReader, NoCommandWaitsForALaterChange) {
  {
    std::lock_guard<std::mutex> guard(g_received.lock);
    g_received.also = [](const CCmdLineParams& job) {
      if (job.m_strFile == "/rec/a.ts")
        WriteMailboxCommand(MailboxKey().c_str(), Command("010100", "/rec/b.ts"));
    };
  }
  ASSERT_TRUE(Start(1, 0));
  ASSERT_EQ(WriteMailboxCommand(m_key.c_str(), Command("010100", "/rec/a.ts")),
            MailboxWrite::Written);
  ASSERT_TRUE(WaitForJobs(2));

  // Writes one command the moment a look has found nothing to take.
  static std::atomic<bool> written{false};
  written = false;
  struct Hook {
    static void Write(const char* line) {
      if (std::strstr(line, "Give no valid Cmdline back!") && !written.exchange(true))
        WriteMailboxCommand(MailboxKey().c_str(), Command("010100", "/rec/c.ts"));
    }
  };
  const int level = glbTraceLevel;
  glbTraceLevel = TRACE_STATUS;
  SetTraceOutputHook(&Hook::Write);
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  bool delivered = WaitForJobs(3);
  SetTraceOutputHook(nullptr);
  glbTraceLevel = level;
  ASSERT_TRUE(delivered);
  EXPECT_EQ(ReceivedFiles(), (std::vector<std::string>{"/rec/a.ts", "/rec/b.ts", "/rec/c.ts"}));
}

// Twenty values no reader takes fill the mailbox; the reader frees those that nobody ever can.
TEST_F(MailboxReader, AFullMailboxIsFreedOfWhatNobodyCanTake) {
  TraceCapture trace;
  for (int slot = 1; slot <= 18; ++slot)
    ASSERT_TRUE(PutSlot(slot, Command("010300", "/rec/other-" + std::to_string(slot) + ".ts")));
  ASSERT_TRUE(PutSlot(19, "garbage"));
  ASSERT_TRUE(PutSlot(20, Command("01010", "/rec/odd-code.ts")));
  const std::string mine = Command("010100", "/rec/mine.ts");
  EXPECT_EQ(WriteMailboxCommand(m_key.c_str(), mine), MailboxWrite::Full);

  ASSERT_TRUE(Start(1, 0));
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  ASSERT_TRUE(WaitUntil([] { return Slot(19) == "<none>" && Slot(20) == "<none>"; }));
  int slot = 0;
  EXPECT_EQ(WriteMailboxCommand(m_key.c_str(), mine, &slot), MailboxWrite::Written);
  EXPECT_EQ(slot, 19);
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_EQ(ReceivedFiles(), std::vector<std::string>{"/rec/mine.ts"});
  for (int other = 1; other <= 18; ++other)
    EXPECT_EQ(Slot(other), Command("010300", "/rec/other-" + std::to_string(other) + ".ts"));
}

// The reader neither works without the lock nor frees another live program's lock; it tries
// again until the lock is free.
TEST_F(MailboxReader, ALockHeldByAnotherProgramIsWaitedOut) {
  MailboxChild holder("hold");
  ASSERT_EQ(holder.ReadLine(), "held");
  CRegistry::SetLockWait(&FastLockWait);
  TraceCapture trace;
  ASSERT_TRUE(PutSlot(1, Command("010100", "/rec/locked-out.ts")));
  ASSERT_TRUE(Start(1, 0));
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  ASSERT_TRUE(WaitUntil([&] { return trace.Contains("mailbox lock of " + m_key + " not free"); }));
  EXPECT_EQ(Slot(1), Command("010100", "/rec/locked-out.ts"));  // not taken without the lock
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::RegRoot::CurrentUser, m_key, k), platform::REG_OK);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_BUSY);  // still held, not released by the reader
  EXPECT_TRUE(ReceivedFiles().empty());

  holder.WriteLine("release");
  EXPECT_EQ(holder.Wait(), 0);  // the holder released its own lock
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_EQ(ReceivedFiles(), std::vector<std::string>{"/rec/locked-out.ts"});
}

// Job launchers in other processes write while the reader runs; no trigger is used, so every
// command reaches the reader by the change notification alone.
TEST_F(MailboxReader, ManyWriterProcessesEveryCommandExactlyOnce) {
  constexpr int kWriters = 4;
  constexpr int kCommandsEach = 12;
  std::vector<std::unique_ptr<MailboxChild>> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(std::make_unique<MailboxChild>(
        "write",
        std::vector<std::string>{"LUMIVOX_MAILBOX_WRITER=" + std::to_string(w),
                                 "LUMIVOX_MAILBOX_COUNT=" + std::to_string(kCommandsEach)}));
  const std::string other1 = Command("010200", "/rec/other-1.ts");
  const std::string other2 = Command("010101", "/rec/other-2.ts");
  ASSERT_TRUE(PutSlot(1, other1));
  ASSERT_TRUE(PutSlot(2, other2));
  ASSERT_TRUE(Start(1, 0));
  for (auto& writer : writers) writer->WriteLine("go");

  std::multiset<std::string> written;
  for (auto& writer : writers) {
    for (std::string file; !(file = writer->ReadLine()).empty();) written.insert(file);
    EXPECT_EQ(writer->Wait(), 0);
  }
  ASSERT_EQ(written.size(), size_t(kWriters * kCommandsEach));
  ASSERT_TRUE(WaitForJobs(written.size()));
  ASSERT_TRUE(WaitUntil([] {
    for (int slot = 3; slot <= kMailboxSlots; ++slot)
      if (Slot(slot) != "<none>") return false;
    return true;
  }));
  std::vector<std::string> received = ReceivedFiles();
  std::multiset<std::string> delivered(received.begin(), received.end());
  EXPECT_EQ(delivered, written);  // each once: none lost, none twice
  EXPECT_EQ(Slot(1), other1);
  EXPECT_EQ(Slot(2), other2);
}

TEST_F(MailboxReader, WithoutAReceiverCommandsAreConsumedAndTraced) {
  TraceCapture trace;
  CCmdLineProcess::SetRegistryCallback(nullptr);
  ASSERT_TRUE(PutSlot(1, Command("010100", "/rec/nobody.ts")));
  ASSERT_TRUE(Start(1, 0));
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  ASSERT_TRUE(WaitUntil([] { return Slot(1) == "<none>"; }));
  EXPECT_TRUE(
      trace.Contains("CCmdLineProcess::CheckRegistryComanndos() g_RegistryCallback = NULL"));
}

// A stop ends the wait for a change and the pause between commands at once: the worker ends by
// itself and is never given up.
TEST_F(MailboxReader, StopEndsWaitsAndPausesAtOnce) {
  TraceCapture trace;
  ASSERT_TRUE(Start(1, 0));
  EXPECT_TRUE(m_reader.StopRegistryCheck());
  EXPECT_EQ(m_reader.GetState(), CWorkerThread::STATE_STOPPED);
  EXPECT_EQ(m_reader.GetExitCode(), CWorkerThread::EXIT_NORMAL);
  EXPECT_FALSE(m_reader.TriggerRegistryCheck());

  // Started again, it pauses 10 s after a command before it takes the next; the stop cuts the
  // pause short and the next command stays for a later reader.
  m_reader.SetPauses(10000, 1000);
  ASSERT_TRUE(PutSlot(1, Command("010100", "/rec/pause.ts")));
  ASSERT_TRUE(PutSlot(2, Command("010100", "/rec/next.ts")));
  ASSERT_TRUE(Start(1, 0));
  ASSERT_TRUE(m_reader.TriggerRegistryCheck());
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(m_reader.StopRegistryCheck());
  EXPECT_EQ(m_reader.GetExitCode(), CWorkerThread::EXIT_NORMAL);
  EXPECT_TRUE(trace.Contains("Exit the RegistryChangeEvent Thread!!!") ||
              trace.Contains("+ + + Close RegistryChangeEvent Thread! + + +"));
  EXPECT_EQ(Slot(2), Command("010100", "/rec/next.ts"));
  EXPECT_EQ(ReceivedFiles(), std::vector<std::string>{"/rec/pause.ts"});
}

}  // namespace
