// Which udev events report a DVB adapter gone, and the monitor's start and stop.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/input/DvbRemovalMonitor.h"

namespace {

using platform::DvbRemovalMonitor;

constexpr const char* kAdapter = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0";
// The zero byte sits inside the path, so the table builds its string with an explicit length:
// sizeof counts the whole array and the 1 taken off is the terminator. Built from the pointer
// alone, the row would test just "/sys/devices/a".
constexpr char kWithNul[] = "/sys/devices/a\0b/dvb/dvb0.frontend0";

TEST(DvbRemovalMonitor, OnlyTheRemovalOfAFrontendNodeNamesItsAdapter) {
  struct Case {
    const char* action;
    const char* subsystem;
    std::string syspath;
    std::string adapter;
  };
  const std::string base = kAdapter;
  // The adapter is the syspath with its last "/dvb/dvbN.frontendM" cut off, and an empty one means
  // the event is not reported. The third row has "/dvb/" twice and must lose the last, leaving
  // "/sys/devices/x/dvb/y".
  const Case cases[] = {
      {"remove", "dvb", base + "/dvb/dvb0.frontend0", base},
      {"remove", "dvb", base + "/dvb/dvb12.frontend3", base},
      {"remove", "dvb", "/sys/devices/x/dvb/y/dvb/dvb1.frontend0", "/sys/devices/x/dvb/y"},
      {"add", "dvb", base + "/dvb/dvb0.frontend0", ""},
      {"change", "dvb", base + "/dvb/dvb0.frontend0", ""},
      {"remove", "usb", base + "/dvb/dvb0.frontend0", ""},
      {"remove", "dvb", base + "/dvb/dvb0.demux0", ""},
      {"remove", "dvb", base + "/dvb/dvb0.frontend", ""},
      {"remove", "dvb", base + "/dvb/dvb.frontend0", ""},
      {"remove", "dvb", base + "/dvb/dvbX.frontend0", ""},
      {"remove", "dvb", base + "/dvb/dvb0.frontend0/extra", ""},
      {"remove", "dvb", base + "/dvb/dvb0.frontend0x", ""},
      {"remove", "dvb", "/sys/dvb/dvb0.frontend0", ""},
      {"remove", "dvb", "/dev/dvb/dvb0.frontend0", ""},
      {"remove", "dvb", "dvb/dvb0.frontend0", ""},
      {"remove", "dvb", "", ""},
      {"remove", "dvb", std::string(kWithNul, sizeof kWithNul - 1), ""},
      {"remove", "dvb", "/sys/" + std::string(PATH_MAX, 'a') + "/dvb/dvb0.frontend0", ""},
  };
  // The path is cut to 80 characters in the message because one row is longer than PATH_MAX.
  for (const Case& c : cases)
    EXPECT_EQ(DvbRemovalMonitor::AdapterOfEvent(c.action, c.subsystem, c.syspath), c.adapter)
        << c.action << " " << c.subsystem << " " << c.syspath.substr(0, 80);
}

TEST(DvbRemovalMonitor, StartsAndStopsOrSaysWhyItCannot) {
  int calls = 0;
  DvbRemovalMonitor monitor([&](const std::string&) { ++calls; });
  EXPECT_FALSE(monitor.IsRunning());
  int error = 0;
  // Both outcomes pass, since udev's events depend on the machine; what is checked is that the
  // result, IsRunning and the error agree.
  if (monitor.Start(&error)) {
    EXPECT_TRUE(monitor.IsRunning());
    EXPECT_TRUE(monitor.Start());  // running already
    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
    ASSERT_TRUE(monitor.Start());  // again after a stop
  } else {
    // Without udev's event stream (a container without netlink): an errno, nothing runs.
    EXPECT_NE(error, 0);
    EXPECT_FALSE(monitor.IsRunning());
  }
  monitor.Stop();
  // Stop must also bear a call when nothing runs.
  monitor.Stop();
  EXPECT_FALSE(monitor.IsRunning());
  EXPECT_EQ(calls, 0);
}

}  // namespace
