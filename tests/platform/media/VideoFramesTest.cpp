// The software sink's pictures: a frame is written into a picture kept from before only when
// nobody else still holds that picture.
#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QImage>

#include <string>

#include "platform/media/GstSupport.h"
#include "platform/media/VideoFrames.h"

using platform::media::VideoFrames;

namespace {

// A BGRx sample whose every byte is value.
GstSample* Sample(int width, int height, uint8_t value) {
  const std::string text = "video/x-raw, format=(string)BGRx, width=(int)" +
                           std::to_string(width) + ", height=(int)" + std::to_string(height) +
                           ", framerate=(fraction)25/1";
  GstCaps* caps = gst_caps_from_string(text.c_str());
  const gsize size = gsize(width) * gsize(height) * 4;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
  gst_buffer_memset(buffer, 0, value, size);
  GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
  gst_buffer_unref(buffer);
  gst_caps_unref(caps);
  return sample;
}

QImage Picture(int width, int height, uint8_t value, QImage* reuse) {
  GstSample* sample = Sample(width, height, value);
  QImage picture = VideoFrames::FromSample(sample, reuse);
  gst_sample_unref(sample);
  return picture;
}

QRgb Colour(const QImage& picture) {
  return picture.pixel(picture.width() - 1, picture.height() - 1) & 0xFFFFFF;
}

}  // namespace

TEST(VideoFrames, APictureHeldElsewhereKeepsItsPixels) {
  ASSERT_TRUE(platform::media::gst::Initialise());
  QImage kept;
  const QImage first = Picture(4, 2, 0x11, &kept);
  kept = first;  // the renderer's last picture, say
  const QImage second = Picture(4, 2, 0x22, &kept);
  EXPECT_EQ(Colour(first), 0x111111u);
  EXPECT_EQ(Colour(second), 0x222222u);
  EXPECT_NE(first.constBits(), second.constBits());
}

TEST(VideoFrames, AFreePictureOfTheSameSizeIsWrittenAgain) {
  ASSERT_TRUE(platform::media::gst::Initialise());
  QImage kept = Picture(4, 2, 0x11, nullptr);
  const uchar* bits = kept.constBits();
  QImage next = Picture(4, 2, 0x33, &kept);
  EXPECT_EQ(next.constBits(), bits);
  EXPECT_EQ(Colour(next), 0x333333u);
  // Another size: a picture of its own.
  const QImage wider = Picture(8, 2, 0x44, &next);
  EXPECT_EQ(wider.size(), QSize(8, 2));
  EXPECT_EQ(Colour(wider), 0x444444u);
}
