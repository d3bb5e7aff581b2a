/*
 * Checks the sending side of the mailbox: the text built for a job, the numbered value it is
 * stored under and the result reported when it can't be stored. The tests fill values directly,
 * call the writer, then read the values and the trace back. Since the lock has to belong to a
 * different process to be refused here, the lock test starts a child that holds it.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/system/MailboxWriter.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
#include "tests/foundation/MailboxChild.h"
#include "tests/foundation/MailboxTestSupport.h"

namespace {

using mailbox_test::Command;
using mailbox_test::MailboxChild;
using mailbox_test::MailboxKey;
using mailbox_test::PutDwordSlot;
using mailbox_test::PutSlot;
using mailbox_test::Slot;
using testing_support::TraceCapture;

class MailboxWriter : public ::testing::Test {
 protected:
  void SetUp() override { mailbox_test::ClearMailbox(); }
  // The lock wait is set for the whole process, so a replacement must not stay in force for later
  // tests.
  void TearDown() override { CRegistry::SetLockWait(nullptr); }
};

TEST(MailboxWriterText, BuildsTheMailboxCommand) {
  // The spaces around the code are trimmed: the expected text has one leading space of its own and
  // none before the first semicolon.
  CCmdLineParams p(" 010101 ");
  p.m_strProductKey = "_BDA";
  p.m_nDuration = 60;
  p.m_strServiceKey = "00010002000300000192";
  p.m_strFile = "C:\\rec\\a.ts";
  p.m_nFM = 1;
  p.m_nTO = 2;
  p.m_nSO = 5;
  p.m_nEO = 10;
  p.m_strProgramPath = "/not/written";
  std::string out;
  ASSERT_TRUE(BuildMailboxCmdLine(&p, out));
  EXPECT_EQ(out,
            " 010101;P: _BDA;D: 60;Key: 00010002000300000192;File: \"C:\\rec\\a.ts\" "
            ";FM: 1;TO: 2;SO: 5;EO: 10");
  EXPECT_FALSE(BuildMailboxCmdLine(nullptr, out));
}

TEST_F(MailboxWriter, TakesTheFirstValueThatDoesNotExist) {
  TraceCapture trace;
  const std::string key = MailboxKey();
  ASSERT_TRUE(PutSlot(1, "first"));
  ASSERT_TRUE(PutDwordSlot(2, 7));  // exists, though no reader can read it
  const std::string command = Command("010100", "/rec/new.ts");
  int slot = -1;
  EXPECT_EQ(WriteMailboxCommand(key.c_str(), command, &slot), MailboxWrite::Written);
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(Slot(1), "first");
  EXPECT_EQ(Slot(2), "<other>");
  EXPECT_EQ(Slot(3), command);
  EXPECT_TRUE(trace.Contains("Warning! CmdLine exist already: 1 - first"));
  EXPECT_TRUE(trace.Contains("Info: Write new CmdLine: 3 - " + command));
  // The lock is free again.
  DWORD lock = 9;
  ASSERT_TRUE(CRegistry().ReadDWORD(key.c_str(), "Lock", lock));
  // Starting from 9 shows that the 0 was really read from the stored lock value.
  EXPECT_EQ(lock, 0u);

  // A deleted value is free for the next command.
  ASSERT_TRUE(CRegistry().DeleteValue(key, "1"));
  EXPECT_EQ(WriteMailboxCommand(key.c_str(), "second", &slot), MailboxWrite::Written);
  // The lowest free number wins: 1 is reused although 4 is free too.
  EXPECT_EQ(slot, 1);
}

TEST_F(MailboxWriter, RefusesWhatNoReaderCouldRead) {
  TraceCapture trace;
  const std::string key = MailboxKey();
  // 519 characters and the terminating zero fill exactly 520 bytes; one character more would not
  // fit. The explicit length 5 keeps the zero inside "ab\0cd", which would otherwise end the
  // string after two characters.
  struct {
    const char* name;
    const char* key;
    std::string command;
    MailboxWrite result;
  } cases[] = {
      {"empty", key.c_str(), "", MailboxWrite::Refused},
      {"520 characters", key.c_str(), std::string(520, 'a'), MailboxWrite::Refused},
      {"zero byte", key.c_str(), std::string("ab\0cd", 5), MailboxWrite::Refused},
      {"no key", nullptr, "cmd", MailboxWrite::Refused},
      {"519 characters", key.c_str(), std::string(519, 'b'), MailboxWrite::Written},
  };
  // The order matters: the refused cases run while the mailbox is empty, so the last one must land
  // in value 1. A refusal sets the slot to 0, replacing the -1.
  for (const auto& c : cases) {
    int slot = -1;
    EXPECT_EQ(WriteMailboxCommand(c.key, c.command, &slot), c.result) << c.name;
    EXPECT_EQ(slot, c.result == MailboxWrite::Written ? 1 : 0) << c.name;
  }
  EXPECT_EQ(Slot(1), std::string(519, 'b'));  // and a reader's 520 bytes read it back
  EXPECT_EQ(Slot(2), "<none>");
  EXPECT_TRUE(trace.Contains("command longer than 519 characters"));

  // A job of a product without a mailbox goes nowhere.
  CCmdLineParams foreign("010100");
  foreign.m_strProductKey = "_XYZ";
  EXPECT_EQ(PostMailboxJob(foreign), MailboxWrite::Refused);
  CCmdLineParams job("010100");
  job.m_strProductKey = "_BDA";
  int slot = 0;
  EXPECT_EQ(PostMailboxJob(job, &slot), MailboxWrite::Written);
  // Value 1 still holds the 519 characters, and the refused foreign job used up no number.
  EXPECT_EQ(slot, 2);
  std::string expected;
  BuildMailboxCmdLine(&job, expected);
  EXPECT_EQ(Slot(2), expected);
}

TEST_F(MailboxWriter, AFullMailboxStoresNothingAndSaysSo) {
  TraceCapture trace;
  const std::string key = MailboxKey();
  for (int i = 1; i <= kMailboxSlots; ++i) ASSERT_TRUE(PutSlot(i, "old " + std::to_string(i)));
  int slot = -1;
  EXPECT_EQ(WriteMailboxCommand(key.c_str(), "lost", &slot), MailboxWrite::Full);
  EXPECT_EQ(slot, 0);
  // A full mailbox overwrites none of its waiting commands, and no value 21 is added past the end.
  for (int i = 1; i <= kMailboxSlots; ++i) EXPECT_EQ(Slot(i), "old " + std::to_string(i));
  EXPECT_EQ(Slot(21), "<none>");
  EXPECT_TRUE(trace.Contains("ERR: WriteMailboxCommand() mailbox " + key + " full"));
}

// Ignores the requested time and waits 1 ms, so running out of lock attempts doesn't slow the test
// down.
void FastLockWait(DWORD) { platform::Sleep(1); }

TEST_F(MailboxWriter, ALockHeldByAnotherProgramIsNeitherUsedNorReleased) {
  MailboxChild holder("hold");
  // Waiting for this line guarantees that the child has the lock before the writer tries for it.
  ASSERT_EQ(holder.ReadLine(), "held");
  CRegistry::SetLockWait(&FastLockWait);
  TraceCapture trace;
  const std::string key = MailboxKey();
  int slot = -1;
  EXPECT_EQ(WriteMailboxCommand(key.c_str(), "waiting", &slot), MailboxWrite::LockBusy);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(Slot(1), "<none>");
  EXPECT_TRUE(trace.Contains("mailbox lock of " + key + " not free"));
  // Still the holder's: this process can neither take it nor free it.
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::RegRoot::CurrentUser, key, k), platform::REG_OK);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_BUSY);

  holder.WriteLine("release");
  EXPECT_EQ(holder.Wait(), 0);  // the holder's own release worked
  // The same command goes through once the lock is free, so the failed attempt left nothing behind
  // that blocks a later one.
  EXPECT_EQ(WriteMailboxCommand(key.c_str(), "waiting", &slot), MailboxWrite::Written);
  EXPECT_EQ(slot, 1);
}

}  // namespace
