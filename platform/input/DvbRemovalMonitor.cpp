#include "platform/input/DvbRemovalMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kSysPrefix = "/sys/";
constexpr std::string_view kDvbFolder = "/dvb/";

std::string_view OrEmpty(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// "dvbN.frontendM" with digits only for N and M.
bool IsFrontendNode(std::string_view node) {
  constexpr std::string_view kFrontend = ".frontend";
  if (node.substr(0, 3) != "dvb") return false;
  size_t dot = node.find(kFrontend);
  if (dot == std::string_view::npos || dot == 3) return false;
  std::string_view adapter = node.substr(3, dot - 3);
  std::string_view number = node.substr(dot + kFrontend.size());
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  return digits(adapter) && digits(number);
}

}  // namespace

DvbRemovalMonitor::DvbRemovalMonitor(Callback callback) : m_callback(std::move(callback)) {}

DvbRemovalMonitor::~DvbRemovalMonitor() { Stop(); }

std::string DvbRemovalMonitor::AdapterOfEvent(std::string_view action, std::string_view subsystem,
                                               std::string_view syspath) {
  if (action != "remove" || subsystem != "dvb") return std::string();
  if (syspath.size() >= PATH_MAX || syspath.substr(0, kSysPrefix.size()) != kSysPrefix ||
      syspath.find('\0') != std::string_view::npos)
    return std::string();
  size_t folder = syspath.rfind(kDvbFolder);
  if (folder == std::string_view::npos || folder < kSysPrefix.size()) return std::string();
  if (!IsFrontendNode(syspath.substr(folder + kDvbFolder.size()))) return std::string();
  return std::string(syspath.substr(0, folder));
}

bool DvbRemovalMonitor::Start(int* error) {
  if (m_thread.joinable()) return true;
  auto fail = [&](int e) {
    Release();
    if (error) *error = e ? e : EIO;
    return false;
  };
  errno = 0;
  m_udev = udev_new();
  if (!m_udev) return fail(errno);
  m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
  if (!m_monitor) return fail(errno);
  if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "dvb", nullptr) < 0 ||
      udev_monitor_enable_receiving(m_monitor) < 0)
    return fail(errno);
  m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_stopFd < 0) return fail(errno);
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    return fail(e.code().value());
  }
  return true;
}

void DvbRemovalMonitor::Stop() {
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of an overflow that a single stop never reaches.
    [[maybe_unused]] ssize_t written = write(m_stopFd, &one, sizeof one);
    m_thread.join();
  }
  Release();
}

void DvbRemovalMonitor::Release() {
  if (m_stopFd >= 0) close(m_stopFd);
  m_stopFd = -1;
  if (m_monitor) udev_monitor_unref(m_monitor);
  m_monitor = nullptr;
  if (m_udev) udev_unref(m_udev);
  m_udev = nullptr;
}

void DvbRemovalMonitor::Run() {
  pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device) continue;
    std::string adapter = AdapterOfEvent(OrEmpty(udev_device_get_action(device)),
                                         OrEmpty(udev_device_get_subsystem(device)),
                                         OrEmpty(udev_device_get_syspath(device)));
    udev_device_unref(device);
    if (!adapter.empty() && m_callback) m_callback(adapter);
  }
}

}  // namespace platform
