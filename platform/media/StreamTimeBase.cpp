#include "platform/media/StreamTimeBase.h"

#include <algorithm>

namespace platform::media {

namespace {
constexpr int64_t kWrap = int64_t(1) << 33;
// How far a stream's first data may lie from the latest data of the others and still share
// their mapping (broadcasts send audio and video up to a second or so apart).
constexpr int64_t kShareWindowNs = 2'000'000'000;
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
}

int64_t StreamTimeBase::Apply(const Mapping& m, int64_t ticks) {
  return m.baseNs + TickDistance(ticks, m.baseTicks) * 100'000 / 9;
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

void StreamTimeBase::Rebase(int64_t ticks, int64_t nowNs) {
  int64_t base = nowNs + kLatencyNs;
  // Follow on from what is already queued, unless that lies far ahead of the clock (which is
  // why a synchronised stream is rebased).
  if (m_latestNs > base && (!m_clockCheck || m_latestNs <= nowNs + kMaxEarlyNs))
    base = m_latestNs;
  m_shared = Mapping{ticks, base, ++m_generations};
  m_latestNs = base;
}

int64_t StreamTimeBase::Map(Track& track, int64_t ticks, int64_t nowNs) {
  std::lock_guard<std::mutex> guard(m_lock);
  bool runsOn = false;
  if (track.started && track.mapping.generation != 0) {
    int64_t step = TickDistance(ticks, track.lastTicks);
    runsOn = step >= -kMaxBackwardTicks && step <= kMaxForwardTicks &&
             NearPresent(track.mapping, ticks, nowNs);
  }
  if (!runsOn) {
    bool shareable = m_shared.generation != 0 &&
                     m_shared.generation != track.mapping.generation &&
                     FitsLatest(m_shared, ticks) && NearPresent(m_shared, ticks, nowNs);
    if (!shareable) Rebase(ticks, nowNs);
    track.mapping = m_shared;
  }
  track.started = true;
  track.lastTicks = ticks;
  int64_t ns = std::max<int64_t>(0, Apply(track.mapping, ticks));
  m_latestNs = std::max(m_latestNs, ns);
  return ns;
}

}  // namespace platform::media
