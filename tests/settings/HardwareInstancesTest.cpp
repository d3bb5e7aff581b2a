// Two instances of the TV program, each with its own receiver, share the device-instance table:
// each sees the other's receiver in use while it is open, and free again once it closed.
#include <gtest/gtest.h>

#include <string>

#include "platform/ipc/ProcessIdentity.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/common/ChildProcess.h"
#include "tests/settings/HardwareDoubles.h"

namespace {

using hardware_test::MakeRecord;
using testing_support::ChildProcess;

constexpr DWORD kDigital = CParamDevice::FLAG_DIGITAL;

// "name path" of the slot's holder, "free" when nobody holds it.
std::string Holder(CBDASettings& settings, int family, int index) {
  std::string path;
  const std::string name = hardware_test::SlotHolder(settings, family, index, &path);
  return name.empty() ? "free" : name + " " + path;
}

// The other instance: opens the USB stick (family 3, index 1), reports what it sees of the
// cable box (index 0) while the parent holds it, and closes when told.
int OtherInstance(ChildProcess& channel) {
  CBDASettings settings;
  auto stick = MakeRecord(3, 1, 3, kDigital);
  if (settings.OpenHardware(stick.get(), FALSE) != 1) return 2;
  channel.Tell("opened");
  if (channel.Hear() != "look") return 3;
  channel.Tell(Holder(settings, 3, 0));
  if (channel.Hear() != "close") return 4;
  settings.CloseHardware(stick.get());
  channel.Tell("closed");
  channel.Hear();  // until the parent has looked
  return 0;
}

class HardwareInstances : public hardware_test::ReceiversTest {};

TEST_F(HardwareInstances, TwoInstancesSeeEachOthersReceiverInTheTable) {
  // Forked before this process starts any thread of its own.
  ChildProcess other(OtherInstance);
  ASSERT_EQ(other.ReadLine(), "opened");

  CBDASettings settings;
  ASSERT_NE(settings.GetDeviceInstanceCheck(), nullptr);
  auto cable = MakeRecord(3, 0, 2, kDigital);
  ASSERT_EQ(settings.OpenHardware(cable.get(), FALSE), 1);
  const std::string program = platform::ProgramPathOfProcess(other.Pid());
  ASSERT_FALSE(program.empty());
  const std::string held = "Zorb-BDA-TV " + program;

  EXPECT_EQ(Holder(settings, 3, 1), held);  // the other instance's receiver
  other.WriteLine("look");
  EXPECT_EQ(other.ReadLine(), held);        // and this instance's, as the other sees it

  other.WriteLine("close");
  ASSERT_EQ(other.ReadLine(), "closed");
  EXPECT_EQ(Holder(settings, 3, 1), "free");
  EXPECT_EQ(Holder(settings, 3, 0), held);
  other.WriteLine("done");
  EXPECT_EQ(other.Wait(), 0);

  settings.CloseHardware(cable.get());
  EXPECT_EQ(Holder(settings, 3, 0), "free");
}

}  // namespace
