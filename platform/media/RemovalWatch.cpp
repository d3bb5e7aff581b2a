/*
 * Compares each removal notice of the device layer with its own hardware id, and on the first
 * match sets a lasting flag and runs the callback once.
 */
#include "platform/media/RemovalWatch.h"

#include "platform/devices/Devices.h"

namespace platform::media {

RemovalWatch::RemovalWatch(std::string hardwareId, std::function<void()> onRemoved)
    : m_hardwareId(std::move(hardwareId)), m_onRemoved(std::move(onRemoved)) {
  m_id = platform::WatchDeviceRemoval([this](const std::string& id) {
    // An empty id matches nothing; the exchange lets only one notice through.
    if (m_hardwareId.empty() || id != m_hardwareId || m_removed.exchange(true)) return;
    if (m_onRemoved) m_onRemoved();
  });
}

RemovalWatch::~RemovalWatch() { platform::UnwatchDeviceRemoval(m_id); }

}  // namespace platform::media
