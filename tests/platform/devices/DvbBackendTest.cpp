/*
 * Checks that LUMIVOX_DEVICES decides which device backend answers, and how a section filter is
 * rearranged for DVB. The selection tests configure a virtual receiver, switch backend through the
 * fixture, then enumerate or open devices. The filter test needs neither fixture nor device.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/devices/DvbFilter.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/TsBuilder.h"
#include "tests/platform/devices/support/SimV4l2.h"

using namespace platform;

namespace {

// Selects a backend by the environment for the test's length.
class BackendSelection : public tsb::ReceiversFixture {
 protected:
  // The reload must follow the setenv; a second call within one test switches backend again.
  void Select(const char* kind) {
    setenv("LUMIVOX_DEVICES", kind, 1);
    ReloadDevices();
  }
  void TearDown() override {
    unsetenv("LUMIVOX_DEVICES");
    tsb::ReceiversFixture::TearDown();
  }
};

TEST_F(BackendSelection, LinuxDvbWithoutAdaptersFindsNothingAndFailsClearly) {
  if (IsDir("/dev/dvb")) GTEST_SKIP() << "this machine has DVB adapters";
  UseReceivers("[receiver t]\nfamily = 3\n");  // must not leak into the DVB backend
  simv4l2::ScopedSimV4l2 noAnalogCards;  // the machine's own V4L2 cards are receivers too
  Select("dvb");
  EXPECT_EQ(SelectedDeviceBackend(), DeviceBackendKind::LinuxDvb);
  EXPECT_TRUE(EnumerateDevices(DeviceCategory::ReceiverComponent).empty());
  testing_support::TraceCapture trace;
  int error = 0;
  EXPECT_FALSE(OpenDevicePath("/dev/dvb/adapter0", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(trace.Contains("cannot open frontend0"));
  // The configured receiver's own path is refused too: with dvb selected there is no fallback to
  // virtual devices.
  EXPECT_FALSE(OpenDevicePath("virtual:t/capture", &error));
}

TEST_F(BackendSelection, UnknownBackendIsAnErrorNotTheVirtualOne) {
  UseReceivers("[receiver t]\nfamily = 3\n");
  // Starts before Select, so the message is caught whether the reload or the enumeration writes
  // it.
  testing_support::TraceCapture trace;
  Select("dvbx");
  EXPECT_EQ(SelectedDeviceBackend(), DeviceBackendKind::None);
  EXPECT_TRUE(EnumerateDevices(DeviceCategory::ReceiverComponent).empty());
  EXPECT_TRUE(trace.Contains("no such device backend"));
  Select("virtual");
  EXPECT_EQ(EnumerateDevices(DeviceCategory::ReceiverComponent).size(), 1u);
}

TEST(DvbFilter, DropsTheTwoLengthBytes) {
  uint8_t filter[16] = {0x02, 0xAA, 0xBB, 0x12, 0x34, 0x01};
  uint8_t mask[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  uint8_t f[16], m[16];
  // Bytes from index 3 on move down by two, so filter[3] = 0x12 lands in f[1]. The last two
  // outputs have no source byte, and their zero mask leaves them uncompared.
  TranslateSectionFilter(filter, mask, f, m);
  EXPECT_EQ(f[0], 0x02);
  EXPECT_EQ(f[1], 0x12);
  EXPECT_EQ(f[2], 0x34);
  EXPECT_EQ(f[3], 0x01);
  EXPECT_EQ(m[1], 0xFF);
  EXPECT_EQ(m[3], 0x01);
  EXPECT_EQ(m[14], 0);
  EXPECT_EQ(m[15], 0);
}

}  // namespace
