// The udev event stream of some subsystems on a thread of its own, shared by the input
// facility's monitors.
//
// Threads: Start, Stop and the destructor on one thread, never the handler's. The handler runs
// on the monitor's thread, one event at a time; once Stop has returned it is not running and is
// not called again.
#pragma once

#include <functional>
#include <string_view>
#include <thread>
#include <vector>

struct udev;
struct udev_monitor;

namespace platform {

class UdevEventThread {
 public:
  using Handler =
      std::function<void(std::string_view action, std::string_view subsystem,
                         std::string_view syspath)>;

  UdevEventThread(std::vector<const char*> subsystems, Handler handler);
  ~UdevEventThread();
  UdevEventThread(const UdevEventThread&) = delete;
  UdevEventThread& operator=(const UdevEventThread&) = delete;

  // Connects to udev's event stream and starts the thread. False, with an errno value in
  // *error when given, when the stream or the thread cannot be had; true when it runs already.
  bool Start(int* error);
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }

 private:
  void Run();
  void Release();

  const std::vector<const char*> m_subsystems;
  const Handler m_handler;
  udev* m_udev = nullptr;
  udev_monitor* m_monitor = nullptr;
  int m_stopFd = -1;  // eventfd that wakes the thread to end
  std::thread m_thread;
};

// A sysfs path as the kernel reports it: absolute under /sys/, of a sane length, no zero byte.
bool IsSaneSysPath(std::string_view syspath);

}  // namespace platform
