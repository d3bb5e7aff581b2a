// The system tick count: 32-bit milliseconds from a steady clock. It wraps about every 49.7
// days, so due times are compared with signed differences (TickReached), never with "<".
#pragma once

#include <cstdint>

namespace platform {

uint32_t TickCount();

// True when the tick count `now` has reached `due`, also across the wrap: the difference
// now - due read as a signed 32-bit number is not negative.
inline bool TickReached(uint32_t now, uint32_t due) {
  return static_cast<int32_t>(now - due) >= 0;
}

// Tests replace the clock to cross the wrap; nullptr restores the steady clock. The source is
// called from any thread and must be thread-safe.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace platform
