/*
 * Turns caps into a picture size and aspect, and samples into images that are kept and passed to a
 * callback. The size and the last frame share one lock; the callback has another, so a slow
 * callback does not block readers of the size or the frame.
 */
#include "platform/media/VideoFrames.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

namespace platform::media {

void VideoFrames::SetCallback(IVideoRenderer::FrameCallback callback) {
  std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
  m_callback = std::move(callback);
}

bool VideoFrames::LastFrame(QImage* frame) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!frame || m_lastFrame.isNull()) return false;
  *frame = m_lastFrame;
  return true;
}

Result VideoFrames::Size(PictureSize* size) const {
  if (!size) return Result::NullPointer;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_hasSize) return Result::NotAvailable;
  *size = m_size;
  return Result::Ok;
}

void VideoFrames::ForgetSize() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hasSize = false;
}

void VideoFrames::TakeCaps(GstCaps* caps) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, caps)) return;
  PictureSize s;
  s.width = GST_VIDEO_INFO_WIDTH(&info);
  s.height = GST_VIDEO_INFO_HEIGHT(&info);
  // The aspect is the frame size times the pixel aspect, reduced: 720x576 with pixels of 16:15
  // gives 11520:8640, which is 4:3. The divisor is 0 only when both products are 0.
  int64_t x = int64_t(s.width) * std::max(1, GST_VIDEO_INFO_PAR_N(&info));
  int64_t y = int64_t(s.height) * std::max(1, GST_VIDEO_INFO_PAR_D(&info));
  int64_t g = std::gcd(x, y);
  s.aspectX = g ? int32_t(x / g) : 0;
  s.aspectY = g ? int32_t(y / g) : 0;
  std::lock_guard<std::mutex> guard(m_lock);
  m_size = s;
  m_hasSize = true;
}

void VideoFrames::Deliver(const QImage& frame) {
  {
    // This lock ends before the callback starts, so the callback may call LastFrame or Size
    // without a deadlock.
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastFrame = frame;
  }
  std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
  if (m_callback) m_callback(frame);
}

QImage VideoFrames::FromSample(GstSample* sample, QImage* reuse) {
  GstVideoInfo info;
  GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
  GstMapInfo map;
  // Mapping comes last in the condition, so an early return leaves no mapped buffer behind.
  if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
      !gst_buffer_map(buffer, &map, GST_MAP_READ))
    return {};
  const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
  QImage frame;
  // An image that still shares its pixels, for instance with the kept last frame, is not detached;
  // writing into it would force a copy, so a new one is made.
  if (reuse && reuse->isDetached() && reuse->width() == width && reuse->height() == height &&
      reuse->format() == QImage::Format_RGB32)
    frame = std::move(*reuse);
  else
    frame = QImage(width, height, QImage::Format_RGB32);
  const size_t row = size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    // Rows are copied one at a time because the sample's stride can be wider than the four bytes
    // per pixel that are used. The check keeps each copy inside the mapped buffer.
    size_t at = size_t(y) * size_t(stride);
    if (at + row > map.size) break;
    std::memcpy(frame.scanLine(y), map.data + at, row);
  }
  gst_buffer_unmap(buffer, &map);
  return frame;
}

}  // namespace platform::media
