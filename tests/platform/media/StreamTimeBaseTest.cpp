// The render engine's time base: broadcast timestamps onto the pipeline's running time, shared
// by the streams of a graph, across wraps, jumps (a replayed file's loop) and pauses, with and
// without the clock check of synchronised sinks. The present is given by hand.
#include <gtest/gtest.h>

#include "platform/media/StreamTimeBase.h"

using platform::media::StreamTimeBase;

namespace {

constexpr int64_t kMs = 1'000'000;      // nanoseconds
constexpr int64_t kTicksPerMs = 90;     // 90 kHz
constexpr int64_t kWrap = int64_t(1) << 33;

}  // namespace

TEST(StreamTimeBase, RunningStreamMapsLinearlyFromTheLatencyOn) {
  StreamTimeBase base;
  StreamTimeBase::Track video;
  const int64_t start = 1'234'567;
  EXPECT_EQ(base.Map(video, start, 10 * kMs), 10 * kMs + StreamTimeBase::kLatencyNs);
  EXPECT_EQ(base.Map(video, start + 40 * kTicksPerMs, 50 * kMs),
            10 * kMs + StreamTimeBase::kLatencyNs + 40 * kMs);
  // Around the 33-bit wrap the stream runs on.
  StreamTimeBase::Track wrapping;
  StreamTimeBase other;
  int64_t first = other.Map(wrapping, kWrap - 20 * kTicksPerMs, 0);
  EXPECT_EQ(other.Map(wrapping, 20 * kTicksPerMs, 0), first + 40 * kMs);
}

// A clock held back on its way (the stream of a service switch waits until the decoders are
// ready) counts from when it came: the first picture is not shown later for the wait.
TEST(StreamTimeBase, AHeldClockIsPlacedWhereItCameNotWhereItWasRead) {
  StreamTimeBase base;
  StreamTimeBase::Track video, audio;
  const int64_t clock = 450'000, came = 30 * kMs, read = 150 * kMs;
  // The key picture is due 500 ms after its clock.
  EXPECT_EQ(base.Map(video, clock + 500 * kTicksPerMs, read, clock, came), came + 500 * kMs);
  // The sound read with it shares that mapping.
  EXPECT_EQ(base.Map(audio, clock + 200 * kTicksPerMs, read + kMs), came + 200 * kMs);
  // A clock cannot have come after it was read.
  StreamTimeBase other;
  StreamTimeBase::Track track;
  EXPECT_EQ(other.Map(track, clock, read, clock, read + 50 * kMs), read);
}

TEST(StreamTimeBase, SecondStreamSharesTheMappingSoBothStayInStep) {
  StreamTimeBase base;
  StreamTimeBase::Track video, audio;
  int64_t v = base.Map(video, 900'000, 0);
  // Audio starts 300 ms later in stream time, 5 ms later by the clock.
  int64_t a = base.Map(audio, 900'000 + 300 * kTicksPerMs, 5 * kMs);
  EXPECT_EQ(a - v, 300 * kMs);
}

TEST(StreamTimeBase, LoopOfAReplayGoesOnAfterWhatWasQueued) {
  for (bool clockCheck : {false, true}) {
    SCOPED_TRACE(clockCheck ? "synchronised" : "as fast as possible");
    StreamTimeBase base;
    base.SetClockCheck(clockCheck);
    StreamTimeBase::Track video, audio;
    const int64_t loop = 12'000 * kTicksPerMs;
    // As fast as possible the present hardly moves; synchronised it keeps up with the data.
    auto now = [&](int64_t ticks) { return clockCheck ? ticks / kTicksPerMs * kMs : 0; };
    int64_t lastVideo = 0, lastAudio = 0;
    for (int64_t t = 0; t < loop; t += 40 * kTicksPerMs) {
      lastVideo = base.Map(video, 50'000 + t, now(t));
      lastAudio = base.Map(audio, 50'000 + t + 24 * kTicksPerMs, now(t));
    }
    // The stream starts over; audio sees it first, video follows with its own first frame.
    int64_t newAudio = base.Map(audio, 50'000 + 24 * kTicksPerMs, now(loop));
    int64_t newVideo = base.Map(video, 50'000, now(loop));
    EXPECT_GE(newAudio, lastAudio);
    EXPECT_GE(newVideo, lastVideo);
    EXPECT_EQ(newAudio - newVideo, 24 * kMs);  // still in step
    EXPECT_LT(newVideo - lastVideo, 2000 * kMs);
  }
}

TEST(StreamTimeBase, DataFarFromTheClockIsBroughtBackWhenSynchronised) {
  StreamTimeBase base;
  StreamTimeBase::Track video;
  (void)base.Map(video, 0, 0);
  // The stream ran on for 40 ms, but the clock was held up for a minute (a long pause): with
  // the old mapping the picture would be far too late.
  int64_t ns = base.Map(video, 40 * kTicksPerMs, 60'000 * kMs);
  EXPECT_EQ(ns, 60'000 * kMs + StreamTimeBase::kLatencyNs);
  // Without the clock check a stream that runs on keeps its mapping whatever the clock says.
  StreamTimeBase fast;
  fast.SetClockCheck(false);
  StreamTimeBase::Track t;
  int64_t first = fast.Map(t, 0, 0);
  EXPECT_EQ(fast.Map(t, 40 * kTicksPerMs, 60'000 * kMs), first + 40 * kMs);
}

TEST(StreamTimeBase, AfterResetTheNextDataStartsAgainFromTheLatency) {
  StreamTimeBase base;
  StreamTimeBase::Track video;
  (void)base.Map(video, 5'000'000, 0);
  base.Reset();
  StreamTimeBase::Track fresh;
  EXPECT_EQ(base.Map(fresh, 100, 0), StreamTimeBase::kLatencyNs);
}

namespace {

// A broadcast as it arrives: the program clock and the data it brings, the data due `lead`
// after its arrival.
struct Broadcast {
  int64_t clockStart;  // ticks at the arrival of the first packet
  int64_t nowStart;    // running time then
  int64_t Clock(int64_t nowNs) const { return clockStart + (nowNs - nowStart) / kMs * kTicksPerMs; }
};

}  // namespace

TEST(StreamTimeBase, ClockedStreamIsShownWhenTheStreamSaysNotAfterTheLatency) {
  StreamTimeBase base;
  StreamTimeBase::Track video, audio;
  const Broadcast b{7'000'000, 30 * kMs};
  // The first picture arrives 60 ms after the tune and is due 450 ms after it arrived.
  const int64_t arrival = 90 * kMs;
  const int64_t pts = b.Clock(arrival) + 450 * kTicksPerMs;
  const int64_t shown = base.Map(video, pts, arrival, b.Clock(arrival));
  // Due exactly when the stream says: nothing is added to the clock's arrival (the pipeline's
  // latency comes on top in the sinks).
  EXPECT_EQ(shown, arrival + 450 * kMs);
  EXPECT_LT(shown, arrival + StreamTimeBase::kLatencyNs);
  // Sound without a clock of its own, due 200 ms after its arrival, is on time too and in step.
  const int64_t soundArrival = 120 * kMs;
  const int64_t soundPts = b.Clock(soundArrival) + 200 * kTicksPerMs;
  EXPECT_FALSE(base.ShouldWait(audio, soundPts, soundArrival));
  const int64_t heard = base.Map(audio, soundPts, soundArrival);
  EXPECT_EQ(heard - shown, (soundPts - pts) / kTicksPerMs * kMs);
  EXPECT_GE(heard, soundArrival + 200 * kMs);
}

TEST(StreamTimeBase, DataWithoutAClockWaitsForOneThenFallsBackToTheLatency) {
  // The clock comes: what waited is timed by it.
  {
    StreamTimeBase base;
    StreamTimeBase::Track audio, video;
    const Broadcast b{123'456, 0};
    EXPECT_TRUE(base.ShouldWait(audio, b.Clock(5 * kMs) + 200 * kTicksPerMs, 5 * kMs));
    EXPECT_TRUE(base.ShouldWait(audio, b.Clock(29 * kMs) + 200 * kTicksPerMs, 29 * kMs));
    const int64_t v = base.Map(video, b.Clock(40 * kMs) + 450 * kTicksPerMs, 40 * kMs,
                               b.Clock(40 * kMs));
    EXPECT_FALSE(base.ShouldWait(audio, b.Clock(5 * kMs) + 200 * kTicksPerMs, 40 * kMs));
    const int64_t a = base.Map(audio, b.Clock(5 * kMs) + 200 * kTicksPerMs, 40 * kMs);
    EXPECT_EQ(v - a, 450 * kMs - (200 - 35) * kMs);
  }
  // No clock ever comes: after the wait the latency times the stream.
  {
    StreamTimeBase base;
    StreamTimeBase::Track audio;
    EXPECT_TRUE(base.ShouldWait(audio, 5000, 10 * kMs));
    const int64_t late = 10 * kMs + StreamTimeBase::kClockWaitNs;
    EXPECT_FALSE(base.ShouldWait(audio, 5000, late));
    EXPECT_EQ(base.Map(audio, 5000, late), late + StreamTimeBase::kLatencyNs);
  }
}

TEST(StreamTimeBase, ClockJumpStartsANewMappingThatEveryStreamFollows) {
  // A retune or a splice: the clock steps back, forward, or far away; the new stream is shown
  // by its own clock, at once, and the sound follows the picture's new mapping.
  struct Case {
    const char* name;
    int64_t newClock;
  };
  const int64_t oldClock = 3'000'000;
  for (const Case& c : {Case{"back", oldClock - 600 * kTicksPerMs},
                        Case{"forward", oldClock + 5'000 * kTicksPerMs},
                        Case{"across the wrap", kWrap - 45 * kTicksPerMs}}) {
    SCOPED_TRACE(c.name);
    StreamTimeBase base;
    StreamTimeBase::Track video, audio;
    const Broadcast before{oldClock, 0};
    int64_t now = 0;
    for (; now < 2'000 * kMs; now += 40 * kMs) {
      (void)base.Map(video, before.Clock(now) + 450 * kTicksPerMs, now, before.Clock(now));
      (void)base.Map(audio, before.Clock(now) + 200 * kTicksPerMs, now);
    }
    const Broadcast after{c.newClock, now};
    const int64_t arrival = now + 50 * kMs;
    const int64_t shown = base.Map(video, after.Clock(arrival) + 450 * kTicksPerMs, arrival,
                                   after.Clock(arrival));
    EXPECT_EQ(shown, arrival + 450 * kMs);
    const int64_t heard = base.Map(audio, after.Clock(arrival) + 200 * kTicksPerMs, arrival);
    EXPECT_EQ(shown - heard, 250 * kMs);
    // It plays on from there.
    const int64_t next = arrival + 40 * kMs;
    EXPECT_EQ(base.Map(video, after.Clock(next) + 450 * kTicksPerMs, next, after.Clock(next)),
              shown + 40 * kMs);
  }
}

TEST(StreamTimeBase, ClockRunningAheadOfTheMappingKeepsIt) {
  // A file read faster than it plays: its clock arrives ahead of the running time; the mapping
  // stays, so the pictures come at their pace.
  StreamTimeBase base;
  StreamTimeBase::Track video;
  const int64_t first = base.Map(video, 1000 + 450 * kTicksPerMs, 0, 1000);
  for (int n = 1; n <= 25; ++n) {
    const int64_t clock = 1000 + n * 40 * kTicksPerMs;
    EXPECT_EQ(base.Map(video, clock + 450 * kTicksPerMs, n * kMs, clock), first + n * 40 * kMs);
  }
}
