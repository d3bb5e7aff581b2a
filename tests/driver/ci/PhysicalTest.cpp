// The physical layer: module initialisation, buffer size negotiation, timeouts, the size and
// status registers, the pending list, and removal of the module in each state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/ci/CisCheck.h"
#include "driver/ci/ItcHlp.h"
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

int CountCamEvents(const CiRig& rig, const std::string& prefix) {
  int n = 0;
  for (const std::string& e : rig.cam.Events()) n += e.compare(0, prefix.size(), prefix) == 0;
  return n;
}

TEST(CiPhysical, BufferSizeIsTheModulesAtMost256) {
  struct Case {
    uint16_t module;
    WORD negotiated;
  } cases[] = {{0x0400, 256}, {0x0080, 128}, {16, 16}};
  for (const Case& c : cases) {
    platform::VcamConfig config;
    config.bufferSize = c.module;
    CiRig rig(config);
    ASSERT_TRUE(rig.BringUp()) << c.module;
    EXPECT_EQ(rig.stack->Physical().BufferSize(), c.negotiated);
    EXPECT_EQ(rig.stack->Link().BufferSize(), c.negotiated);
    EXPECT_EQ(rig.cam.NegotiatedBufferSize(), c.negotiated);
    // menus of several LPDUs come through at every size
    rig.stack->CI_EnterMenu(1);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.LastMessage(CI_HOST_MENU) != nullptr; })) << c.module;
  }
}

TEST(CiPhysical, LinkRefusesABufferBelowSixteen) {
  platform::VcamConfig config;
  config.bufferSize = 8;
  CiRig rig(config);
  TraceCapture trace;
  rig.Open();
  rig.cam.Insert();
  rig.Run(3000);
  EXPECT_TRUE(trace.Contains("buffer size 8 of slot 0 out of range"));
  EXPECT_EQ(rig.stack->Trans().ConnectionCount(), 0);
}

TEST(CiPhysical, ModuleThatNeverGetsFreeIsResetAgain) {
  CiRig rig;
  TraceCapture trace;
  rig.cam.SetNeverFree(true);
  rig.Open();
  rig.cam.Insert();
  rig.Run(3000);
  EXPECT_EQ(rig.stack->Physical().CardManagerState(), CPhysical::PNP_WAIT_FREE);
  EXPECT_EQ(rig.host.resets, 1);
  EXPECT_TRUE(rig.RunUntil([&] { return trace.Contains("TIMEOUT in PHYS_CheckTimeout state 3"); }, 4100));
  // after the settling time that precedes each reset
  EXPECT_TRUE(rig.RunUntil([&] { return rig.host.resets == 2; }, 400));
  rig.cam.SetNeverFree(false);  // the next attempt succeeds
  EXPECT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().ModuleState() == CResMng::MODULE_INFO; }));
}

// The module's reset line is held for half a second and the module given time before and after
// it; the rounds go on all the while, so no caller of the stack waits for a reset.
TEST(CiPhysical, TheRoundsGoOnWhileTheModuleIsReset) {
  CiRig rig;
  rig.Open();
  rig.cam.Insert();
  int roundsHeld = 0;
  ASSERT_TRUE(rig.RunUntil([&] {
    if (rig.host.resets == 1 && rig.cam.ReadAttribute(0) == 0xFF) ++roundsHeld;
    return !rig.host.resetHolds.empty() && rig.host.resetHolds[0].over;
  }, 3000));
  const CVcamHost::ResetHold hold = rig.host.resetHolds[0];
  EXPECT_GE(hold.released - hold.raised, 500u);
  EXPECT_GE(roundsHeld, 45);
  // the module is first looked at again 800 ms after the release
  ASSERT_TRUE(rig.RunUntil([&] { return CountCamEvents(rig, "cor ") == 1; }));
  EXPECT_GE(rig.now - hold.released, 800u);
  EXPECT_TRUE(rig.RunUntil([&] {
    return rig.stack->ResMng().ModuleState() == CResMng::MODULE_INFO && rig.cam.Sessions().size() >= 4;
  }));
  EXPECT_EQ(rig.host.resets, 1);
}

TEST(CiPhysical, StatusAllOnesMeansNoAnswerNotFree) {
  // The CIS names index 0x0E, the module wants 0x0F: its registers stay unmapped (0xFF). With
  // the status masked to 0xC3, FR would look set; the raw value says nobody answers.
  Bytes cis = platform::VirtualCam::DefaultCis();
  CCisCheck check(cis.data(), cis.size());
  int config = check.FindTuple(0, cis.size(), 0x1A);
  int entry = check.FindTuple(0, cis.size(), 0x1B);
  cis[config + 3] = 0x0E;
  cis[entry + 2] = 0xCE;
  platform::VcamConfig vc;
  vc.cis = cis;
  CiRig rig(vc);
  TraceCapture trace;
  rig.Open();
  rig.cam.Insert();
  rig.Run(2000);
  EXPECT_EQ(rig.cam.Cor(), 0x0E);
  EXPECT_FALSE(rig.cam.IsConfigured());
  EXPECT_EQ(rig.stack->Physical().CardManagerState(), CPhysical::PNP_RESET);
  EXPECT_TRUE(rig.RunUntil([&] { return trace.Contains("TIMEOUT in PHYS_CheckTimeout state 2"); }, 4100));
  EXPECT_EQ(rig.stack->Link().SlotState(), 1);  // never connected
}

TEST(CiPhysical, SizeRegistersOfAllOnesAreAnError) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  TraceCapture trace;
  rig.cam.SetSizeOverride(0xFFFF);
  rig.cam.InjectLpdu({0x01, 0x00, 0x80, 0x02, 0x01, 0x00});
  ASSERT_TRUE(rig.RunUntil([&] { return trace.Contains("refused size 0xFFFF"); }, 2000));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().ModuleState() == CResMng::MODULE_REMOVED; }, 2000));
  EXPECT_TRUE(trace.Contains("PHYS_ReceiveData returns W_SEACH"));
  // a module that answers properly again is taken as a new one
  rig.cam.Remove();
  rig.cam.SetSizeOverride(std::nullopt);
  rig.Run(200);
  rig.cam.Insert();
  EXPECT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().ModuleState() == CResMng::MODULE_INFO; }));
}

TEST(CiPhysical, LpduWaitingWhenTheHostWritesIsDeliveredFirst) {
  CiRig rig;
  ASSERT_TRUE(rig.BringUp());
  rig.Run(500);
  CItcHlp& itc = rig.stack->Itc();
  BYTE route;
  ITC_Msg msg;
  while (itc.ITC_Receive(CI_TASK_LINK, route, msg)) {
  }
  Bytes waiting{0x01, 0x00, 0x80, 0x02, 0x01, 0x00};
  rig.cam.InjectLpdu(waiting);
  const BYTE poll[] = {0xA0, 0x01, 0x01};
  Bytes lpdu{0x01, 0x00};
  lpdu.insert(lpdu.end(), poll, poll + 3);
  ASSERT_EQ(rig.stack->Physical().PHYS_DRVWrite(0, lpdu.data(), static_cast<WORD>(lpdu.size())), 0);
  EXPECT_EQ(rig.stack->Physical().PendingCount(), 1u);
  // the poll hands the waiting LPDU on before the module's answer to the write
  rig.stack->Physical().PHYSICAL_ProcessMsg(0, 0, nullptr);
  ASSERT_TRUE(itc.ITC_Receive(CI_TASK_LINK, route, msg));
  EXPECT_EQ(msg.code, LN_LPDU);
  EXPECT_EQ(msg.data, waiting);
  rig.stack->Physical().PHYSICAL_ProcessMsg(0, 0, nullptr);
  ASSERT_TRUE(itc.ITC_Receive(CI_TASK_LINK, route, msg));
  EXPECT_EQ(msg.data[0], 0x01);
  EXPECT_EQ(msg.data[2], 0x80);  // the module's status byte for the poll
  EXPECT_EQ(rig.stack->Physical().PendingCount(), 0u);
}

// Removal at the points where a module is most often pulled: the stack forgets the module,
// tells the host, and takes the next module as a new one.
TEST(CiPhysical, RemovalInEachState) {
  struct Case {
    const char* when;
    std::function<bool(CiRig&)> setUp;  // brings the rig to the state; false when it failed
  } cases[] = {
      {"while its reset line is held",
       [](CiRig& r) {
         r.Open();
         r.cam.Insert();
         return r.RunUntil([&] { return r.host.resets == 1; });
       }},
      {"while waiting for FR",
       [](CiRig& r) {
         r.cam.SetNeverFree(true);
         r.Open();
         r.cam.Insert();
         return r.RunUntil([&] { return r.stack->Physical().CardManagerState() == CPhysical::PNP_WAIT_FREE; });
       }},
      {"once connected, before the sessions",
       [](CiRig& r) {
         r.Open();
         r.cam.Insert();
         return r.RunUntil([&] { return r.stack->Trans().ConnectionCount() == 1; });
       }},
      {"with the sessions open", [](CiRig& r) { return r.BringUp(); }},
      {"with a menu shown",
       [](CiRig& r) {
         if (!r.BringUp()) return false;
         r.stack->CI_EnterMenu(1);
         return r.RunUntil([&] { return r.LastMessage(CI_HOST_MENU) != nullptr; });
       }},
      {"while the module answers slowly",
       [](CiRig& r) {
         if (!r.BringUp()) return false;
         r.cam.SetAnswerDelay(2000);
         r.stack->CI_EnterMenu(1);
         r.Run(500);
         return r.cam.PendingOutput() > 0;
       }},
  };
  for (const Case& c : cases) {
    CiRig rig;
    ASSERT_TRUE(c.setUp(rig)) << c.when;
    bool wasConnected = rig.stack->Trans().ConnectionCount() > 0;
    rig.cam.Remove();
    ASSERT_TRUE(rig.RunUntil([&] {
      return rig.stack->Physical().CardManagerState() == CPhysical::PNP_NO_MODULE &&
             rig.stack->Trans().ConnectionCount() == 0 && rig.stack->Session().SessionCount() == 0 &&
             (!wasConnected || rig.stack->ResMng().ModuleState() == CResMng::MODULE_REMOVED);
    }, 10000)) << c.when;
    EXPECT_TRUE(rig.host.resetHolds.back().over) << c.when;  // the line is not left held
    if (wasConnected) {
      EXPECT_EQ(rig.stack->ResMng().ModuleState(), CResMng::MODULE_REMOVED) << c.when;
      const RecordedMessage* status = rig.LastMessage(CI_HOST_SLOT_STATUS);
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(status->data[1], CI_SLOT_EMPTY) << c.when;
      EXPECT_TRUE(rig.stack->ResMng().CaSystemIds().empty());
    }
    rig.cam.SetNeverFree(false);
    rig.cam.SetAnswerDelay(0);
    rig.cam.Insert();
    EXPECT_TRUE(rig.RunUntil([&] {
      return rig.stack->ResMng().ModuleState() == CResMng::MODULE_INFO && rig.cam.Sessions().size() >= 4;
    })) << c.when;
  }
}

}  // namespace
