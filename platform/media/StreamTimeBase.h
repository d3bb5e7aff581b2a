// Maps the 90 kHz timestamps of a graph's elementary streams onto the render pipeline's
// running time (nanoseconds), one mapping shared by every stream so that pictures and sound
// stay in step.
//
// Broadcast timestamps start anywhere, wrap at 2^33 and jump (a new time base after a splice,
// the loop of a replayed file, a lost stretch of stream). A stream keeps its mapping while its
// timestamps run on; when they jump it takes over a mapping another stream has already made for
// the new time base, or makes a new one. With the clock check on (sinks synchronised to the
// clock), a mapping that would put data far from the present is replaced too, so a live stream
// never waits or is dropped for seconds after a pause or a gap.
//
// Threading: Map may be called from several streaming threads at once (one track each).
#pragma once

#include <cstdint>
#include <mutex>

namespace platform::media {

class StreamTimeBase {
 public:
  // Delay between the arrival of a stream's first data and its presentation: room for the
  // broadcast's own buffering (data of a stream may arrive up to about a second early).
  static constexpr int64_t kLatencyNs = 1'000'000'000;
  // Steps between consecutive timestamps of one stream that count as running on.
  static constexpr int64_t kMaxBackwardTicks = 90'000;     // 1 s
  static constexpr int64_t kMaxForwardTicks = 3 * 90'000;  // 3 s
  // How far from the present data may be mapped while the clock check is on.
  static constexpr int64_t kMaxLateNs = 1'000'000'000;
  static constexpr int64_t kMaxEarlyNs = 5'000'000'000;

  struct Mapping {
    int64_t baseTicks = 0;  // 90 kHz, 33 bits
    int64_t baseNs = 0;
    uint64_t generation = 0;  // 0: none
  };

  // One stream's state; reset it when its stream starts again (graph stopped).
  struct Track {
    Mapping mapping;
    int64_t lastTicks = 0;
    bool started = false;
  };

  // Signed distance a - b of two 33-bit timestamps, the short way round the wrap.
  static int64_t TickDistance(int64_t a, int64_t b);

  void SetClockCheck(bool on);
  // Forgets every mapping (the pipeline stopped).
  void Reset();
  // The running time of the timestamp; nowNs is the pipeline's running time now. Never negative.
  int64_t Map(Track& track, int64_t ticks, int64_t nowNs);
  // Another timestamp of the same data (the presentation time beside the decoding time) under
  // the mapping Map chose; may be negative.
  static int64_t Apply(const Mapping& m, int64_t ticks);

 private:
  bool NearPresent(const Mapping& m, int64_t ticks, int64_t nowNs) const;
  bool FitsLatest(const Mapping& m, int64_t ticks) const;
  void Rebase(int64_t ticks, int64_t nowNs);

  std::mutex m_lock;
  bool m_clockCheck = true;
  Mapping m_shared;
  int64_t m_latestNs = 0;  // the latest running time handed out
  uint64_t m_generations = 0;
};

}  // namespace platform::media
