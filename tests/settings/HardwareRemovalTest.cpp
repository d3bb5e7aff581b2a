// A receiver removed while it is open: the USB receivers opened with a main window are watched
// by the identity the driver API gives, and their removal is posted to the main window once.
#include <gtest/gtest.h>

#include <string>

#include "driver/BdaApi.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/messages/MessageNames.h"
#include "settings/BDASettings.h"
#include "settings/DeviceRemovalWatch.h"
#include "settings/ParamDevice.h"
#include "tests/settings/HardwareDoubles.h"

namespace {

using hardware_test::FakeRemoteCtrl;
using hardware_test::RecordingFrame;

// Runs a settings object against the recording main window and the fake remote control, so that a
// removal can be followed from the virtual receiver to the message posted to the window. SetUp
// connects both before a test opens anything, because the watch is made while a receiver opens,
// and only when a main window is set.
class HardwareRemoval : public hardware_test::ReceiversTest {
 protected:
  void SetUp() override {
    ReceiversTest::SetUp();
    m_settings.SetRemoteCtrl(&m_remote);
    m_settings.ProgramServices().m_pMainFrame = &m_frame;
  }
  void TearDown() override {
    // The receivers close while the window and the remote control are still connected. The window
    // pointer is cleared next, since m_frame is destroyed before m_settings.
    m_settings.CloseAllHardware();
    m_settings.ProgramServices().m_pMainFrame = nullptr;
    ReceiversTest::TearDown();
  }
  CParamDevice* Add(int family, int index, int network) {
    return hardware_test::AddRecord(m_settings, family, index, network);
  }
  std::vector<uint64_t> RemovedPositions() {
    std::vector<uint64_t> positions;
    // wParam carries the receiver's place in the settings object's list, counted from 1: a
    // receiver added third is reported as 3.
    for (const auto& post : m_frame.PostsOf(CDeviceRemovalWatch::MessageId()))
      positions.push_back(post.wParam);
    return positions;
  }
  std::string SlotHolder(int family, int index) {
    return hardware_test::SlotHolder(m_settings, family, index);
  }

  // Members are destroyed in reverse order, so m_remote has to stand before m_settings, which is
  // given its address, and m_frame after it, because the frame holds a reference to the settings.
  FakeRemoteCtrl m_remote;
  CBDASettings m_settings;
  RecordingFrame m_frame{m_settings};
};

TEST_F(HardwareRemoval, TheMessageHasAName) {
  EXPECT_NE(CDeviceRemovalWatch::MessageId(), 0u);
  EXPECT_EQ(platform::MessageNameOf(CDeviceRemovalWatch::MessageId()), "BDA_DEVICE_REMOVED_MSG");
}

TEST_F(HardwareRemoval, ARemovedUsbReceiverIsPostedOnceByItsPosition) {
  CParamDevice* cable = Add(3, 0, 2);
  CParamDevice* sat = Add(1, 0, 1);
  CParamDevice* stick = Add(3, 1, 3);
  ASSERT_TRUE(m_settings.OpenAllHardware());
  ASSERT_TRUE(cable->m_hDevNotify);
  EXPECT_FALSE(sat->m_hDevNotify);  // a card cannot be unplugged
  ASSERT_TRUE(stick->m_hDevNotify);
  EXPECT_EQ(stick->m_hDevNotify->GetIdentity(), bdaapiGetDeviceHandle(stick->GetDeviceHandle()));

  ASSERT_TRUE(platform::RemoveVirtualReceiver("stick"));
  EXPECT_EQ(RemovedPositions(), (std::vector<uint64_t>{3}));
  EXPECT_TRUE(stick->m_hDevNotify->IsRemoved());
  EXPECT_FALSE(cable->m_hDevNotify->IsRemoved());
  // A repeated removal still returns true but adds no post, and the satellite card has no watch,
  // so the list keeps its single entry.
  ASSERT_TRUE(platform::RemoveVirtualReceiver("stick"));
  ASSERT_TRUE(platform::RemoveVirtualReceiver("sat"));
  EXPECT_EQ(RemovedPositions(), (std::vector<uint64_t>{3}));

  // The removed receiver closes like the others, its slot included.
  m_settings.CloseAllHardware();
  EXPECT_FALSE(stick->m_hDevNotify);
  EXPECT_EQ(stick->GetDeviceHandle(), BDAAPI_INVALID_HANDLE);
  EXPECT_EQ(SlotHolder(3, 1), "");
  EXPECT_EQ(SlotHolder(3, 0), "");
}

TEST_F(HardwareRemoval, NothingIsPostedAfterTheReceiverClosed) {
  CParamDevice* cable = Add(3, 0, 2);
  ASSERT_TRUE(m_settings.OpenAllHardware());
  m_settings.CloseHardware(cable);
  // The removal itself succeeds, so the empty list shows that closing ended the watch.
  ASSERT_TRUE(platform::RemoveVirtualReceiver("cable"));
  EXPECT_TRUE(RemovedPositions().empty());
}

TEST_F(HardwareRemoval, WithoutAMainWindowNoWatchIsMade) {
  m_settings.ProgramServices().m_pMainFrame = nullptr;
  CParamDevice* cable = Add(3, 0, 2);
  ASSERT_TRUE(m_settings.OpenAllHardware());
  EXPECT_FALSE(cable->m_hDevNotify);
  ASSERT_TRUE(platform::RemoveVirtualReceiver("cable"));
  EXPECT_TRUE(RemovedPositions().empty());
}

}  // namespace
