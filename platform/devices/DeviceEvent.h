// Waitable objects that a device signals (section ready, infrared code ready).
//
// The drivers' request layouts carry the event as a 32-bit value, so a waitable object is named
// by a 32-bit id of this layer: the caller creates a DeviceEvent, puts Id() into the request,
// and the backend signals it by id. The object is auto-reset and starts unsignalled.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/threads/Wait.h"

namespace platform {

class DeviceEvent {
 public:
  DeviceEvent();
  ~DeviceEvent();
  DeviceEvent(const DeviceEvent&) = delete;
  DeviceEvent& operator=(const DeviceEvent&) = delete;

  // Never 0 (0 in a request means "no event").
  uint32_t Id() const { return m_id; }
  // Waits like Event::Wait (interruptible by the calling thread's stop request).
  WaitResult Wait(uint32_t timeoutMs) { return m_event->Wait(timeoutMs); }
  void Set() { m_event->Set(); }

 private:
  uint32_t m_id;
  std::shared_ptr<Event> m_event;
};

// Signals the event with the id; false when no such event exists (any more). Any thread.
bool SignalDeviceEvent(uint32_t id);

}  // namespace platform
