/*
 * Keeps the arrival in per-thread variables that nested scopes save and put back.
 */
#include "platform/threads/ArrivalTick.h"

#include "platform/threads/TickClock.h"

namespace platform {
namespace {

// A separate flag, because 0 is a valid tick count.
thread_local bool t_set = false;
thread_local uint32_t t_tick = 0;

}  // namespace

uint32_t ArrivalTick() { return t_set ? t_tick : TickCount(); }

ScopedArrivalTick::ScopedArrivalTick(uint32_t tick) : m_hadOne(t_set), m_previous(t_tick) {
  t_set = true;
  t_tick = tick;
}

ScopedArrivalTick::~ScopedArrivalTick() {
  t_set = m_hadOne;
  t_tick = m_previous;
}

}  // namespace platform
