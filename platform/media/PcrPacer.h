// Paces a transport stream to its own rate: from the program clock references it tells how long
// to wait before data with a given PCR is due. A PCR that goes back, or jumps ahead by more
// than a few seconds (a loop, a splice), starts a new time base instead of stalling.
#pragma once

#include <cstdint>

namespace platform::media {

class PcrPacer {
 public:
  static constexpr int64_t kMaxLeadUs = 2'000'000;

  void Reset() { m_based = false; }
  // Microseconds to wait before data carrying `pcr` (27 MHz) is due, with `nowUs` the caller's
  // monotonic time.
  int64_t DelayUs(int64_t pcr, int64_t nowUs);

 private:
  bool m_based = false;
  int64_t m_basePcr = 0;
  int64_t m_baseUs = 0;
};

}  // namespace platform::media
