/*
 * Turns udev removal events of DVB frontend nodes into callbacks that name the adapter's device. A
 * UdevEventThread delivers each event of the subsystem to the lambda set up in the constructor,
 * AdapterOfEvent filters it and cuts the path, and an empty result is dropped. Start, Stop and
 * IsRunning just pass through to that thread.
 */
#include "platform/input/DvbRemovalMonitor.h"

#include "platform/input/UdevEvents_p.h"

namespace platform {
namespace {

constexpr std::string_view kDvbFolder = "/dvb/";
constexpr size_t kSysPrefixLength = 5;  // "/sys/"

// "dvbN.frontendM" with digits only for N and M.
bool IsFrontendNode(std::string_view node) {
  constexpr std::string_view kFrontend = ".frontend";
  if (node.substr(0, 3) != "dvb") return false;
  size_t dot = node.find(kFrontend);
  // A position of 3 means "dvb.frontend0", which lacks the adapter number.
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

DvbRemovalMonitor::DvbRemovalMonitor(Callback callback)
    : m_callback(std::move(callback)),
      m_events(std::make_unique<UdevEventThread>(
          std::vector<const char*>{"dvb"},
          [this](std::string_view action, std::string_view subsystem, std::string_view syspath) {
            std::string adapter = AdapterOfEvent(action, subsystem, syspath);
            if (!adapter.empty() && m_callback) m_callback(adapter);
          })) {}

// Stops the thread while m_callback, which its lambda uses, still exists.
DvbRemovalMonitor::~DvbRemovalMonitor() { Stop(); }

std::string DvbRemovalMonitor::AdapterOfEvent(std::string_view action, std::string_view subsystem,
                                               std::string_view syspath) {
  if (action != "remove" || subsystem != "dvb" || !IsSaneSysPath(syspath)) return std::string();
  // The last "/dvb/" counts, since a parent folder may have the same name.
  // "/sys/devices/x/dvb/dvb0.frontend0" gives "/sys/devices/x"; "/sys/dvb/dvb0.frontend0" has no
  // device before the folder and is refused below.
  size_t folder = syspath.rfind(kDvbFolder);
  if (folder == std::string_view::npos || folder < kSysPrefixLength) return std::string();
  if (!IsFrontendNode(syspath.substr(folder + kDvbFolder.size()))) return std::string();
  return std::string(syspath.substr(0, folder));
}

bool DvbRemovalMonitor::Start(int* error) { return m_events->Start(error); }

void DvbRemovalMonitor::Stop() { m_events->Stop(); }

bool DvbRemovalMonitor::IsRunning() const { return m_events->IsRunning(); }

}  // namespace platform
