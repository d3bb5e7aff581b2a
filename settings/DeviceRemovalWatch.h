// The removal watch of one open receiver. It learns that the receiver's device went away (a
// virtual receiver removed, a DVB adapter unplugged or found gone by a request) by the identity
// that bdaapiGetDeviceHandle gives for the open handle, and then calls its handler once. The
// settings object's handler posts MessageId() to the main window, which closes the program: the
// receiver it was started for is gone.
//
// Sources: the device layer's removal watchers (platform::WatchDeviceRemoval) always, and with
// the Linux DVB backend also a udev monitor (platform::DvbRemovalMonitor), because an unplugged
// adapter is otherwise noticed only by its next request.
//
// Threads: made and destroyed on the GUI thread. The handler runs on the thread that reports the
// removal (the one that removes a virtual receiver, the device layer's or the udev monitor's
// thread): it must return quickly and must not touch widgets; posting is fine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class DvbRemovalMonitor;
}

class CDeviceRemovalWatch {
 public:
  using Handler = std::function<void()>;

  // Starts watching the device of the identity (not empty).
  CDeviceRemovalWatch(std::string identity, Handler onRemoved);
  // After it returns the handler is not running and is never called again.
  ~CDeviceRemovalWatch();
  CDeviceRemovalWatch(const CDeviceRemovalWatch&) = delete;
  CDeviceRemovalWatch& operator=(const CDeviceRemovalWatch&) = delete;

  const std::string& GetIdentity() const { return m_strIdentity; }
  BOOL IsRemoved() const { return m_bRemoved.load() ? TRUE : FALSE; }

  // The message posted to the main window when an open receiver is removed ("the receiver has
  // gone", registered as "BDA_DEVICE_REMOVED_MSG"); wParam is the receiver's position in the
  // receiver list, counted from 1 as CBDASettings::GetDevicePtr counts; lParam 0.
  static UINT MessageId();

 private:
  void OnRemoved(const std::string& hardwareId);

  const std::string m_strIdentity;
  const Handler m_onRemoved;
  std::atomic<bool> m_bRemoved{false};
  uint64_t m_watchId = 0;
  std::unique_ptr<platform::DvbRemovalMonitor> m_pMonitor;
};
