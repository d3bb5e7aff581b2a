/*
 * Turns udev events of the "lirc" subsystem into arrival and removal reports. The event thread,
 * built in the constructor with a filter for that subsystem, hands each event to a lambda, which
 * classifies it through ChangeOfEvent and passes only real changes to the callback.
 */
#include "platform/input/RcDeviceMonitor.h"

#include "platform/input/UdevEvents_p.h"

namespace platform {
namespace {

// "lircN" with digits only for N.
bool IsLircNode(std::string_view node) {
  constexpr std::string_view kLirc = "lirc";
  if (node.substr(0, kLirc.size()) != kLirc || node.size() == kLirc.size()) return false;
  for (char c : node.substr(kLirc.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

RcDeviceMonitor::RcDeviceMonitor(Callback callback)
    : m_callback(std::move(callback)),
      m_events(std::make_unique<UdevEventThread>(
          std::vector<const char*>{"lirc"},
          [this](std::string_view action, std::string_view subsystem, std::string_view syspath) {
            Change change = ChangeOfEvent(action, subsystem, syspath);
            // The views are valid only during this call, since the event thread releases the udev
            // device afterwards; the callback therefore gets a string of its own.
            if (change != Change::None && m_callback) m_callback(change, std::string(syspath));
          })) {}

RcDeviceMonitor::~RcDeviceMonitor() { Stop(); }

RcDeviceMonitor::Change RcDeviceMonitor::ChangeOfEvent(std::string_view action,
                                                       std::string_view subsystem,
                                                       std::string_view syspath) {
  if (subsystem != "lirc" || !IsSaneSysPath(syspath)) return Change::None;
  size_t slash = syspath.rfind('/');
  // The check above guarantees a leading "/sys/", so a slash is always found. A path ending in
  // "/lirc0" passes, one ending in "/lirc" does not.
  if (!IsLircNode(syspath.substr(slash + 1))) return Change::None;
  if (action == "add") return Change::Arrival;
  if (action == "remove") return Change::Removal;
  return Change::None;
}

bool RcDeviceMonitor::Start(int* error) { return m_events->Start(error); }

void RcDeviceMonitor::Stop() { m_events->Stop(); }

bool RcDeviceMonitor::IsRunning() const { return m_events->IsRunning(); }

}  // namespace platform
