// The infrared input of the device layer: RC-5 frames and the toggle, the counting device event,
// the virtual receivers' infrared socket and its protocol, and the Linux DVB adapters' lirc
// scancodes.
#include <gtest/gtest.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/ControlCodes.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/DvbInfrared.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/devices/Rc5Toggle.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/threads/TickClock.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;
namespace c = platform::ctl;
using tsb::Answer;
using tsb::Bytes;
using tsb::Le32;
using tsb::Send;

namespace {

constexpr uint32_t kWait = 5000;  // generous limit of event waits; they end at the event

TEST(IrRc5, KernelScancodesBecomeCardFrames) {
  struct Case {
    uint32_t scancode;
    bool toggle;
    uint32_t frame;
  } cases[] = {
      {0x050C, false, 0x3000 | 5 << 6 | 12},  // standard RC-5: field bit set
      {0x050C, true, 0x3800 | 5 << 6 | 12},   // toggle into bit 11
      {0x1F3F, false, 0x37FF},                // every address and command bit
      {0x054C, false, 0x2000 | 5 << 6 | 12},  // extended RC-5: command 76, field bit clear
      {0xFFE5, true, 0x2800 | 0x1F << 6 | 0x25},  // bits beyond address and command ignored
  };
  for (const auto& k : cases)
    EXPECT_EQ(Rc5FrameFromScancode(k.scancode, k.toggle), k.frame) << std::hex << k.scancode;
}

TEST(IrRc5, NewPressFlipsTheToggleAndAHeldKeyKeepsIt) {
  Rc5Toggle t;
  EXPECT_EQ(t.Press(0x3010), 0x3810u);
  EXPECT_EQ(t.Repeat(0x3010), 0x3810u);
  EXPECT_EQ(t.Repeat(0x3010), 0x3810u);
  EXPECT_EQ(t.Press(0x3810), 0x3010u);   // the code's own toggle does not count
  EXPECT_EQ(t.Press(0x0010), 0x3810u);   // address and command only: start bits added
  EXPECT_EQ(t.Repeat(0x2010), 0x2810u);  // extended RC-5 keeps its clear field bit
}

TEST(IrDeviceEvent, CountingEventKeepsEverySignalAndCanBePolled) {
  DeviceEvent e(DeviceEventKind::Counting);
  ASSERT_TRUE(e.IsValid());
  ASSERT_GE(e.Fd(), 0);
  pollfd p{e.Fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignalDeviceEvent(e.Id()));
  EXPECT_EQ(poll(&p, 1, 0), 1);
  EXPECT_TRUE(KeepDeviceEventSignaled(e.Id()));  // pending already: no fourth
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e.Wait(0), WaitResult::Signaled) << i;
  EXPECT_EQ(e.Wait(10), WaitResult::Timeout);
  EXPECT_TRUE(KeepDeviceEventSignaled(e.Id()));  // none pending: one
  EXPECT_EQ(e.Wait(kWait), WaitResult::Signaled);
  EXPECT_EQ(e.Wait(0), WaitResult::Timeout);

  DeviceEvent a;  // auto-reset: merged signals, set again only when clear
  EXPECT_EQ(a.Fd(), -1);
  SignalDeviceEvent(a.Id());
  SignalDeviceEvent(a.Id());
  EXPECT_EQ(a.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(a.Wait(0), WaitResult::Timeout);
  KeepDeviceEventSignaled(a.Id());
  KeepDeviceEventSignaled(a.Id());
  EXPECT_EQ(a.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(a.Wait(0), WaitResult::Timeout);
  uint32_t gone = a.Id();
  { DeviceEvent b; gone = b.Id(); }
  EXPECT_FALSE(KeepDeviceEventSignaled(gone));
}

// Each signal of a counting event keeps its time, so a reader that comes late still learns
// when every item arrived; an auto-reset event's merged signals give the end of the wait.
TEST(IrDeviceEvent, CountingWaitsGiveEachSignalsTime) {
  static std::atomic<uint32_t> ticks{0};
  SetTickSource([] { return ticks.load(); });
  DeviceEvent e(DeviceEventKind::Counting);
  for (uint32_t at : {100u, 214u, 214u}) {
    ticks = at;
    SignalDeviceEvent(e.Id());
  }
  ticks = 900;
  uint32_t signalledAt = 0;
  for (uint32_t at : {100u, 214u, 214u}) {
    ASSERT_EQ(e.Wait(0, &signalledAt), WaitResult::Signaled);
    EXPECT_EQ(signalledAt, at);
  }
  signalledAt = 1;
  EXPECT_EQ(e.Wait(0, &signalledAt), WaitResult::Timeout);
  EXPECT_EQ(signalledAt, 1u);  // untouched
  ticks = 950;
  e.Set();
  ASSERT_EQ(e.Wait(0, &signalledAt), WaitResult::Signaled);
  EXPECT_EQ(signalledAt, 950u);

  DeviceEvent a;
  SignalDeviceEvent(a.Id());
  ticks = 1200;
  ASSERT_EQ(a.Wait(0, &signalledAt), WaitResult::Signaled);
  EXPECT_EQ(signalledAt, 1200u);
  SetTickSource(nullptr);
}

// What HandleInfraredCommand injects, and its answers.
TEST(IrSocketProtocol, CommandsAndBadInput) {
  std::vector<uint32_t> injected;
  bool accept = true;
  InfraredSocket::Inject inject = [&](uint32_t code) {
    if (accept) injected.push_back(code);
    return accept;
  };
  Rc5Toggle toggle;
  struct Case {
    const char* command;
    const char* reply;
    int64_t code;  // what was injected, -1 nothing
  } cases[] = {
      {"press 0x3010", "ok", 0x3810},
      {"repeat 0x3010\n", "ok", 0x3810},
      {"press 16\r\n", "ok", 0x3010},
      {"code 0xABCDEF01", "ok", 0xABCDEF01},
      {"press 0x3FFF", "ok", 0x3FFF},
      {"press 0x4000", "error: an RC-5 code has at most 14 bits (0x3FFF)", -1},
      {"code 0x100000000", "error: bad number", -1},
      {"press", "error: expected \"press|repeat|code NUMBER\"", -1},
      {"press ", "error: bad number", -1},
      {"press 0x", "error: bad number", -1},
      {"press 12x", "error: bad number", -1},
      {"press -1", "error: bad number", -1},
      {"jump 1", "error: unknown command (press, repeat, code)", -1},
      {"", "error: expected \"press|repeat|code NUMBER\"", -1},
  };
  for (const auto& k : cases) {
    injected.clear();
    EXPECT_EQ(HandleInfraredCommand(k.command, &toggle, inject), k.reply) << k.command;
    if (k.code < 0)
      EXPECT_TRUE(injected.empty()) << k.command;
    else
      EXPECT_EQ(injected, std::vector<uint32_t>{uint32_t(k.code)}) << k.command;
  }
  EXPECT_EQ(HandleInfraredCommand(std::string("press \0 1", 9), &toggle, inject),
            "error: not a text command");
  accept = false;
  EXPECT_EQ(HandleInfraredCommand("press 1", &toggle, inject),
            "error: the receiver did not take the code (queue full?)");
}


TEST(IrDvb, LircScancodeRecordsOfRc5Only) {
  auto record = [](uint16_t proto, uint64_t scancode, uint16_t flags) {
    lirc_scancode s{};
    s.rc_proto = proto;
    s.scancode = scancode;
    s.flags = flags;
    Bytes b(sizeof s);
    std::memcpy(b.data(), &s, sizeof s);
    return b;
  };
  Bytes data;
  for (const Bytes& r : {record(RC_PROTO_RC5, 0x050C, 0), record(RC_PROTO_NEC, 0x050C, 0),
                         record(RC_PROTO_RC5, 0x050C, LIRC_SCANCODE_FLAG_TOGGLE),
                         record(RC_PROTO_RC5, 0x050C,
                                LIRC_SCANCODE_FLAG_TOGGLE | LIRC_SCANCODE_FLAG_REPEAT),
                         record(RC_PROTO_RC5, 0x0001, 0)})
    data.insert(data.end(), r.begin(), r.end());
  data.resize(data.size() - 1);  // a cut last record is no record
  std::vector<uint32_t> frames;
  AppendRc5Frames(data.data(), data.size(), &frames);
  EXPECT_EQ(frames, (std::vector<uint32_t>{0x314C, 0x394C, 0x394C}));
  frames.clear();
  AppendRc5Frames(data.data(), 3, &frames);
  EXPECT_TRUE(frames.empty());
}

// A sysfs tree with a USB box whose DVB part sits on the interface and whose rc device sits on
// the USB device above it, a PCI card with its own rc device, and an rc device without lirc.
TEST(IrDvb, TheAdaptersRcDeviceIsTheClosestRelative) {
  namespace fs = std::filesystem;
  fs::path sys = fs::path(Root()) / "sys";
  fs::remove_all(sys);
  fs::path usb = sys / "devices/pci0000:00/0000:00:05.0/usb1/1-1";
  fs::path pci = sys / "devices/pci0000:00/0000:00:07.0";
  fs::create_directories(usb / "1-1:1.0");
  fs::create_directories(pci);
  auto rc = [&](const char* name, const fs::path& device, const char* lirc) {
    fs::path dir = sys / "class/rc" / name;
    fs::create_directories(dir);
    fs::create_symlink(device, dir / "device");
    if (lirc) fs::create_directories(dir / lirc);
    return dir.string();
  };
  std::string onUsb = rc("rc0", usb, "lirc2");
  std::string onPci = rc("rc1", pci, nullptr);
  EXPECT_EQ(FindRcDevice((usb / "1-1:1.0").string(), sys.string()), onUsb);
  EXPECT_EQ(FindRcDevice(pci.string(), sys.string()), onPci);
  EXPECT_EQ(FindRcDevice((sys / "devices/pci0000:00/0000:00:09.0").string(), sys.string()), "");
  EXPECT_EQ(LircNodeOf(onUsb), "lirc2");
  EXPECT_EQ(LircNodeOf(onPci), "");
  std::string exact = rc("rc2", usb / "1-1:1.0", "lirc3");
  EXPECT_EQ(FindRcDevice((usb / "1-1:1.0").string(), sys.string()), exact);
  EXPECT_EQ(FindRcDevice(pci.string(), (sys / "nothing").string()), "");
}


Bytes UsbIrEvent(uint32_t enable, uint32_t event) {
  Bytes in = Le32(enable), id = Le32(event);
  in.insert(in.end(), id.begin(), id.end());
  return in;
}

std::string Press(const std::string& receiver, const std::string& command) {
  std::string reply;
  EXPECT_TRUE(SendInfraredCommand(receiver, command, &reply)) << reply;
  return reply;
}

class IrSocket : public tsb::ReceiversFixture {
 protected:
  void SetUp() override { UseReceivers("[receiver p]\nfamily = 1\n[receiver u]\nfamily = 3\n"); }
  std::unique_ptr<Device> Open(const std::string& path) {
    auto d = OpenDevicePath(path);
    EXPECT_TRUE(d) << path;
    return d;
  }
  DeviceEvent m_event{DeviceEventKind::Counting};
};

TEST_F(IrSocket, KeysPressedOnTheSocketReachTheUsbDriverWithTheirToggle) {
  auto usb = Open("virtual:u/capture");
  EXPECT_TRUE(ListInfraredSockets().empty());  // nobody listens yet
  std::string reply;
  EXPECT_FALSE(SendInfraredCommand("u", "press 0x3010", &reply));
  EXPECT_NE(reply.find("no infrared receiver listens on \"u\""), std::string::npos) << reply;

  ASSERT_TRUE(Send(*usb, c::kUsbMaker.setIrEvent, UsbIrEvent(1, m_event.Id())).ok);
  EXPECT_EQ(ListInfraredSockets(), std::vector<std::string>{"u"});
  EXPECT_EQ(access(InfraredSocket::PathOf("u").c_str(), F_OK), 0);
  for (const char* command : {"press 0x3010", "repeat 0x3010", "press 0x3010", "code 0xABCDEF01"})
    EXPECT_EQ(Press("u", command), "ok") << command;
  for (uint32_t expected : {0x3810u, 0x3810u, 0x3010u, 0xABCDEF01u}) {
    ASSERT_EQ(m_event.Wait(kWait), WaitResult::Signaled);
    EXPECT_EQ(Send(*usb, c::kUsbMaker.readIrCode, {}, 4).out, Le32(expected));
  }
  EXPECT_EQ(m_event.Wait(0), WaitResult::Timeout);  // one signal per code, none more

  ASSERT_TRUE(Send(*usb, c::kUsbMaker.setIrEvent, UsbIrEvent(0, m_event.Id())).ok);
  EXPECT_TRUE(ListInfraredSockets().empty());
  EXPECT_NE(access(InfraredSocket::PathOf("u").c_str(), F_OK), 0);
  EXPECT_FALSE(SendInfraredCommand("u", "press 0x3010", &reply));
}

// The PCI card gives a frame as two register words: one signal per word, so a driver that reads
// once per signal gets every word of quick keys, and no signal is left over.
TEST_F(IrSocket, PciWordsAreSignalledOneByOne) {
  auto pci = Open("virtual:p/capture");
  ASSERT_TRUE(Send(*pci, c::kPci.setIrEvent, Le32(m_event.Id())).ok);
  EXPECT_EQ(Press("p", "press 0x3010"), "ok");
  EXPECT_EQ(Press("p", "press 0x3155"), "ok");
  std::vector<uint16_t> words;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(m_event.Wait(kWait), WaitResult::Signaled) << i;
    auto a = Send(*pci, c::kPci.debiReadWord, {0x00, 0x40}, 2);
    ASSERT_EQ(a.out.size(), 2u);
    words.push_back(c::ReadLe16(a.out.data()));
  }
  EXPECT_EQ(m_event.Wait(0), WaitResult::Timeout);
  auto frame = [&](int first) {
    return 0x3000u | ((words[first + 1] >> 8) & 0x3Fu) << 6 | ((words[first] >> 8) & 0x3Fu);
  };
  EXPECT_EQ(frame(0), 0x3810u);  // first press: toggle set
  EXPECT_EQ(frame(2), 0x3155u);  // second press: toggle flipped back
  // A new listener does not get the words queued for an earlier one.
  ASSERT_TRUE(FindVirtualReceiver("p")->InjectInfraredCode(0x3001));
  DeviceEvent next(DeviceEventKind::Counting);
  ASSERT_TRUE(Send(*pci, c::kPci.setIrEvent, Le32(next.Id())).ok);
  ASSERT_TRUE(FindVirtualReceiver("p")->InjectInfraredCode(0x3002));
  ASSERT_EQ(next.Wait(kWait), WaitResult::Signaled);
  auto a = Send(*pci, c::kPci.debiReadWord, {0x00, 0x40}, 2);
  EXPECT_EQ((c::ReadLe16(a.out.data()) >> 8) & 0x3F, 2);
}

TEST_F(IrSocket, BadDatagramsAreAnsweredAndChangeNothing) {
  auto usb = Open("virtual:u/capture");
  ASSERT_TRUE(Send(*usb, c::kUsbMaker.setIrEvent, UsbIrEvent(1, m_event.Id())).ok);
  testing_support::TraceCapture trace;
  std::string reply;
  ASSERT_TRUE(SendInfraredCommand("u", "press 0x" + std::string(100, '0') + "1", &reply));
  EXPECT_EQ(reply, "error: command too long");
  ASSERT_TRUE(SendInfraredCommand("u", "press 0x13010", &reply));
  EXPECT_EQ(reply, "error: an RC-5 code has at most 14 bits (0x3FFF)");
  EXPECT_TRUE(trace.Contains("InfraredSocket"));
  EXPECT_TRUE(trace.Contains("command too long"));
  EXPECT_EQ(m_event.Wait(0), WaitResult::Timeout);

  // A sender without an address gets no answer, but its key counts.
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = InfraredSocket::PathOf("u");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const char command[] = "code 7";
  ASSERT_EQ(sendto(s, command, sizeof command - 1, 0, reinterpret_cast<sockaddr*>(&addr),
                   sizeof addr),
            ssize_t(sizeof command - 1));
  close(s);
  ASSERT_EQ(m_event.Wait(kWait), WaitResult::Signaled);
  EXPECT_EQ(Send(*usb, c::kUsbMaker.readIrCode, {}, 4).out, Le32(7));
}

TEST_F(IrSocket, OneLiveSocketPerNameAndStaleFilesAreReplaced) {
  auto inject = [](uint32_t) { return true; };
  testing_support::TraceCapture trace;
  auto first = InfraredSocket::Open("x", inject);
  ASSERT_TRUE(first);
  int error = 0;
  EXPECT_FALSE(InfraredSocket::Open("x", inject, &error));
  EXPECT_EQ(error, EADDRINUSE);
  EXPECT_TRUE(trace.Contains("cannot open"));
  EXPECT_FALSE(InfraredSocket::Open(std::string(200, 'n'), inject, &error));
  EXPECT_EQ(error, ENAMETOOLONG);

  // A socket file whose process is gone.
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = InfraredSocket::PathOf("y");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(s);
  auto second = InfraredSocket::Open("y", inject, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(Press("y", "press 1"), "ok");
  second.reset();
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(IrSocket, RemovingTheReceiverClosesItsSocket) {
  auto usb = Open("virtual:u/capture");
  ASSERT_TRUE(Send(*usb, c::kUsbMaker.setIrEvent, UsbIrEvent(1, m_event.Id())).ok);
  EXPECT_EQ(ListInfraredSockets(), std::vector<std::string>{"u"});
  ASSERT_TRUE(RemoveVirtualReceiver("u"));
  EXPECT_TRUE(ListInfraredSockets().empty());
}

}  // namespace
