// USB infrared receivers: the machine's rc devices that have a lirc node and belong to no DVB
// adapter (an adapter's rc device is the card's receiver, read through platform/devices), read
// in the lirc scancode mode with the kernel's RC-5 decoder. Every received RC-5 scancode becomes
// one 32-bit word: the frame the cards deliver (Rc5Toggle.h) with the kernel's toggle, so the
// extended commands keep their clear field bit (0x2xxx). Other protocols give no word.
//
// Backends, chosen by the environment variable LUMIVOX_USBIR:
//   "rc" (default): the rc devices of the machine (/sys/class/rc, /dev/lircN). Opening needs read
//     access to the lirc node, which resources/udev/70-lumivox-remote.rules gives the user at
//     the seat; without it the open fails with a trace.
//   "virtual": one virtual receiver, kVirtualUsbInfraredName, whose words come through its
//     infrared socket (InfraredSocket.h) while it is open: `lumivox-irsend -c usbir0 WORD`
//     sends a word unchanged, `lumivox-irsend usbir0 KEY` an RC-5 frame with a toggle.
// Any other value offers no receiver, with one error trace.
//
// Threads: enumeration and open on any thread; an open receiver is read by one thread at a
// time, and may be destroyed by another one once that thread stopped reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct UsbInfraredInfo {
  std::string path;    // what UsbInfrared::Open takes
  std::string name;    // for display: the rc device's "name"
  std::string driver;  // the name of the driver of the rc device's parent
};

enum class UsbInfraredBackend { Rc, Virtual, None };
UsbInfraredBackend SelectedUsbInfraredBackend();

constexpr size_t kMaxUsbInfrared = 32;
constexpr const char* kVirtualUsbInfraredName = "usbir0";

// The receivers of the selected backend, at most kMaxUsbInfrared, in a stable order.
std::vector<UsbInfraredInfo> EnumerateUsbInfrared();
// The rc backend's receivers under a sysfs root ("/sys"; tests give a tree of their own), in
// the order of the rc devices' sysfs paths.
std::vector<UsbInfraredInfo> EnumerateRcInfrared(const std::string& sysRoot);

class UsbInfrared {
 public:
  // Opens a receiver of either backend by its path. The rc backend reads scancodes, switches
  // the RC-5 decoder on (required: when it is off and cannot be switched on, the open fails) and
  // grabs the rc device's input device where permitted, so the desktop does not get the keys
  // as well. nullptr with a trace, and an errno value in *error when given, on failure.
  static std::unique_ptr<UsbInfrared> Open(const std::string& path, int* error = nullptr);
  virtual ~UsbInfrared() = default;

  // Readable (poll) when words wait; it reports an error or hang-up when the device is gone.
  virtual int Fd() const = 0;
  // Reads without blocking what waits, into whole words in host order: the number of bytes (a
  // multiple of 4, at most `size`), 0 when nothing waits, -1 when the device is gone.
  virtual int Read(uint8_t* buffer, size_t size) = 0;
};

}  // namespace platform
