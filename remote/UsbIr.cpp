/*
 * Runs USB infrared receivers, with one shared UsbIrOpenRecord and at most one read thread for
 * each open one. usbirOpen enumerates, opens the device, takes a slot in g_map and only then
 * starts ReadThread, which waits on the device and the stop event and hands received blocks to the
 * callback. usbirClose takes the record out of the map, signals it and joins the thread unless
 * called on it. The map and the device list have a mutex each; g_backend has none, so it is to be
 * set before other calls start.
 */
#include "remote/UsbIr.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "foundation/Trace.h"

namespace {

// One open receiver. The read thread holds a reference of its own, so the record lives until
// both the close and the thread are done with it.
struct UsbIrOpenRecord {
  int nDeviceIndex = 0;
  int nProtocol = 0;
  int nHandle = USBIR_INVALID_HANDLE;
  USBIR_CALLBACK callback = nullptr;
  void* userData = nullptr;
  std::unique_ptr<platform::UsbInfrared> device;
  int stopFd = -1;  // signalled by the close
  std::atomic<bool> stop{false};
  std::thread thread;

  ~UsbIrOpenRecord() {
    // The last reference goes on the read thread after a close from its callback.
    if (thread.joinable()) {
      // A thread cannot join itself, and destroying a joinable std::thread terminates the program,
      // hence the detach.
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
      else
        thread.join();
    }
    device.reset();
    if (stopFd >= 0) close(stopFd);
  }
  // The flag stops a thread busy in its callback, the event one blocked in poll. Nothing reads the
  // event, so it stays signalled and also works when written before the thread reaches poll.
  void Stop() {
    stop = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(stopFd, &one, sizeof one);
  }
};

// The record the calling thread reads for; null on every other thread.
thread_local const UsbIrOpenRecord* t_reading = nullptr;

class CMyUsbIrMap {
 public:
  // The record's new handle, or USBIR_INVALID_HANDLE when every slot is taken.
  int Add(const std::shared_ptr<UsbIrOpenRecord>& record) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Slot& slot : m_slots) {
      if (slot.handle != USBIR_INVALID_HANDLE) continue;
      slot.handle = m_nextHandle;
      slot.record = record;
      // Handles count up instead of naming slots: open, close, open gives 1, then 2 in the same
      // slot, so a late close of 1 finds nothing. After INT_MAX the count restarts at 1, which
      // keeps handles positive.
      m_nextHandle = m_nextHandle == INT_MAX ? 1 : m_nextHandle + 1;
      return slot.handle;
    }
    return USBIR_INVALID_HANDLE;
  }
  // Moving the reference out under the lock means that of two closes of one handle, the second
  // gets null.
  std::shared_ptr<UsbIrOpenRecord> Remove(int handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Slot& slot : m_slots) {
      if (slot.handle != handle) continue;
      slot.handle = USBIR_INVALID_HANDLE;
      return std::move(slot.record);
    }
    return nullptr;
  }

 private:
  struct Slot {
    int handle = USBIR_INVALID_HANDLE;
    std::shared_ptr<UsbIrOpenRecord> record;
  };
  std::mutex m_lock;
  std::array<Slot, kUsbIrMapSlots> m_slots;
  int m_nextHandle = 1;
};

CMyUsbIrMap g_map;

std::mutex g_devicesLock;
std::vector<UsbIrDevice> g_devices;
UsbIrBackend g_backend;

void ReadThread(std::shared_ptr<UsbIrOpenRecord> record) {
  t_reading = record.get();
  uint8_t buffer[kUsbIrReadSize];
  pollfd fds[2] = {{record->device->Fd(), POLLIN, 0}, {record->stopFd, POLLIN, 0}};
  while (!record->stop) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      TraceErr("usbirReadThread() poll failed: %s", strerror(errno));
      break;
    }
    // Checked before the device, so a block that arrives together with the stop is dropped.
    if (fds[1].revents || record->stop) break;
    // An event without POLLIN, such as a hang-up, counts as a read error; taken as 0 it would keep
    // the loop spinning.
    const int n = (fds[0].revents & POLLIN) ? record->device->Read(buffer, sizeof buffer)
                  : fds[0].revents ? -1
                                   : 0;
    if (n < 0) {
      // Unplugged: the arrival and removal monitor has the receivers opened again.
      TraceMsg("usbirReadThread() receiver %d is gone", record->nDeviceIndex);
      // Only the thread ends here; the record keeps its slot and handle until usbirClose.
      break;
    }
    if (n > 0)
      record->callback(record->userData, buffer, uint32_t(n), record->nProtocol, record->nHandle,
                       record->nDeviceIndex);
  }
  t_reading = nullptr;
}

std::vector<platform::UsbInfraredInfo> Enumerate() {
  return g_backend.enumerate ? g_backend.enumerate() : platform::EnumerateUsbInfrared();
}

std::unique_ptr<platform::UsbInfrared> OpenDevice(const std::string& path) {
  return g_backend.open ? g_backend.open(path) : platform::UsbInfrared::Open(path);
}

}  // namespace

// Indexes count accepted receivers: with paths a, empty, b the last gets index 1. The list is
// built outside the lock, so a slow enumeration does not hold up usbirGetDevice.
int usbirEnumDevices() {
  std::vector<UsbIrDevice> devices;
  for (const auto& info : Enumerate()) {
    if (devices.size() == platform::kMaxUsbInfrared) break;
    if (info.path.empty()) continue;
    devices.push_back({info.path, info.name.empty() ? info.path : info.name, info.driver});
  }
  std::lock_guard<std::mutex> guard(g_devicesLock);
  g_devices = std::move(devices);
  return int(g_devices.size());
}

BOOL usbirGetDevice(int index, UsbIrDevice& device) {
  std::lock_guard<std::mutex> guard(g_devicesLock);
  if (index < 0 || size_t(index) >= g_devices.size()) return FALSE;
  device = g_devices[size_t(index)];
  return TRUE;
}

// Until a slot is taken this function holds the sole reference to the record, so an early return
// closes device and event through the destructor.
int usbirOpen(int index, int protocol, USBIR_CALLBACK callback, void* userData) {
  if (protocol != USBIR_PROTOCOL_RC5) return USBIR_INVALID_HANDLE;
  const int count = usbirEnumDevices();
  UsbIrDevice info;
  if (index < 0 || index >= count || !usbirGetDevice(index, info)) return USBIR_INVALID_HANDLE;
  auto record = std::make_shared<UsbIrOpenRecord>();
  record->device = OpenDevice(info.strDevicePath);
  if (!record->device) return USBIR_INVALID_HANDLE;
  record->stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (record->stopFd < 0) {
    TraceErr("usbirOpen() no stop event: %s", strerror(errno));
    return USBIR_INVALID_HANDLE;
  }
  record->nDeviceIndex = index;
  record->nProtocol = protocol;
  record->callback = callback;
  record->userData = userData;
  // The slot is taken before the thread starts, which reads the handle.
  record->nHandle = g_map.Add(record);
  if (record->nHandle == USBIR_INVALID_HANDLE) {
    TraceErr("usbirOpen() all %zu receiver slots are taken; %s stays closed", kUsbIrMapSlots,
             info.strDevicePath.c_str());
    return USBIR_INVALID_HANDLE;
  }
  const int handle = record->nHandle;
  if (callback) {
    try {
      record->thread = std::thread(ReadThread, record);
    } catch (const std::system_error& e) {
      TraceErr("usbirOpen() cannot start the read thread: %s", e.what());
      // Gives back the slot taken above, which would otherwise keep the record alive.
      usbirClose(handle);
      return USBIR_INVALID_HANDLE;
    }
  }
  return handle;
}

void usbirClose(int handle) {
  if (handle == USBIR_INVALID_HANDLE) return;
  std::shared_ptr<UsbIrOpenRecord> record = g_map.Remove(handle);
  if (!record) return;
  record->Stop();
  // On its own thread (from the callback) the receiver is only marked: the thread ends when the
  // callback returns, and the last reference closes the device.
  if (t_reading == record.get()) return;
  if (record->thread.joinable()) record->thread.join();
}

// For RC-5, 0x3001 and 0x3801 differ only in the toggle bit: the mask makes both 0x3001, and 4 <<
// 26 = 0x10000000 completes the result to 0x10003001.
uint32_t usbirDecodeKey(uint32_t w, int p) {
  uint32_t f;
  switch (p) {
    case 2: f = w & 0x01FFFFFF; break;
    case 4: f = w & 0x37FF; break;
    case 5: f = w & 0x0001FFFF; break;
    case 6: f = w & 0xFFFF; break;
    case 7: f = (w & 0x3FFFFFFF) | 0x40000000; break;
    case 8: f = (w & 0x3FFF7FFF) | 0x80000000; break;
    case 9: f = w & 0x1BFE; break;
    case 10: f = w & 0x7FFF; break;
    case 11: f = w & 0x03FF; break;
    case 12: f = w & 0x001FFFFF; break;
    // Keeps 26 bits, as many as fit below the protocol type.
    default: f = w & 0x03FFFFFF; break;
  }
  return uint32_t(p) << 26 | f;
}

void usbirSetBackend(UsbIrBackend backend) { g_backend = std::move(backend); }
