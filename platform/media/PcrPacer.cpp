/*
 * Turns 27 MHz clock references into microsecond delays against one base pair, rebasing when the
 * reference falls below the base or leads by more than kMaxLeadUs.
 */
#include "platform/media/PcrPacer.h"

namespace platform::media {

int64_t PcrPacer::DelayUs(int64_t pcr, int64_t nowUs) {
  if (m_based) {
    int64_t due = m_baseUs + (pcr - m_basePcr) / 27;
    int64_t lead = due - nowUs;
    if (pcr >= m_basePcr && lead <= kMaxLeadUs) return lead > 0 ? lead : 0;
  }
  m_based = true;
  m_basePcr = pcr;
  m_baseUs = nowUs;
  return 0;
}

}  // namespace platform::media
