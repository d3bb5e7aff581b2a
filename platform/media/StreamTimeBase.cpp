#include "platform/media/StreamTimeBase.h"

#include <algorithm>

namespace platform::media {

namespace {
constexpr int64_t kWrap = int64_t(1) << 33;
// How far a stream's first data may lie from the latest data of the others and still share
// their mapping (broadcasts send audio and video up to a second or so apart).
constexpr int64_t kShareWindowNs = 2'000'000'000;
// How far a timestamp may lie from the clock that came with it and still belong to it: data is
// sent ahead of its time, by up to a few seconds.
constexpr int64_t kClockBehindTicks = 90'000;      // 1 s
constexpr int64_t kClockAheadTicks = 4 * 90'000;   // 4 s

int64_t TicksToNs(int64_t ticks) { return ticks * 100'000 / 9; }
}  // namespace

int64_t StreamTimeBase::TickDistance(int64_t a, int64_t b) {
  int64_t d = (a - b) & (kWrap - 1);
  return d >= kWrap / 2 ? d - kWrap : d;
}

void StreamTimeBase::SetClockCheck(bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_clockCheck = on;
}

void StreamTimeBase::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_shared = Mapping{};
  m_latestNs = 0;
  m_hasClock = false;
  m_waitSinceNs = -1;
}

int64_t StreamTimeBase::Apply(const Mapping& m, int64_t ticks) {
  return m.baseNs + TicksToNs(TickDistance(ticks, m.baseTicks));
}

bool StreamTimeBase::NearPresent(const Mapping& m, int64_t ticks, int64_t nowNs) const {
  if (!m_clockCheck) return true;
  int64_t ns = Apply(m, ticks);
  return ns >= nowNs - kMaxLateNs && ns <= nowNs + kMaxEarlyNs;
}

bool StreamTimeBase::FitsLatest(const Mapping& m, int64_t ticks) const {
  int64_t ns = Apply(m, ticks);
  return ns >= m_latestNs - kShareWindowNs && ns <= m_latestNs + kShareWindowNs;
}

bool StreamTimeBase::ClockJumped(int64_t clockTicks, int64_t nowNs) const {
  if (!m_hasClock) return true;
  const int64_t step = TicksToNs(TickDistance(clockTicks, m_clockTicks));
  if (step < -kClockBackNs || step - (nowNs - m_clockNs) > kClockAheadNs) return true;
  // Behind the mapping: what it brings would be late. (A clock ahead of the mapping is a
  // source read faster than it plays, such as a file.)
  return m_clockCheck && Apply(m_shared, clockTicks) < nowNs - kClockLateNs;
}

void StreamTimeBase::RebaseOnClock(int64_t clockTicks, int64_t nowNs) {
  m_shared = Mapping{clockTicks, nowNs, ++m_generations, true};
  m_waitSinceNs = -1;
}

void StreamTimeBase::RebaseByLatency(int64_t ticks, int64_t nowNs) {
  int64_t base = nowNs + kLatencyNs;
  // Follow on from what is already queued, unless that lies far ahead of the clock (which is
  // why a synchronised stream is rebased).
  if (m_latestNs > base && (!m_clockCheck || m_latestNs <= nowNs + kMaxEarlyNs))
    base = m_latestNs;
  m_shared = Mapping{ticks, base, ++m_generations, false};
  m_latestNs = base;
  m_waitSinceNs = -1;
}

void StreamTimeBase::ObserveLocked(int64_t clockTicks, int64_t nowNs) {
  // A mapping made by the latency stays: moving it to the clock would send what is queued
  // out of order. The next jump of the stream makes a clocked one.
  if (m_shared.generation == 0 || (m_shared.clocked && ClockJumped(clockTicks, nowNs)))
    RebaseOnClock(clockTicks, nowNs);
  m_hasClock = true;
  m_clockTicks = clockTicks;
  m_clockNs = nowNs;
}

void StreamTimeBase::ObserveClock(int64_t clockTicks, int64_t nowNs) {
  std::lock_guard<std::mutex> guard(m_lock);
  ObserveLocked(clockTicks, nowNs);
}

StreamTimeBase::Choice StreamTimeBase::Decide(const Track& track, int64_t ticks,
                                              int64_t nowNs) const {
  // The program clock speaks for every stream of the program.
  const bool clockNear = m_shared.clocked && NearPresent(m_shared, ticks, nowNs);
  if (clockNear && m_shared.generation != track.mapping.generation) return Choice::Shared;
  if (track.started && track.mapping.generation != 0) {
    int64_t step = TickDistance(ticks, track.lastTicks);
    if (step >= -kMaxBackwardTicks && step <= kMaxForwardTicks &&
        NearPresent(track.mapping, ticks, nowNs))
      return Choice::Own;
  }
  if (clockNear) return Choice::Shared;
  const bool shareable = m_shared.generation != 0 &&
                         m_shared.generation != track.mapping.generation &&
                         FitsLatest(m_shared, ticks) && NearPresent(m_shared, ticks, nowNs);
  return shareable ? Choice::Shared : Choice::NewMapping;
}

bool StreamTimeBase::ShouldWait(const Track& track, int64_t ticks, int64_t nowNs) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (Decide(track, ticks, nowNs) != Choice::NewMapping) return false;
  if (m_waitSinceNs < 0) m_waitSinceNs = nowNs;
  return nowNs - m_waitSinceNs < kClockWaitNs;
}

int64_t StreamTimeBase::Map(Track& track, int64_t ticks, int64_t nowNs, int64_t clockTicks,
                            int64_t clockNs) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The clock says "now" for the moment it came.
  const int64_t clockAt = clockNs == kNoTime ? nowNs : std::min(clockNs, nowNs);
  const int64_t lead = clockTicks == kNoTime ? 0 : TickDistance(ticks, clockTicks);
  const bool clocked =
      clockTicks != kNoTime && lead >= -kClockBehindTicks && lead <= kClockAheadTicks;
  if (clocked) ObserveLocked(clockTicks, clockAt);
  switch (Decide(track, ticks, nowNs)) {
    case Choice::Own: break;
    case Choice::Shared: track.mapping = m_shared; break;
    case Choice::NewMapping:
      if (clocked)
        RebaseOnClock(clockTicks, clockAt);
      else
        RebaseByLatency(ticks, nowNs);
      track.mapping = m_shared;
      break;
  }
  track.started = true;
  track.lastTicks = ticks;
  int64_t ns = std::max<int64_t>(0, Apply(track.mapping, ticks));
  m_latestNs = std::max(m_latestNs, ns);
  return ns;
}

}  // namespace platform::media
