// The graph's clock: stream time in 90 kHz units that runs while the graph runs, stands still
// while it is paused and is 0 after a stop. Read from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform::media {

class GraphClock {
 public:
  void Run();
  void Pause();
  void Stop();
  int64_t Now90kHz() const;

 private:
  using Clock = std::chrono::steady_clock;
  mutable std::mutex m_lock;
  bool m_running = false;
  Clock::time_point m_runStart{};  // when the clock last started to run
  int64_t m_banked = 0;            // 90 kHz ticks accumulated before m_runStart
};

}  // namespace platform::media
