// Removal of Linux DVB adapters as the kernel reports it through udev: a monitor thread that
// listens for "remove" events of the "dvb" subsystem and reports, for each frontend node that
// goes, the sysfs path of the adapter's device (the parent of its dvb nodes). That is the
// hardware id the DVB backend of platform/devices gives the adapter (DeviceEntry::hardwareId),
// so a report matches the open device. Virtual receivers report their removal through
// platform::WatchDeviceRemoval instead.
//
// Threads: Start, Stop and the destructor on one thread, never the callback's. The callback
// runs on the monitor's thread, must return quickly and must not start or stop the monitor;
// once Stop (or the destructor) has returned it is not running and is not called again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class UdevEventThread;

class DvbRemovalMonitor {
 public:
  using Callback = std::function<void(const std::string& deviceSyspath)>;

  explicit DvbRemovalMonitor(Callback callback);
  ~DvbRemovalMonitor();
  DvbRemovalMonitor(const DvbRemovalMonitor&) = delete;
  DvbRemovalMonitor& operator=(const DvbRemovalMonitor&) = delete;

  // Connects to udev's event stream and starts the thread. False, with an errno value in
  // *error when given, when the stream or the thread cannot be had; true when it runs already.
  bool Start(int* error = nullptr);
  void Stop();
  bool IsRunning() const;

  // The adapter's device syspath that one udev event reports gone: an event with the action
  // "remove" of the subsystem "dvb" whose syspath ends in "/dvb/dvbN.frontendM". Empty for every
  // other event and for paths that are not absolute sysfs paths of a sane length.
  static std::string AdapterOfEvent(std::string_view action, std::string_view subsystem,
                                    std::string_view syspath);

 private:
  Callback m_callback;
  std::unique_ptr<UdevEventThread> m_events;
};

}  // namespace platform
