// The encoders' settings: bit rates and output sizes are checked before they reach GStreamer;
// a stop hands on everything the encoder took in; the raw caps of the analog capture's formats.
#include <gtest/gtest.h>

#include "platform/devices/AnalogInput.h"
#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/MediaEncoder.h"
#include "platform/media/RawCaps.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/TestSink.h"

using namespace platform::media;

namespace {

TEST(MediaEncoder, RefusesBitRatesAndSizesItCannotUse) {
  MediaEncoder video(clsid::VideoEncoder, names::VideoEncoder, EncoderRole::Video);
  struct RateCase {
    int32_t average, maximum;
    Result result;
  };
  for (const RateCase c : {RateCase{4000, 6000, Result::Ok}, RateCase{4000, 0, Result::Ok},
                           RateCase{0, 0, Result::Ok}, RateCase{6000, 4000, Result::InvalidArg},
                           RateCase{-1, 0, Result::InvalidArg}})
    EXPECT_EQ(video.SetBitRate(c.average, c.maximum), c.result) << c.average << " " << c.maximum;
  struct SizeCase {
    int32_t width, height;
    Result result;
  };
  for (const SizeCase c : {SizeCase{352, 288, Result::Ok}, SizeCase{0, 0, Result::Ok},
                           SizeCase{351, 288, Result::InvalidArg},
                           SizeCase{352, 0, Result::InvalidArg},
                           SizeCase{-2, 288, Result::InvalidArg}})
    EXPECT_EQ(video.SetOutputSize(c.width, c.height), c.result) << c.width << "x" << c.height;
  EXPECT_EQ(video.GetEncoderElement(), "");  // nothing is chosen before the graph runs
  EXPECT_EQ(video.Output()->MediaTypes()[0].kind, MediaKind::Mpeg2Video);
}

// A 4:3 YUY2 capture picture of the size at 25 pictures a second.
MediaType RawPicture(int width, int height) {
  MediaType type = MediaType::Of(MediaKind::RawVideo);
  VideoFormat v;
  v.width = width;
  v.height = height;
  v.aspectX = 4;
  v.aspectY = 3;
  v.frameTime100ns = 400000;
  v.pixel = platform::kPixelYuy2;
  type.video = v;
  return type;
}

// Pictures come faster than the encoder encodes them (as on a busy machine) and the graph stops
// right after the last: every picture the encoder took in still goes downstream, none is lost
// with the encoder's queue.
TEST(MediaEncoder, AStopHandsOnEveryPictureTheEncoderTookIn) {
  MediaType raw = RawPicture(176, 144);
  const VideoFormat v = *raw.video;
  Graph graph;
  auto* feeder = media_test::AddTo(graph, std::make_unique<media_test::Feeder>(raw));
  auto* encoder = media_test::AddTo(
      graph, std::make_unique<MediaEncoder>(clsid::VideoEncoder, names::VideoEncoder,
                                            EncoderRole::Video));
  auto* sink = media_test::AddTo(graph, std::make_unique<media_test::TestSink>());
  ASSERT_EQ(graph.ConnectDirect(*feeder->Output(), *encoder->Input(), &raw), Result::Ok);
  ASSERT_EQ(graph.ConnectDirect(*encoder->Output(), *sink->Input()), Result::Ok);
  ASSERT_EQ(graph.Run(), Result::Ok);
  if (encoder->GetEncoderElement().empty()) GTEST_SKIP() << "no MPEG-2 video encoder";
  const media_test::Bytes picture(size_t(v.width) * size_t(v.height) * 2, 0x80);
  for (int i = 0; i < 50; ++i) {
    Sample s{picture.data(), picture.size(), i * 3600, kNoTime, false, true, kNoPid};
    feeder->Output()->Deliver(s);
  }
  ASSERT_EQ(graph.Stop(), Result::Ok);
  const EncoderStatistics stats = encoder->GetStatistics();
  EXPECT_EQ(stats.received, 50u);
  EXPECT_GT(stats.encoded, 0u);
  EXPECT_EQ(stats.encoded, stats.received - stats.dropped);
  EXPECT_EQ(sink->Count(), stats.encoded);
}

TEST(RawCaps, DescribeTheCapturesFormats) {
  MediaType picture = RawPicture(720, 576);
  VideoFormat v = *picture.video;
  const std::string caps = RawCapsOf(picture);
  EXPECT_NE(caps.find("format=(string)YUY2"), std::string::npos) << caps;
  EXPECT_NE(caps.find("framerate=(fraction)25/1"), std::string::npos) << caps;
  EXPECT_NE(caps.find("pixel-aspect-ratio=(fraction)16/15"), std::string::npos) << caps;
  v.pixel = 0;
  picture.video = v;
  EXPECT_EQ(RawCapsOf(picture), "");  // no pixel format: nothing GStreamer could take
  MediaType sound = MediaType::Of(MediaKind::RawAudio);
  sound.audio = AudioFormat{48000, 2, 0};
  EXPECT_NE(RawCapsOf(sound).find("rate=(int)48000, channels=(int)2"), std::string::npos);
  EXPECT_EQ(RawCapsOf(MediaType::Of(MediaKind::Mpeg2Video)), "");
}

}  // namespace
