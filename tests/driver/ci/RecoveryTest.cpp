// What real modules do that the stack must live through: a module that stays busy during a
// write, one that loses its configuration or sends units over the buffer size, private
// resources, bursts that need many answers, newer resource versions and texts in parts. After
// each one the stack still answers a profile enquiry and delivers a CA PMT within a bounded
// number of poll periods of simulated time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/ci/Link.h"
#include "driver/ci/Physical.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Session.h"
#include "driver/ci/Trans.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/ci/CiRig.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

constexpr DWORD kPollMs = 300;  // the transport's poll period
constexpr int kServePolls = 20;

// Program 0x0203, version 5: CA descriptor of system 0x0B00 (the module's) and one video stream.
const Bytes kScrambledPmt{0x02, 0xB0, 0x18, 0x02, 0x03, 0xCB, 0x00, 0x00, 0xE1,
                          0x00, 0xF0, 0x06, 0x09, 0x04, 0x0B, 0x00, 0xE0, 0x64,
                          0x02, 0xE2, 0x00, 0xF0, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};

size_t CountEvents(const CiRig& rig, const std::string& prefix) {
  auto events = rig.cam.Events();
  return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
    return e.compare(0, prefix.size(), prefix) == 0;
  }));
}

size_t CountLines(const TraceCapture& trace, const std::string& text) {
  auto lines = trace.Lines();
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

// The stack has let the module go (and told the host the slot is empty).
bool Dropped(CiRig& rig, DWORD limitMs) {
  return rig.RunUntil([&] { return rig.stack->ResMng().ModuleState() == CResMng::MODULE_REMOVED; },
                      limitMs);
}

// Hands a new CA PMT to the stack, as the host front does, and runs until the module has it.
bool CaPmtArrives(CiRig& rig, DWORD limitMs) {
  size_t before = rig.cam.CaPmts().size();
  rig.stack->CI_ProcessPMTs(1);
  WORD length = static_cast<WORD>(kScrambledPmt.size());
  return rig.stack->CI_DecodePMT(kScrambledPmt.data(), length) == 1 &&
         rig.RunUntil([&] { return rig.cam.CaPmts().size() > before; }, limitMs);
}

// The module is served again: its CA session is open, a profile enquiry is answered and a CA
// PMT reaches it, each within `polls` poll periods.
::testing::AssertionResult StillServes(CiRig& rig, int polls = kServePolls) {
  const DWORD limit = polls * kPollMs;
  if (!rig.RunUntil([&] { return rig.stack->ResMng().ModuleState() == CResMng::MODULE_INFO &&
                                 rig.stack->ResMng().FindSession(RES_CLASS_CA, 1) != 0 &&
                                 rig.cam.Sessions().size() >= 4; }, limit))
    return ::testing::AssertionFailure() << "the module's sessions did not open";
  size_t profiles = CountEvents(rig, "host profile");
  if (!rig.cam.InjectApdu(RES_CLASS_RM, {0x9F, 0x80, 0x10, 0x00}))
    return ::testing::AssertionFailure() << "no resource manager session on the module";
  if (!rig.RunUntil([&] { return CountEvents(rig, "host profile") > profiles; }, limit))
    return ::testing::AssertionFailure() << "profile enquiry not answered";
  if (!CaPmtArrives(rig, limit)) return ::testing::AssertionFailure() << "CA PMT not delivered";
  if (!rig.cam.CaPmts().back().valid || !rig.cam.Descrambled().count(0x0203))
    return ::testing::AssertionFailure() << "the module could not use the CA PMT";
  return ::testing::AssertionSuccess();
}

// --- a busy module during a write ---

TEST(CiRecovery, WriteToAModuleBusyForFiveSecondsIsRetried) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  ASSERT_TRUE(StillServes(rig));
  TraceCapture trace;
  rig.cam.SetBusy(5000);  // the next poll's write meets a module that is busy for 5 s
  // tried each round for 4 s, then the link's retry
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("BUSY - timeout"); }, 2 * kPollMs + 4000));
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("retry"); }, kPollMs));
  EXPECT_TRUE(StillServes(rig));
  // the module was kept: no new connection, no reset
  EXPECT_EQ(CountEvents(rig, "create_t_c"), 1u);
  EXPECT_EQ(rig.host.resets, 1);
  EXPECT_EQ(rig.stack->ResMng().ModuleState(), CResMng::MODULE_INFO);
}

// The stack's lock is held through CI_MainLoop: a busy module is tried again in later rounds,
// never waited for inside one, so other callers of the stack do not wait either.
TEST(CiRecovery, ABusyModuleIsNotWaitedForInsideARound) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  TraceCapture trace;
  const DWORD slept = rig.slept;
  rig.cam.SetBusy(1000);
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("CAM busy"); }, 2 * kPollMs));
  rig.Run(1000);
  EXPECT_TRUE(StillServes(rig));
  EXPECT_EQ(rig.slept, slept);
  EXPECT_FALSE(trace.Contains("BUSY - timeout"));
  EXPECT_EQ(CountEvents(rig, "create_t_c"), 1u);
}

TEST(CiRecovery, ModuleThatStaysBusyIsDroppedAndTakenBack) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  TraceCapture trace;
  rig.cam.SetNeverFree(true);
  // three attempts of about 4 s each, then the connection goes as if the module were pulled
  ASSERT_TRUE(Dropped(rig, 14000));
  EXPECT_EQ(CountLines(trace, "BUSY - timeout"), 1u);  // the repeats are counted, not traced
  const RecordedMessage* status = rig.LastMessage(CI_HOST_SLOT_STATUS);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->data[1], CI_SLOT_EMPTY);
  rig.cam.SetNeverFree(false);
  EXPECT_TRUE(StillServes(rig, 40));
  EXPECT_EQ(rig.stack->Link().SlotState(), 3);
}

// --- a module that loses its configuration or sends units over the buffer size ---

TEST(CiRecovery, ModuleResetWhileInsertedIsConfiguredAgain) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  TraceCapture trace;
  rig.cam.SetReset(true);  // its registers read 0xFF until the COR is written again
  rig.cam.SetReset(false);
  ASSERT_FALSE(rig.cam.IsConfigured());
  ASSERT_TRUE(Dropped(rig, 2 * kPollMs));
  EXPECT_TRUE(StillServes(rig));
  EXPECT_TRUE(rig.cam.IsConfigured());
  EXPECT_EQ(rig.cam.NegotiatedBufferSize(), 128);
  EXPECT_EQ(rig.host.resets, 1);  // the CIS, COR and buffer size sufficed
  EXPECT_LE(trace.Lines().size() - CountLines(trace, "Status"), 6u);  // no storm of errors
}

TEST(CiRecovery, UnitOverTheBufferSizeCostsOneReinitialisation) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  TraceCapture trace;
  Bytes big{0x01, 0x00};
  big.resize(300, 0x55);
  rig.cam.InjectLpdu(big);
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("refused size 0x12C"); }, 2 * kPollMs));
  ASSERT_TRUE(Dropped(rig, kPollMs));
  EXPECT_TRUE(StillServes(rig));
  EXPECT_EQ(CountEvents(rig, "interface reset"), 2u);
  EXPECT_EQ(rig.host.resets, 1);
}

TEST(CiRecovery, ModuleThatKeepsFailingIsRetriedLessOften) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  TraceCapture trace;
  rig.cam.SetSizeOverride(300);  // every unit it offers, the size negotiation too, is too long
  rig.Run(180000);
  // without a back-off this is about an attempt every two seconds
  size_t attempts = CountEvents(rig, "interface reset") - 1;

  EXPECT_GE(attempts, 4u);
  EXPECT_LE(attempts, 14u);
  // each error text once a minute, then its count
  EXPECT_LE(CountLines(trace, "refused size 0x12C") - CountLines(trace, "0x12C (repeated"), 4u);
  EXPECT_TRUE(trace.Contains("refused size 0x12C (repeated"));
  rig.cam.SetSizeOverride(std::nullopt);
  EXPECT_TRUE(StillServes(rig, 150));  // the longest back-off and one bring-up
}

// --- a module whose attribute memory cannot be read ---

TEST(CiRecovery, AnUnreadableCisIsTracedOnceWithItsCount) {
  CiRig rig;
  rig.Open();
  rig.host.unreadableAttributes = true;
  TraceCapture trace;
  rig.cam.Insert();
  rig.Run(120000);  // bring-ups of 4 s each with growing pauses, read every 10 ms
  const size_t lines = CountLines(trace, "CISTPL_DEVICE_0A");
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines - CountLines(trace, "CISTPL_DEVICE_0A (repeated"), 2u);
  EXPECT_TRUE(trace.Contains("CISTPL_DEVICE_0A (repeated"));
  rig.host.unreadableAttributes = false;
  EXPECT_TRUE(StillServes(rig, 150));
}

// After a long fault the pauses between bring-ups are long; a module pulled and put back
// meanwhile, even in the middle of a bring-up, is looked at again at once.
TEST(CiRecovery, AModuleSeatedAgainAfterALongFaultIsFoundWithinFiveSeconds) {
  CiRig rig;
  rig.Open();
  rig.cam.SetNeverFree(true);
  rig.cam.Insert();
  rig.Run(180000);
  CPhysical& physical = rig.stack->Physical();
  ASSERT_TRUE(rig.RunUntil(
      [&] { return physical.CardManagerState() == CPhysical::PNP_WAIT_FREE; }, 40000));
  rig.cam.Remove();
  rig.Run(50);
  rig.cam.SetNeverFree(false);
  rig.cam.Insert();
  const DWORD seated = rig.now;
  ASSERT_TRUE(rig.RunUntil([&] { return physical.CardManagerState() == CPhysical::PNP_READY; },
                           40000));
  EXPECT_LE(rig.now - seated, 5000u);
  EXPECT_TRUE(StillServes(rig));
}

// --- private resources ---

TEST(CiRecovery, PrivateResourcesAreRefusedAndFreed) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  int sessions = rig.stack->Session().SessionCount();
  for (int i = 0; i < 40; ++i) rig.cam.OpenSession(0xC2000001 + static_cast<uint32_t>(i << 8));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.cam.OpenResults().size() >= 44; }, 200 * kPollMs));
  auto results = rig.cam.OpenResults();
  for (size_t i = 4; i < results.size(); ++i)
    EXPECT_EQ(results[i].status, SS_STATUS_NOT_EXISTING) << i;
  EXPECT_EQ(rig.stack->Session().SessionCount(), sessions);  // every entry was freed
  EXPECT_EQ(rig.cam.Sessions().size(), 4u);
  rig.cam.OpenSession(0x00400041);  // and the next request of a resource it offers is granted
  ASSERT_TRUE(rig.RunUntil([&] { return rig.cam.OpenResults().size() == 45; }));
  EXPECT_EQ(rig.cam.OpenResults().back().status, SS_STATUS_OK);
  EXPECT_TRUE(StillServes(rig));
}

// --- the host's own answers ---

TEST(CiRecovery, BurstOfSessionRequestsGetsEveryAnswer) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  for (int i = 0; i < 16; ++i) rig.cam.OpenSession(0x00240041);  // date-time takes any number
  // every date-time session sends its enquiry and gets its date_time
  ASSERT_TRUE(rig.RunUntil([&] { return rig.cam.DateTimes().size() >= 17; }, 100 * kPollMs));
  rig.Run(10 * kPollMs);
  EXPECT_EQ(rig.cam.OpenResults().size(), 20u);
  for (const auto& r : rig.cam.OpenResults()) EXPECT_EQ(r.status, SS_STATUS_OK);
  EXPECT_EQ(rig.cam.Sessions().size(), 20u);
  EXPECT_EQ(rig.stack->Session().SessionCount(), 20);
  EXPECT_EQ(rig.cam.DateTimes().size(), 17u);
  EXPECT_TRUE(StillServes(rig));
}

TEST(CiRecovery, FloodOfRequestsIsAnsweredInFullAndTheHostGetsItsTurns) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  size_t profiles = CountEvents(rig, "host profile");
  const size_t kFlood = 300;  // profile enquiries; the module keeps DA until the last is read
  for (size_t i = 0; i < kFlood; ++i) rig.cam.InjectApdu(RES_CLASS_RM, {0x9F, 0x80, 0x10, 0x00});
  rig.Run(10 * kPollMs);
  ASSERT_LT(CountEvents(rig, "host profile"), profiles + kFlood);
  // a CA PMT of the host's does not wait for the end of the flood
  ASSERT_TRUE(CaPmtArrives(rig, kServePolls * kPollMs));
  EXPECT_LT(CountEvents(rig, "host profile"), profiles + kFlood);
  size_t most = 0;
  ASSERT_TRUE(rig.RunUntil([&] {
    most = std::max(most, rig.stack->Trans().QueuedBytes(1));
    return CountEvents(rig, "host profile") == profiles + kFlood;
  }, 1000 * kPollMs));
  EXPECT_LT(most, CTrans::kQueueBytes - CTrans::kAnswerRoom);  // the answers never piled up
  EXPECT_TRUE(StillServes(rig));
}

// --- interoperability ---

TEST(CiRecovery, HigherResourceVersionsOpenAtTheHostsVersion) {
  platform::VcamConfig config;
  config.resourceVersion = 3;  // every resource, application information v3 among them
  CiRig rig(config);
  ASSERT_TRUE(rig.BringUp());
  rig.stack->CI_EnterMenu(1);  // the MMI session, asked for at version 3 too
  EXPECT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
  EXPECT_TRUE(StillServes(rig));
}

TEST(CiRecovery, MenuTextsInPartsAreJoined) {
  platform::VcamConfig config;
  config.textPartSize = 4;  // "Lumivox CAM" leaves as "Lumi", "vox ", "CAM"
  config.menuPartSize = 25;
  CiRig rig(config);
  ASSERT_TRUE(rig.BringUp());
  rig.stack->CI_EnterMenu(1);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; }));
  const RecordedMessage* menu = rig.LastMessage(CI_HOST_MENU);
  Bytes expected{CI_HOST_MENU, 0, 6};
  for (const char* t : {"Lumivox CAM", "Main menu", "Select an item", "Smart card",
                        "Parental control", "Language"}) {
    expected.insert(expected.end(), t, t + strlen(t));
    expected.push_back(0);
  }
  expected.push_back(0);
  EXPECT_EQ(menu->data, expected);
  rig.stack->CI_MenuAnswer(1, 1);  // the list comes in parts as well
  ASSERT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_LIST) != nullptr; }));
  EXPECT_EQ(rig.LastMessage(CI_HOST_LIST)->data[2], 5);
  EXPECT_TRUE(StillServes(rig));
}

}  // namespace
