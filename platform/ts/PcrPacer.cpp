#include "platform/ts/PcrPacer.h"

#include "platform/ts/Packet.h"

namespace platform::ts {
namespace {

// Ticks from `from` forward to `to` on the wrapping clock.
int64_t Forward(int64_t from, int64_t to) { return ((to - from) % kPcrWrap + kPcrWrap) % kPcrWrap; }

}  // namespace

int64_t PcrPacer::DelayUs(int64_t pcr, int64_t nowUs) {
  if (m_based && Forward(m_lastPcr, pcr) <= kMaxStep) {
    m_lastPcr = pcr;
    int64_t lead = m_baseUs + Forward(m_basePcr, pcr) / 27 - nowUs;
    if (lead <= kMaxLeadUs) return lead > 0 ? lead : 0;
  }
  m_based = true;
  m_basePcr = m_lastPcr = pcr;
  m_baseUs = nowUs;
  return 0;
}

}  // namespace platform::ts
