// The encoders' settings: bit rates and output sizes are checked before they reach GStreamer;
// the raw caps of the analog capture's formats.
#include <gtest/gtest.h>

#include "platform/devices/AnalogInput.h"
#include "platform/media/ClassIds.h"
#include "platform/media/MediaEncoder.h"
#include "platform/media/RawCaps.h"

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

TEST(RawCaps, DescribeTheCapturesFormats) {
  MediaType picture = MediaType::Of(MediaKind::RawVideo);
  VideoFormat v;
  v.width = 720;
  v.height = 576;
  v.aspectX = 4;
  v.aspectY = 3;
  v.frameTime100ns = 400000;
  v.pixel = platform::kPixelYuy2;
  picture.video = v;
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
