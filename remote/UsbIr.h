// Access to USB infrared receivers (platform/input/UsbInfrared.h): enumeration, open with a read
// thread that hands every block of received words to a callback, close, and the decoding of a
// received word into the key code the remote-control input posts.
//
// Each open receiver has a record in a map of kUsbIrMapSlots slots, found by its handle (a
// positive number; USBIR_INVALID_HANDLE for none). The read thread waits for data and for its
// stop signal at once, so a close always returns; it holds its own reference to the record, so
// a close from inside the callback only marks the receiver stopped and the thread ends after
// the callback returns.
//
// Threads: enumerate, open and close on any thread (the remote control's GUI thread); the
// callback runs on the receiver's read thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/input/UsbInfrared.h"

inline constexpr int USBIR_INVALID_HANDLE = -1;
inline constexpr size_t kUsbIrMapSlots = 128;
inline constexpr size_t kUsbIrReadSize = 8192;
// The protocol type the receivers are opened with (RC-5); the only one the Linux receivers have.
inline constexpr int USBIR_PROTOCOL_RC5 = 4;
inline constexpr int USBIR_MAX_PROTOCOL = 12;

struct UsbIrDevice {
  std::string strDevicePath;
  std::string strDisplayName;
  std::string strDriverKey;
};

// (user data, received bytes, byte count, protocol type, device handle, device index).
using USBIR_CALLBACK = void (*)(void* userData, const uint8_t* data, uint32_t count, int protocol,
                                int handle, int index);

// Enumerates the receivers anew; the number recorded (at most platform::kMaxUsbInfrared).
int usbirEnumDevices();
// The receiver of the last enumeration; FALSE for another index.
BOOL usbirGetDevice(int index, UsbIrDevice& device);

// Opens receiver `index` of a fresh enumeration for the protocol type and, with a callback,
// starts its read thread. The handle, or USBIR_INVALID_HANDLE when the index is out of range,
// the protocol type is not RC-5 (the device is then not touched), the device cannot be opened
// (traced by the device layer), every map slot is taken or the thread cannot start (traced).
int usbirOpen(int index, int protocol, USBIR_CALLBACK callback, void* userData);
// Closes a receiver; nothing for USBIR_INVALID_HANDLE or a handle that is not open. When it
// returns from another thread than the receiver's read thread, no callback of it runs any more.
void usbirClose(int handle);

// The key code of a received word: protocol type << 26 with the word masked by the protocol's
// rule (RC-5: w & 0x37FF, the toggle bit cleared).
uint32_t usbirDecodeKey(uint32_t word, int protocol);

// The device layer under the receivers; tests put their own in place, an empty one restores the
// platform's.
struct UsbIrBackend {
  std::function<std::vector<platform::UsbInfraredInfo>()> enumerate;
  std::function<std::unique_ptr<platform::UsbInfrared>(const std::string& path)> open;
};
void usbirSetBackend(UsbIrBackend backend);
