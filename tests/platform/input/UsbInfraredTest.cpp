// USB infrared receivers: which rc devices of a sysfs tree are offered and in which order, the
// backend choice, and the virtual receiver fed through its infrared socket.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/Root.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/input/UsbInfrared.h"
#include "tests/common/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using platform::UsbInfrared;
using platform::UsbInfraredBackend;
using testing_support::ScopedEnv;

// A sysfs tree of the test's own.
class SysTree {
 public:
  // The folder is emptied before use as well as at the end, so what an interrupted run left behind
  // cannot add devices. The two class folders exist even when a test adds nothing to them.
  explicit SysTree(const std::string& name) : m_root(fs::path(platform::Root()) / name) {
    fs::remove_all(m_root);
    fs::create_directories(m_root / "class/rc");
    fs::create_directories(m_root / "class/dvb");
  }
  ~SysTree() { fs::remove_all(m_root); }
  std::string Root() const { return m_root.string(); }

  // An rc device below the device folder `parent` (relative to devices/), listed as class/rc/rcN.
  void AddRc(int n, const std::string& parent, bool lirc = true, const std::string& name = "",
             const std::string& driver = "") {
    const fs::path device = m_root / "devices" / parent;
    const fs::path rc = device / "rc" / ("rc" + std::to_string(n));
    fs::create_directories(rc);
    // The lircN folder is what makes the receiver usable for the enumeration; without it the rc
    // device is still listed in class/rc but must be passed over.
    if (lirc) fs::create_directories(rc / ("lirc" + std::to_string(n)));
    std::ofstream(rc / "name") << name << "\n";
    // As in sysfs, "device" leads from the rc device back to the device folder it belongs to.
    fs::create_directory_symlink(device, rc / "device");
    if (!driver.empty()) {
      fs::create_directories(m_root / "bus/usb/drivers" / driver);
      // A second rc device on the same parent finds the driver link in place; creating it again
      // would throw.
      if (!fs::exists(device / "driver"))
        fs::create_directory_symlink(m_root / "bus/usb/drivers" / driver, device / "driver");
    }
    // The class entry is a link, so a reader has to resolve it to learn where the device sits
    // below devices/.
    fs::create_directory_symlink(rc, m_root / "class/rc" / ("rc" + std::to_string(n)));
  }
  // A DVB adapter's frontend node belonging to the device folder `adapter`.
  void AddDvb(int n, const std::string& adapter) {
    const fs::path device = m_root / "devices" / adapter;
    const fs::path node = device / "dvb" / ("dvb" + std::to_string(n) + ".frontend0");
    fs::create_directories(node);
    // This link names the adapter's device folder, which can be the receiver's own folder or one
    // below it.
    fs::create_directory_symlink(device, node / "device");
    fs::create_directory_symlink(node, m_root / "class/dvb" / ("dvb" + std::to_string(n) +
                                                                ".frontend0"));
  }

 private:
  fs::path m_root;
};

// Five receivers go in and two come out. rc1 shares its folder with dvb0, rc2 has no lirc node,
// and dvb1 hangs below the folder of rc3. The order follows the device path, not the rc number or
// the order of adding: rc10 on 1-1 comes before rc0 on 1-2.
TEST(UsbInfraredEnumeration, RcDevicesWithLircAndNoAdapterInDevicePathOrder) {
  SysTree sys("sys-a");
  sys.AddRc(0, "usb1/1-2/1-2:1.0", true, "MCE IR Keyboard/Mouse", "mceusb");
  sys.AddRc(10, "usb1/1-1/1-1:1.0", true, "iMON Remote", "imon");
  sys.AddRc(1, "usb1/1-3/1-3:1.0", true, "dvb_usb_cxusb");  // a USB box's receiver
  sys.AddDvb(0, "usb1/1-3/1-3:1.0");
  sys.AddRc(2, "usb1/1-4/1-4:1.0", false, "no lirc");        // keys only as input events
  sys.AddRc(3, "pci0/0000:01:00.0", true, "card");           // the adapter hangs below it
  sys.AddDvb(1, "pci0/0000:01:00.0/i2c-3");
  const auto found = platform::EnumerateRcInfrared(sys.Root());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, sys.Root() + "/class/rc/rc10");
  EXPECT_EQ(found[0].name, "iMON Remote");
  EXPECT_EQ(found[0].driver, "imon");
  EXPECT_EQ(found[1].path, sys.Root() + "/class/rc/rc0");
  EXPECT_EQ(found[1].name, "MCE IR Keyboard/Mouse");
  EXPECT_EQ(found[1].driver, "mceusb");
}

TEST(UsbInfraredEnumeration, AThirtyThirdReceiverIsNeverOffered) {
  SysTree sys("sys-b");
  for (int i = 0; i < 40; ++i) {
    char parent[32];
    // Two digits make the order of the paths as text the same as that of the numbers; unpadded,
    // "1-10" would sort before "1-2" and the last receiver offered would not have to be rc31.
    std::snprintf(parent, sizeof parent, "usb1/1-%02d", i);
    sys.AddRc(i, parent);
  }
  const auto found = platform::EnumerateRcInfrared(sys.Root());
  ASSERT_EQ(found.size(), platform::kMaxUsbInfrared);
  // Counting from rc0, rc31 is the thirty-second, so the limit cuts off the end of the ordered
  // list and rc32 to rc39 are left out.
  EXPECT_EQ(found.back().path, sys.Root() + "/class/rc/rc31");
  EXPECT_TRUE(platform::EnumerateRcInfrared(sys.Root() + "/missing").empty());
}

TEST(UsbInfraredBackendChoice, TheEnvironmentNamesTheBackend) {
  struct Case {
    const char* value;
    UsbInfraredBackend backend;
  } cases[] = {{nullptr, UsbInfraredBackend::Rc},
               {"", UsbInfraredBackend::Rc},
               {"rc", UsbInfraredBackend::Rc},
               {"virtual", UsbInfraredBackend::Virtual},
               {"dvb", UsbInfraredBackend::None}};
  // A null value stands for the variable being unset, which must choose the same backend as an
  // empty one.
  for (const Case& c : cases) {
    ScopedEnv env("LUMIVOX_USBIR", c.value);
    EXPECT_EQ(platform::SelectedUsbInfraredBackend(), c.backend) << (c.value ? c.value : "unset");
  }
  ScopedEnv none("LUMIVOX_USBIR", "dvb");
  EXPECT_TRUE(platform::EnumerateUsbInfrared().empty());
  ScopedEnv virt("LUMIVOX_USBIR", "virtual");
  const auto found = platform::EnumerateUsbInfrared();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "virtual:usbir0");
}

// The wait ends after five seconds, so a word that never arrives fails the test instead of hanging
// it. A poll that fails counts as not readable too.
bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

// A negative result from Read becomes an empty list, so "nothing waits" and an error look the same
// here. The division by 4 drops bytes that make no whole word, and the copy takes the words in the
// machine's own byte order.
std::vector<uint32_t> ReadWords(UsbInfrared& receiver, size_t bufferSize = 64) {
  std::vector<uint8_t> buffer(bufferSize);
  const int n = receiver.Read(buffer.data(), buffer.size());
  std::vector<uint32_t> words(size_t(std::max(n, 0)) / 4);
  if (!words.empty()) std::memcpy(words.data(), buffer.data(), words.size() * 4);
  return words;
}

// The call's own result is ignored: callers compare the reply, and one left empty differs from
// "ok".
std::string Send(const std::string& command) {
  std::string reply;
  platform::SendInfraredCommand(platform::kVirtualUsbInfraredName, command, &reply);
  return reply;
}

TEST(VirtualUsbInfrared, WordsSentToItsSocketAreRead) {
  int error = 0;
  auto receiver = UsbInfrared::Open("virtual:usbir0", &error);
  ASSERT_NE(receiver, nullptr) << error;
  EXPECT_EQ(platform::ListInfraredSockets(), (std::vector<std::string>{"usbir0"}));
  EXPECT_EQ(ReadWords(*receiver), std::vector<uint32_t>{});  // nothing waits
  EXPECT_EQ(Send("code 0x100037D0"), "ok");
  EXPECT_EQ(Send("press 0x37D0"), "ok");
  EXPECT_EQ(Send("repeat 0x37D0"), "ok");
  ASSERT_TRUE(WaitReadable(receiver->Fd()));
  // "code" passes its word through unchanged, while "press" and "repeat" of 0x37D0 both arrive as
  // 0x3FD0, that is with the bit 0x0800 set. The three words come out of one read in the order
  // they were sent.
  EXPECT_EQ(ReadWords(*receiver), (std::vector<uint32_t>{0x100037D0, 0x3FD0, 0x3FD0}));
  // Whole words only; the rest waits and keeps the descriptor readable.
  EXPECT_EQ(Send("code 1"), "ok");
  EXPECT_EQ(Send("code 2"), "ok");
  ASSERT_TRUE(WaitReadable(receiver->Fd()));
  // Seven bytes have room for one word of four; the three left over cannot hold the second, which
  // has to stay queued whole.
  EXPECT_EQ(ReadWords(*receiver, 7), std::vector<uint32_t>{1});
  ASSERT_TRUE(WaitReadable(receiver->Fd()));
  EXPECT_EQ(ReadWords(*receiver), std::vector<uint32_t>{2});
  // A second open of the same receiver is refused; the first goes on.
  EXPECT_EQ(UsbInfrared::Open("virtual:usbir0", &error), nullptr);
  EXPECT_EQ(error, EADDRINUSE);
  // Destroying the receiver takes its socket off the list, which frees the name for the next open.
  receiver.reset();
  EXPECT_TRUE(platform::ListInfraredSockets().empty());
}

TEST(VirtualUsbInfrared, AReceiverNobodyReadsRefusesMoreThanItKeeps) {
  auto receiver = UsbInfrared::Open("virtual:usbir0");
  ASSERT_NE(receiver, nullptr);
  int accepted = 0;
  std::string last;
  for (int i = 0; i < 300; ++i) {
    last = Send("code " + std::to_string(i));
    if (last == "ok") ++accepted;
  }
  // Of 300 codes sent without a read the first 256 are kept and the other 44 refused; a full queue
  // turns away the new code and does not drop an old one.
  EXPECT_EQ(accepted, 256);
  EXPECT_EQ(last, "error: the receiver did not take the code (queue full?)");
  std::vector<uint8_t> buffer(2048);
  // 256 words of 4 bytes are 1024 bytes, so the 2048-byte buffer empties the queue in one read and
  // the next code is accepted again.
  EXPECT_EQ(receiver->Read(buffer.data(), buffer.size()), 1024);
  EXPECT_EQ(Send("code 7"), "ok");
}

// The two refusals differ: a virtual name that does not exist gives ENOENT, an rc device that
// exists but has no lirc node gives ENODEV.
TEST(UsbInfraredOpen, UnknownReceiversAreRefused) {
  int error = 0;
  EXPECT_EQ(UsbInfrared::Open("virtual:other", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  SysTree sys("sys-c");
  sys.AddRc(0, "usb1/1-1", false);
  EXPECT_EQ(UsbInfrared::Open(sys.Root() + "/class/rc/rc0", &error), nullptr);
  EXPECT_EQ(error, ENODEV);
}

}  // namespace
