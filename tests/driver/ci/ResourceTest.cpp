// The resource manager's decisions on the module's session requests, and the slot report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/ci/ResMng.h"
#include "driver/ci/Session.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/ci/CiRig.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

class CiResources : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.BringUp()); }
  // Asks for a session and returns the status of the answer; -1 when none came.
  int Open(uint32_t resource) {
    size_t before = rig.cam.OpenResults().size();
    rig.cam.OpenSession(resource);
    if (!rig.RunUntil([&] { return rig.cam.OpenResults().size() > before; }, 3000)) return -1;
    return rig.cam.OpenResults().back().status;
  }
  CiRig rig;
};

// Each is refused as not existing, so that the module's session entry is freed.
TEST_F(CiResources, RequestsTheHostDoesNotServe) {
  const uint32_t cases[] = {
      0x00990041,  // unknown class
      0x00200041,  // host control, not offered
      0x00600041,  // low-speed communications without a modem type
      0xC2000001,  // someone else's private resource
  };
  int sessions = rig.stack->Session().SessionCount();
  for (uint32_t c : cases) EXPECT_EQ(Open(c), 0xF0) << std::hex << c;
  EXPECT_EQ(rig.stack->Session().SessionCount(), sessions);
}

TEST_F(CiResources, SingleSessionResources) {
  EXPECT_EQ(Open(0x00400041), 0x00);
  EXPECT_EQ(Open(0x00400041), 0xF3);  // the MMI is busy
  EXPECT_EQ(Open(0xC1700001), 0x00);  // PIN
  EXPECT_EQ(Open(0xC1700001), 0xF3);
  EXPECT_EQ(Open(0x00030041), 0x00);  // conditional access takes any number
  uint16_t mmi = 0;
  for (auto& [ssnb, res] : rig.cam.Sessions())
    if (res == 0x00400041) mmi = ssnb;
  ASSERT_NE(mmi, 0);
  rig.cam.CloseSession(mmi);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.stack->ResMng().FindSession(RES_CLASS_MMI, 1) == 0; }));
  EXPECT_EQ(Open(0x00400041), 0x00);
}

// A newer version than the host's is opened at the host's version, with one answer.
TEST_F(CiResources, NewerVersionsOpenAtTheHostsVersion) {
  const uint32_t cases[] = {0x00010042, 0x00020043, 0x00400042};
  for (uint32_t c : cases) {
    EXPECT_EQ(Open(c), 0x00) << std::hex << c;
    EXPECT_EQ(rig.cam.OpenResults().back().resource, (c & ~0x3Fu) | 1) << std::hex << c;
  }
  EXPECT_EQ(rig.cam.OpenResults().size(), 7u);
  EXPECT_NE(rig.stack->ResMng().FindSession(RES_CLASS_MMI, 1), 0);
  EXPECT_EQ(Open(0x00400041), 0xF3);  // the MMI was taken by the version 2 request
}

TEST_F(CiResources, ModuleAskingVersionTwoForEverything) {
  platform::VcamConfig config;
  config.resourceVersion = 2;
  CiRig two(config);
  ASSERT_TRUE(two.BringUp());
  ASSERT_EQ(two.cam.OpenResults().size(), 4u);
  for (const platform::VcamOpenResult& r : two.cam.OpenResults()) {
    EXPECT_EQ(r.status, 0x00) << std::hex << r.resource;
    EXPECT_EQ(r.resource & 0x3F, 1u) << std::hex << r.resource;
  }
  EXPECT_EQ(two.cam.Sessions().size(), 4u);
}

TEST_F(CiResources, SessionWithoutAHandlerIsKeptAndItsMessagesTracedOnce) {
  EXPECT_EQ(Open(0x00100041), 0x00);  // authentication: offered, but no APDU is handled
  TraceCapture trace;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(rig.cam.InjectApdu(RES_CLASS_AUTH, {0x9F, 0x82, 0x00, 0x01, 0x07}));
  rig.Run(3000);
  auto lines = trace.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("unknown AOT 9f8200") != l.npos; }),
            1);
  EXPECT_NE(rig.stack->ResMng().FindSession(RES_CLASS_AUTH, 1), 0);
  rig.stack->CI_FlushErrors();
  EXPECT_TRUE(trace.Contains("unknown AOT 9f8200  (repeated 4 times)"));
}

TEST(CiSlotInfo, ReportsIdsAndTitle) {
  platform::VcamConfig config;
  config.caSystemIds = {0x0100, 0x0500};
  config.menuString = "Abcd";
  CiRig rig(config);
  ASSERT_TRUE(rig.BringUp());
  rig.host.messages.clear();
  EXPECT_EQ(rig.stack->CI_GetSlotInfo(1), 1);
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_EQ(rig.host.messages[0].data,
            (Bytes{1, 2, 1, 2, 0x01, 0x00, 0x05, 0x00, 'A', 'b', 'c', 'd', 0, 0}));
}

TEST(CiConfig, InitLibWritesDefaultsAndTheHostReappliesItsWords) {
  CiRig rig;
  rig.stack->CI_InitLib();
  BYTE config[CI_CONFIG_SIZE];
  rig.stack->CI_GetCiLibraryConfig(config);
  EXPECT_EQ(rig.stack->ConfigWord(CI_CFG_CA_PMT_CONTROL), 1u);
  EXPECT_EQ(config[16], 1);
  EXPECT_EQ(config[17], 1);
  EXPECT_EQ(rig.stack->ConfigWord(8), 1u);
  rig.host.ApplyHostConfig();
  EXPECT_EQ(rig.stack->ConfigWord(CI_CFG_CA_PMT_CONTROL), 4u);
  EXPECT_EQ(rig.stack->ConfigWord(CI_CFG_TS_ROUTING), 1u);
  // a module insertion resets the module and re-runs CI_InitLib; the words stay the host's
  rig.cam.Insert();
  ASSERT_TRUE(rig.RunUntil([&] { return rig.host.resets == 1; }));
  EXPECT_EQ(rig.stack->ConfigWord(CI_CFG_CA_PMT_CONTROL), 4u);
}

}  // namespace
