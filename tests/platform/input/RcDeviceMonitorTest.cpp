// Which udev events report a remote-control receiver arriving or leaving, and the monitor's
// start and stop.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/input/RcDeviceMonitor.h"

namespace {

using platform::RcDeviceMonitor;
using Change = RcDeviceMonitor::Change;

TEST(RcDeviceMonitor, OnlyLircNodesComingAndGoingAreReported) {
  const std::string rc = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/rc/rc0";
  // The inner zero byte survives because the row passes the length, sizeof less the terminator.
  constexpr char kWithNul[] = "/sys/devices/a\0b/rc/rc0/lirc0";
  struct Case {
    const char* action;
    const char* subsystem;
    std::string syspath;
    Change change;
  } cases[] = {
      {"add", "lirc", rc + "/lirc0", Change::Arrival},
      {"remove", "lirc", rc + "/lirc12", Change::Removal},
      {"change", "lirc", rc + "/lirc0", Change::None},
      {"bind", "lirc", rc + "/lirc0", Change::None},
      {"add", "rc", rc, Change::None},
      {"add", "input", rc + "/input5", Change::None},
      {"add", "lirc", rc + "/lirc", Change::None},
      {"add", "lirc", rc + "/lircX", Change::None},
      {"add", "lirc", rc + "/lirc0/extra", Change::None},
      {"add", "lirc", "/dev/lirc0", Change::None},
      {"add", "lirc", "lirc0", Change::None},
      {"add", "lirc", "", Change::None},
      {"add", "lirc", std::string(kWithNul, sizeof kWithNul - 1), Change::None},
      {"add", "lirc", "/sys/" + std::string(PATH_MAX, 'a') + "/lirc0", Change::None},
  };
  // Each row names its event in the message, with the path cut short for the one beyond PATH_MAX.
  for (const Case& c : cases)
    EXPECT_EQ(RcDeviceMonitor::ChangeOfEvent(c.action, c.subsystem, c.syspath), c.change)
        << c.action << " " << c.subsystem << " " << c.syspath.substr(0, 80);
}

TEST(RcDeviceMonitor, StartsAndStopsOrSaysWhyItCannot) {
  int calls = 0;
  RcDeviceMonitor monitor([&](Change, const std::string&) { ++calls; });
  EXPECT_FALSE(monitor.IsRunning());
  int error = 0;
  // Where the monitor can start, a second Start while it runs succeeds too, and a start after a
  // stop works again. Where it cannot, the error must be set.
  if (monitor.Start(&error)) {
    EXPECT_TRUE(monitor.IsRunning());
    EXPECT_TRUE(monitor.Start());
    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
    ASSERT_TRUE(monitor.Start());
  } else {
    // Without udev's event stream (a container without netlink): an errno, nothing runs.
    EXPECT_NE(error, 0);
    EXPECT_FALSE(monitor.IsRunning());
  }
  // On the failure path this stops a monitor that never ran, which must do no harm.
  monitor.Stop();
  EXPECT_FALSE(monitor.IsRunning());
  // Starting and stopping must not report receivers by themselves.
  EXPECT_EQ(calls, 0);
}

}  // namespace
