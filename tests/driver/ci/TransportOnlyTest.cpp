// A host whose device frames LPDUs itself joins the stack at the transport layer.
#include <gtest/gtest.h>

#include <vector>

#include "driver/ci/CIDriver.h"
#include "driver/ci/CiHost.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/Trans.h"

namespace {

using Bytes = std::vector<BYTE>;

class TpduHost : public CCiHost {
 public:
  int DrvOpen(int slot) override { return slot; }
  int DrvWrite(int, WORD, const BYTE*) override { return -1; }
  int DrvRead(int, WORD, BYTE*) override { return -1; }
  int DrvIoctl(int, int, DrvIoctlRecord&) override {
    ++ioctls;
    return -1;
  }
  int TpduWrite(int, BYTE tcid, const BYTE* tpdu, WORD length) override {
    written.push_back(Bytes(tpdu, tpdu + length));
    tcids.push_back(tcid);
    return length;
  }
  WORD CI_MessageHandler(BYTE, BYTE, const BYTE* data, WORD length) override {
    messages.push_back(Bytes(data, data + length));
    return 1;
  }
  int ioctls = 0;
  std::vector<Bytes> written;
  std::vector<BYTE> tcids;
  std::vector<Bytes> messages;
};

TEST(CiTransportOnly, TpdusGoStraightToTheHost) {
  TpduHost host;
  CCIDriver stack(&host);
  stack.CI_SetTransportOnly(true);
  stack.CI_InitLib();
  DWORD now = 0;
  auto run = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) stack.CI_MainLoop(now += 10);
  };
  run(20);
  EXPECT_EQ(host.ioctls, 0);  // no card manager, no polls of the registers
  stack.CI_TransportLink(0, true);
  run(10);
  ASSERT_EQ(host.written.size(), 1u);
  EXPECT_EQ(host.written[0], (Bytes{0x82, 0x01, 0x01}));
  // C_T_C_Reply and T_SB with DA: the host fetches the module's data
  const BYTE reply[] = {0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x80};
  stack.CI_ReceiveTpdu(0, 1, reply, sizeof reply);
  run(10);
  ASSERT_EQ(host.written.size(), 2u);
  EXPECT_EQ(host.written[1], (Bytes{0x81, 0x01, 0x01}));
  // the module opens a resource manager session and gets its answer
  const BYTE open[] = {0xA0, 0x07, 0x01, 0x91, 0x04, 0x00, 0x01, 0x00, 0x41, 0x80, 0x02, 0x01, 0x00};
  stack.CI_ReceiveTpdu(0, 1, open, sizeof open);
  run(20);
  ASSERT_GE(host.written.size(), 3u);
  EXPECT_EQ(host.written[2], (Bytes{0xA0, 0x0A, 0x01, 0x92, 0x07, 0x00, 0x00, 0x01, 0x00, 0x41, 0x00, 0x01}));
  EXPECT_EQ(stack.ResMng().ModuleState(), CResMng::MODULE_INSERTED);
  stack.CI_TransportLink(0, false);
  run(10);
  EXPECT_EQ(stack.ResMng().ModuleState(), CResMng::MODULE_REMOVED);
  EXPECT_EQ(stack.Trans().ConnectionCount(), 0);
}

}  // namespace
