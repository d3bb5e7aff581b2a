/*
 * Both sources feed one filter, OnRemoved, which compares the reported identity with its own and
 * passes on the first match. The constructor starts the sources, and the destructor ends the
 * monitor before it gives back the device layer's watch.
 */
#include "settings/DeviceRemovalWatch.h"

#include <cstring>

#include "foundation/Trace.h"
#include "platform/devices/Devices.h"
#include "platform/input/DvbRemovalMonitor.h"
#include "platform/messages/MessageNames.h"

CDeviceRemovalWatch::CDeviceRemovalWatch(std::string identity, Handler onRemoved)
    : m_strIdentity(std::move(identity)), m_onRemoved(std::move(onRemoved)) {
  m_watchId = platform::WatchDeviceRemoval(
      [this](const std::string& hardwareId) { OnRemoved(hardwareId); });
  if (platform::SelectedDeviceBackend() != platform::DeviceBackendKind::LinuxDvb) return;
  m_pMonitor = std::make_unique<platform::DvbRemovalMonitor>(
      [this](const std::string& syspath) { OnRemoved(syspath); });
  int error = 0;
  if (!m_pMonitor->Start(&error)) {
    TraceError("CDeviceRemovalWatch: no udev monitor (%s); an unplugged %s is noticed only by "
               "its next request",
               std::strerror(error), m_strIdentity.c_str());
    // The object goes on with the device layer's watch alone.
    m_pMonitor.reset();
  }
}

CDeviceRemovalWatch::~CDeviceRemovalWatch() {
  m_pMonitor.reset();
  platform::UnwatchDeviceRemoval(m_watchId);
}

UINT CDeviceRemovalWatch::MessageId() {
  static const UINT id = platform::RegisterMessageName("BDA_DEVICE_REMOVED_MSG");
  return id;
}

void CDeviceRemovalWatch::OnRemoved(const std::string& hardwareId) {
  // The identity is compared first, so another device's removal leaves the flag clear. The
  // exchange lets one thread through when both sources report the same removal.
  if (hardwareId != m_strIdentity || m_bRemoved.exchange(true)) return;
  TraceImportant("CDeviceRemovalWatch: the receiver %s was removed", m_strIdentity.c_str());
  if (m_onRemoved) m_onRemoved();
}
