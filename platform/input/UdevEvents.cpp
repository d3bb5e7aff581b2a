/*
 * Runs a udev monitor on its own thread and hands each received event to the handler as three
 * string views. Start builds the udev context, the monitor, the stop eventfd and then the thread;
 * Run waits on the monitor and the eventfd together. Stop signals the eventfd, joins and releases
 * everything, after which Start can be called again.
 */
#include "platform/input/UdevEvents_p.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

namespace platform {
namespace {

std::string_view OrEmpty(const char* text) {
  return text ? std::string_view(text) : std::string_view();
}

}  // namespace

bool IsSaneSysPath(std::string_view syspath) {
  constexpr std::string_view kSysPrefix = "/sys/";
  return syspath.size() < PATH_MAX && syspath.substr(0, kSysPrefix.size()) == kSysPrefix &&
         syspath.find('\0') == std::string_view::npos;
}

UdevEventThread::UdevEventThread(std::vector<const char*> subsystems, Handler handler)
    : m_subsystems(std::move(subsystems)), m_handler(std::move(handler)) {}

UdevEventThread::~UdevEventThread() { Stop(); }

bool UdevEventThread::Start(int* error) {
  if (m_thread.joinable()) return true;
  auto fail = [&](int e) {
    Release();
    if (error) *error = e ? e : EIO;
    return false;
  };
  // Cleared so that a failing call that sets no errno is not reported with a stale one; fail()
  // turns the zero into EIO.
  errno = 0;
  m_udev = udev_new();
  if (!m_udev) return fail(errno);
  m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
  if (!m_monitor) return fail(errno);
  // The filters must be in place before receiving is enabled, or events of other subsystems could
  // get through.
  for (const char* subsystem : m_subsystems)
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr) < 0)
      return fail(errno);
  if (udev_monitor_enable_receiving(m_monitor) < 0) return fail(errno);
  m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_stopFd < 0) return fail(errno);
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    return fail(e.code().value());
  }
  return true;
}

void UdevEventThread::Stop() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of an overflow that a single stop never reaches.
    [[maybe_unused]] ssize_t written = write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  // Only after the join, because Run uses the monitor and the eventfd until it returns. It also
  // runs when no thread was started.
  Release();
}

// Copes with a Start that failed half way, and resets each field so that a second call does
// nothing.
void UdevEventThread::Release() {
  if (m_stopFd >= 0) close(m_stopFd);
  m_stopFd = -1;
  if (m_monitor) udev_monitor_unref(m_monitor);
  m_monitor = nullptr;
  if (m_udev) udev_unref(m_udev);
  m_udev = nullptr;
}

void UdevEventThread::Run() {
  pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the monitor, so events still waiting are dropped once a stop is requested.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device) continue;
    // libudev gives null for a missing property, which a string_view cannot be built from; OrEmpty
    // covers that.
    m_handler(OrEmpty(udev_device_get_action(device)), OrEmpty(udev_device_get_subsystem(device)),
              OrEmpty(udev_device_get_syspath(device)));
    udev_device_unref(device);
  }
}

}  // namespace platform
