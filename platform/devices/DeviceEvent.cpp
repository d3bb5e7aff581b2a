#include "platform/devices/DeviceEvent.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

std::mutex g_lock;
std::unordered_map<uint32_t, std::shared_ptr<Event>> g_events;
uint32_t g_next = 1;

}  // namespace

DeviceEvent::DeviceEvent() : m_event(std::make_shared<Event>(false, false)) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Ids are reused only after a wrap, and never while still registered.
  while (g_next == 0 || g_events.count(g_next)) ++g_next;
  m_id = g_next++;
  g_events.emplace(m_id, m_event);
}

DeviceEvent::~DeviceEvent() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_events.erase(m_id);
}

bool SignalDeviceEvent(uint32_t id) {
  std::shared_ptr<Event> event;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_events.find(id);
    if (it == g_events.end()) return false;
    event = it->second;
  }
  event->Set();
  return true;
}

}  // namespace platform
