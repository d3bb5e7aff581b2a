// Waitable objects that a device signals (section ready, infrared code ready).
//
// The drivers' request layouts carry the event as a 32-bit value, so a waitable object is named
// by a 32-bit id of this layer: the caller creates a DeviceEvent, puts Id() into the request,
// and the backend signals it by id. The object starts unsignalled and comes in two kinds:
//   AutoReset: signals merge until a wait takes them (section filters: the reader asks the
//              driver until its queue is empty).
//   Counting:  every signal counts and each wait takes one, so a driver that signals once per
//              item never has two merged; its descriptor (an eventfd in semaphore mode) can be
//              polled beside others (infrared words).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/threads/Wait.h"

namespace platform {

enum class DeviceEventKind { AutoReset, Counting };

class DeviceEvent {
 public:
  explicit DeviceEvent(DeviceEventKind kind = DeviceEventKind::AutoReset);
  ~DeviceEvent();
  DeviceEvent(const DeviceEvent&) = delete;
  DeviceEvent& operator=(const DeviceEvent&) = delete;

  // Never 0 (0 in a request means "no event").
  uint32_t Id() const { return m_id; }
  // False when a counting event got no descriptor (the errno is in Error()); such an event is
  // never signalled and its waits time out.
  bool IsValid() const;
  int Error() const;
  // Counting: readable while a signal is pending; owned by the event. -1 for AutoReset.
  int Fd() const;

  // AutoReset: like Event::Wait (interruptible by the calling thread's stop request).
  // Counting: takes one pending signal, waiting up to timeoutMs (INFINITE_WAIT: no limit); not
  // interruptible, so a thread that must stop is woken by a Set.
  // signalledAt, when given and the wait is signalled: the tick count of the signal taken
  // (Counting: the Set that stood for the item, so its arrival however late it is handled;
  // AutoReset, whose signals merge: the end of the wait).
  WaitResult Wait(uint32_t timeoutMs, uint32_t* signalledAt = nullptr);
  void Set();

  struct Target;

 private:
  uint32_t m_id;
  std::shared_ptr<Target> m_target;
};

// Signals the event with the id; false when no such event exists (any more). Any thread.
bool SignalDeviceEvent(uint32_t id);

// Signals the event unless a signal is pending already. A driver whose queue still holds items
// after a read calls it, so a reader that waits once per item finds one more signal whether its
// event merged earlier signals (AutoReset) or counted each (Counting, left as it is).
// False when no such event exists.
bool KeepDeviceEventSignaled(uint32_t id);

}  // namespace platform
