// Paces a transport stream to its own rate: from the program clock references of one PID (the
// first that carries them) it tells how long to wait before data with a given PCR is due. A PCR
// that steps back or ahead by more than two seconds (a loop, a splice) starts a new time base
// instead of stalling or racing; the 33-bit wrap of the clock is no step.
#pragma once

#include <cstdint>

namespace platform::ts {

class PcrPacer {
 public:
  static constexpr int64_t kMaxLeadUs = 2'000'000;
  static constexpr int64_t kMaxStep = 2 * 27'000'000;  // 27 MHz ticks

  // A new time base at the next PCR (a new pass through a file); the PCR PID stays.
  void Reset() { m_based = false; }
  // Forgets the PCR PID as well (a new stream).
  void Restart() {
    Reset();
    m_pid = -1;
  }

  // Whether PCRs of the PID pace the stream: the first PID asked about is taken.
  bool Paces(uint16_t pid) {
    if (m_pid < 0) m_pid = pid;
    return pid == m_pid;
  }
  // True once a PCR has set the time base.
  bool Based() const { return m_based; }

  // Microseconds to wait before data carrying `pcr` (27 MHz) is due, with `nowUs` the caller's
  // monotonic time.
  int64_t DelayUs(int64_t pcr, int64_t nowUs);

 private:
  bool m_based = false;
  int m_pid = -1;
  int64_t m_basePcr = 0;
  int64_t m_baseUs = 0;
  int64_t m_lastPcr = 0;
};

}  // namespace platform::ts
