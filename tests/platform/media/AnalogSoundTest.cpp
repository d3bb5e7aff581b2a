// The analog capture of a V4L2 card (simulated) with the sound of its ALSA capture device: the
// sound pin exists exactly when the device opens, the sound is timed on the pictures' clock, and
// a missing device is reported. Where a test needs sound that no card here can give, a live test
// source of GStreamer stands in for alsasrc; everything after the source element is the
// product's own pipeline.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

#include "platform/media/AnalogCapture.h"
#include "platform/media/AnalogSound.h"
#include "platform/media/Graph.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/support/SimV4l2.h"
#include "tests/platform/media/TestSink.h"

using namespace platform;
using namespace platform::media;

namespace {

constexpr int64_t kTicksPerPicture = 3600;  // 40 ms at 90 kHz

int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A live 1 kHz tone in place of the card's ALSA device, for the scope.
class ToneForSoundDevice {
 public:
  ToneForSoundDevice() {
    AnalogSound::UseSourceMaker([](const std::string&) {
      return std::string("audiotestsrc is-live=true freq=1000 samplesperbuffer=480");
    });
  }
  ~ToneForSoundDevice() { AnalogSound::UseSourceMaker(nullptr); }
};

// The next block, or false when none came within a few seconds.
bool NextBlock(AnalogSound& sound, AnalogCaptureUnit* unit) {
  bool failed = false;
  for (int i = 0; i < 500; ++i) {
    if (sound.Read(unit, &failed)) return true;
    if (failed) return false;
    platform::Sleep(10);
  }
  return false;
}

TEST(AnalogSound, BlocksAreTimedFromTheOriginOnTheMonotonicClock) {
  ToneForSoundDevice tone;
  AnalogSound sound("hw:29,1");
  std::string why;
  ASSERT_TRUE(sound.Open(&why)) << why;
  for (int64_t before : {int64_t(5000000), int64_t(0)}) {
    SCOPED_TRACE(before);
    ASSERT_TRUE(sound.Start(MonotonicUs() - before));
    AnalogCaptureUnit unit;
    ASSERT_TRUE(NextBlock(sound, &unit));
    EXPECT_EQ(unit.kind, AnalogCaptureUnit::Kind::Sound);
    EXPECT_EQ(unit.data.size(), 480u * 4u);  // 16-bit stereo
    EXPECT_GT(unit.timeUs, before - 200000);
    EXPECT_LT(unit.timeUs, before + 1000000);
    bool tone = false;
    for (uint8_t b : unit.data) tone = tone || b != 0;
    EXPECT_TRUE(tone);
    sound.Stop();
  }
}

TEST(AnalogSound, AMissingSoundDeviceDoesNotOpen) {
  AnalogSound sound("hw:29,1");  // alsasrc itself: no such card here
  std::string why;
  EXPECT_FALSE(sound.Open(&why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(sound.Start(0));
}

class AnalogCaptureOfACard : public ::testing::Test {
 protected:
  std::unique_ptr<Component> Capture(simv4l2::Card card) {
    const int node = sim->AddCard(std::move(card));
    std::unique_ptr<Component> capture;
    EXPECT_EQ(AnalogCapture::Create("/dev/video" + std::to_string(node), "Video Capture",
                                    &capture),
              Result::Ok);
    return capture;
  }

  simv4l2::ScopedSimV4l2 sim;
};

TEST_F(AnalogCaptureOfACard, HasTheSoundPinExactlyWhenTheSoundDeviceOpens) {
  simv4l2::Card silent = simv4l2::TvCard();
  silent.sound = simv4l2::SoundCard::None;
  auto capture = Capture(silent);
  ASSERT_TRUE(capture);
  EXPECT_FALSE(capture->FindPin("3"));
  EXPECT_TRUE(capture->FindPin("0"));

  testing_support::TraceCapture trace;
  capture = Capture(simv4l2::TvCard());  // a sound card in sysfs, but no such ALSA device
  ASSERT_TRUE(capture);
  EXPECT_FALSE(capture->FindPin("3"));
  EXPECT_TRUE(trace.Contains("cannot be opened"));
  EXPECT_TRUE(trace.Contains("hw:"));

  ToneForSoundDevice tone;
  capture = Capture(simv4l2::TvCard());
  ASSERT_TRUE(capture);
  Pin* sound = capture->FindPin("3");
  ASSERT_TRUE(sound);
  const MediaType& type = sound->MediaTypes().at(0);
  EXPECT_EQ(type.kind, MediaKind::RawAudio);
  ASSERT_TRUE(type.audio);
  EXPECT_EQ(type.audio->sampleRate, 48000);
  EXPECT_EQ(type.audio->channels, 2);
}

TEST_F(AnalogCaptureOfACard, PicturesAndSoundRunOnOneClock) {
  ToneForSoundDevice tone;
  Graph graph;
  Component* capture = nullptr;
  {
    auto made = Capture(simv4l2::TvCard());
    ASSERT_TRUE(made);
    ASSERT_EQ(graph.Add(std::move(made), "Video Capture", &capture), Result::Ok);
  }
  auto* pictures = media_test::AddTo(graph, std::make_unique<media_test::TestSink>(), "pictures");
  auto* sound = media_test::AddTo(graph, std::make_unique<media_test::TestSink>(), "sound");
  ASSERT_EQ(graph.ConnectDirect(*capture->FindPin("0"), *pictures->Input()), Result::Ok);
  ASSERT_EQ(graph.ConnectDirect(*capture->FindPin("3"), *sound->Input()), Result::Ok);
  auto* format = capture->Query<ICaptureFormat>();
  ASSERT_TRUE(format);
  ASSERT_EQ(graph.Run(), Result::Ok);
  const size_t picture = 720u * 576u * 2u;
  ASSERT_TRUE(pictures->WaitForBytes(picture * 8));
  ASSERT_TRUE(sound->WaitForBytes(48000u * 4u / 5u));  // 200 ms
  ASSERT_EQ(graph.Stop(), Result::Ok);

  std::vector<media_test::Received> p = pictures->Samples(), s = sound->Samples();
  ASSERT_GE(p.size(), 8u);
  ASSERT_GE(s.size(), 2u);
  EXPECT_GE(p[0].pts, 0);
  EXPECT_LT(p[0].pts, 90000 / 2);
  for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].pts - p[i - 1].pts, kTicksPerPicture);
  for (size_t i = 1; i < s.size(); ++i) {
    // 480 samples at 48 kHz: 10 ms, 900 ticks, one after the other.
    EXPECT_NEAR(double(s[i].pts - s[i - 1].pts), 900.0, 90.0) << i;
  }
  EXPECT_GE(s[0].pts, 0);
  // Taken over the same time, both end near the same moment of the one clock (a second leaves
  // room for a busy machine; sound timed on another clock is off by far more).
  EXPECT_NEAR(double(s.back().pts), double(p.back().pts), 90000 * 1.0);
}

}  // namespace
