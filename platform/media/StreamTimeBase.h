// Maps the 90 kHz timestamps of a graph's elementary streams onto the render pipeline's
// running time (nanoseconds), one mapping shared by every stream so that pictures and sound
// stay in step.
//
// A broadcast says itself when its data is due: the program clock (the PCR) that arrives with
// the data is the decoder's "now", and every timestamp is presented when that clock reaches it.
// So the mapping puts the clock's arrival at the running time it arrived; the sinks add the
// pipeline's latency, which holds the way to them and the decoding, and a broadcast sends its
// data well ahead of its time anyway: the first picture is shown as early as the stream allows,
// and every stream of the program is on time. Streams that carry no clock (program-stream files, analog capture, a
// program whose clock travels on a PID nobody maps) are held back by a fixed latency instead,
// after a short wait for a clock that may still come.
//
// Broadcast timestamps start anywhere, wrap at 2^33 and jump (a new time base after a splice,
// a retune, the loop of a replayed file, a lost stretch of stream). A clock that jumps, or that
// runs behind the mapping, makes a new mapping, which the other streams take over; without a
// clock a stream keeps its mapping while its timestamps run on, and when they jump it takes
// over a mapping another stream has already made for the new time base, or makes a new one.
// With the clock check on (sinks synchronised to the clock), a mapping that would put data far
// from the present is replaced too, so a live stream never waits or is dropped for seconds
// after a pause or a gap.
//
// Threading: Map, ShouldWait and ObserveClock may be called from several streaming threads at
// once (one track each).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/media/Sample.h"

namespace platform::media {

class StreamTimeBase {
 public:
  // Delay between the arrival of a stream's first data and its presentation when no program
  // clock tells it: room for the broadcast's own buffering (data of a stream may arrive up to
  // about a second early).
  static constexpr int64_t kLatencyNs = 1'000'000'000;
  // How long data without a clock waits for one before it is mapped by the latency. A program
  // clock comes at least every 100 ms.
  static constexpr int64_t kClockWaitNs = 150'000'000;
  // Steps between consecutive timestamps of one stream that count as running on.
  static constexpr int64_t kMaxBackwardTicks = 90'000;     // 1 s
  static constexpr int64_t kMaxForwardTicks = 3 * 90'000;  // 3 s
  // How far from the present data may be mapped while the clock check is on.
  static constexpr int64_t kMaxLateNs = 1'000'000'000;
  static constexpr int64_t kMaxEarlyNs = 5'000'000'000;
  // A program clock that runs this far behind the mapping (its data would be late), steps back
  // this far, or runs ahead of the running time by this much more than the time that passed,
  // starts a new mapping.
  static constexpr int64_t kClockLateNs = 200'000'000;
  static constexpr int64_t kClockBackNs = 100'000'000;
  static constexpr int64_t kClockAheadNs = 500'000'000;

  struct Mapping {
    int64_t baseTicks = 0;  // 90 kHz, 33 bits
    int64_t baseNs = 0;
    uint64_t generation = 0;  // 0: none
    bool clocked = false;     // made from a program clock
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
  // Forgets every mapping and clock (the pipeline stopped).
  void Reset();
  // The running time of the timestamp; nowNs is the pipeline's running time now, clockTicks
  // the program clock (90 kHz base of the PCR) that arrived with the data, kNoTime for none;
  // clockNs the running time that clock arrived at, when earlier than now (held back on its
  // way), kNoTime for now. Never negative.
  int64_t Map(Track& track, int64_t ticks, int64_t nowNs, int64_t clockTicks = kNoTime,
              int64_t clockNs = kNoTime);
  // True while data without a clock should be held: it needs a new mapping, no clock has made
  // one yet, and the wait for a clock has not run out. Map it later (or by the latency once
  // this says false).
  bool ShouldWait(const Track& track, int64_t ticks, int64_t nowNs);
  // A program clock arrived (Map does this itself for the data that brought it).
  void ObserveClock(int64_t clockTicks, int64_t nowNs);
  // Another timestamp of the same data (the presentation time beside the decoding time) under
  // the mapping Map chose; may be negative.
  static int64_t Apply(const Mapping& m, int64_t ticks);

 private:
  enum class Choice { Own, Shared, NewMapping };
  Choice Decide(const Track& track, int64_t ticks, int64_t nowNs) const;
  bool NearPresent(const Mapping& m, int64_t ticks, int64_t nowNs) const;
  bool FitsLatest(const Mapping& m, int64_t ticks) const;
  bool ClockJumped(int64_t clockTicks, int64_t nowNs) const;
  void ObserveLocked(int64_t clockTicks, int64_t nowNs);
  void RebaseOnClock(int64_t clockTicks, int64_t nowNs);
  void RebaseByLatency(int64_t ticks, int64_t nowNs);

  std::mutex m_lock;
  bool m_clockCheck = true;
  Mapping m_shared;
  int64_t m_latestNs = 0;  // the latest running time handed out
  uint64_t m_generations = 0;
  bool m_hasClock = false;  // the last program clock seen, and when
  int64_t m_clockTicks = 0;
  int64_t m_clockNs = 0;
  int64_t m_waitSinceNs = -1;  // data has waited for a clock since then
};

}  // namespace platform::media
