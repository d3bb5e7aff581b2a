/*
 * Stream time is the ticks banked by earlier runs plus the steady-clock time since the latest
 * start, so changes to the wall clock do not move it.
 */
#include "platform/media/GraphClock.h"

namespace platform::media {

namespace {
// Multiplies before dividing to keep precision: 40,000 microseconds give 3,600 ticks, and 11 give
// 0.
int64_t To90kHz(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count() * 9 / 100;
}
}  // namespace

void GraphClock::Run() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_running) return;
  m_running = true;
  m_runStart = Clock::now();
}

void GraphClock::Pause() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_running) return;
  m_banked += To90kHz(Clock::now() - m_runStart);
  m_running = false;
}

void GraphClock::Stop() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_running = false;
  m_banked = 0;
}

int64_t GraphClock::Now90kHz() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_running ? m_banked + To90kHz(Clock::now() - m_runStart) : m_banked;
}

}  // namespace platform::media
