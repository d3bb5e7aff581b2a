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
