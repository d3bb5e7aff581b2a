/*
 * Computes two due times as tick count plus interval, which count as elapsed only while the record
 * is enabled.
 */
#include "foundation/TickTimeout.h"

#include "platform/threads/TickClock.h"

void CTickTimeout::Restart() { m_due1 = platform::TickCount() + m_interval1; }

BOOL CTickTimeout::IsElapsed() const {
  return m_enabled && platform::TickReached(platform::TickCount(), m_due1);
}

BOOL CTickTimeout::IsElapsed2() const {
  return m_enabled && platform::TickReached(platform::TickCount(), m_due2);
}

void CTickTimeout::Enable(BOOL on) {
  if (!m_enabled && on) {
    // One reading serves both: at tick 1000, intervals 200 and 500 give 1200 and 1500.
    DWORD now = platform::TickCount();
    m_due1 = now + m_interval1;
    m_due2 = now + m_interval2;
  }
  m_enabled = on;
}
