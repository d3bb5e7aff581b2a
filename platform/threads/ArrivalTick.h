// The tick count at which the input a thread handles arrived, as a window message carries the
// time it was posted. A thread that takes input from a device handles it later than it came,
// and on a busy machine much later; windows measured between inputs (the remote's repeat
// window) are measured on their arrivals, so a late handler counts as a prompt one.
#pragma once

#include <cstdint>

namespace platform {

// The arrival of the input the calling thread handles now; TickCount() when none is set.
uint32_t ArrivalTick();

// Makes `tick` the calling thread's arrival for the scope (the handler of one input runs in
// it); the one before is restored at its end.
class ScopedArrivalTick {
 public:
  explicit ScopedArrivalTick(uint32_t tick);
  ~ScopedArrivalTick();
  ScopedArrivalTick(const ScopedArrivalTick&) = delete;
  ScopedArrivalTick& operator=(const ScopedArrivalTick&) = delete;

 private:
  bool m_hadOne;
  uint32_t m_previous;
};

}  // namespace platform
