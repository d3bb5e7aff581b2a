// Arrival and removal of remote-control receivers as the kernel reports them through udev: a
// monitor thread that listens for the "lirc" nodes of rc devices being added or removed (the
// node is what a receiver is read through; it comes after its rc device and goes with it). The
// USB infrared receivers are opened again on each report; a card's receiver is reported as
// well, which costs only that re-open.
//
// Threads: as DvbRemovalMonitor. The callback runs on the monitor's thread, must return quickly
// (post the report on) and must not start or stop the monitor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class UdevEventThread;

class RcDeviceMonitor {
 public:
  enum class Change { None, Arrival, Removal };
  using Callback = std::function<void(Change change, const std::string& syspath)>;

  explicit RcDeviceMonitor(Callback callback);
  ~RcDeviceMonitor();
  RcDeviceMonitor(const RcDeviceMonitor&) = delete;
  RcDeviceMonitor& operator=(const RcDeviceMonitor&) = delete;

  // Connects to udev's event stream and starts the thread. False, with an errno value in
  // *error when given, when the stream or the thread cannot be had; true when it runs already.
  bool Start(int* error = nullptr);
  void Stop();
  bool IsRunning() const;

  // What one udev event reports: "add" or "remove" of the subsystem "lirc" whose syspath is a
  // sane sysfs path ending in "/lircN". None for every other event.
  static Change ChangeOfEvent(std::string_view action, std::string_view subsystem,
                              std::string_view syspath);

 private:
  Callback m_callback;
  std::unique_ptr<UdevEventThread> m_events;
};

}  // namespace platform
