/*
 * Builds a GStreamer caps string from a raw media type, or returns an empty one when the type is
 * not raw or its format lacks a usable size, pixel format, sample rate or channel count.
 */
#include "platform/media/RawCaps.h"

#include <cstdio>
#include <numeric>

namespace platform::media {

std::string RawCapsOf(const MediaType& type) {
  char text[256];
  if (type.kind == MediaKind::RawVideo && type.video) {
    const VideoFormat& v = *type.video;
    if (v.width <= 0 || v.height <= 0 || v.pixel == 0) return {};
    // The pixel code is read as four characters, lowest byte first: 0x32595559 becomes "YUY2".
    const char pixel[5] = {char(v.pixel & 0xFF), char(v.pixel >> 8 & 0xFF),
                           char(v.pixel >> 16 & 0xFF), char(v.pixel >> 24 & 0xFF), 0};
    const int fps = v.frameTime100ns > 0 ? int(10000000 / v.frameTime100ns) : 25;
    // The pixels' shape that makes the picture's aspect; square without one.
    int64_t parN = v.aspectX > 0 && v.aspectY > 0 ? int64_t(v.aspectX) * v.height : 1;
    int64_t parD = v.aspectX > 0 && v.aspectY > 0 ? int64_t(v.aspectY) * v.width : 1;
    // A 720x576 picture shown at 4:3 has 4 * 576 = 2304 over 3 * 720 = 2160, which the divisor 144
    // reduces to 16/15. Both terms are above zero after the checks, so the divisor is too.
    const int64_t g = std::gcd(parN, parD);
    std::snprintf(text, sizeof text,
                  "video/x-raw, format=(string)%s, width=(int)%d, height=(int)%d, "
                  "framerate=(fraction)%d/1, pixel-aspect-ratio=(fraction)%lld/%lld, "
                  "interlace-mode=(string)progressive",
                  pixel, v.width, v.height, fps, static_cast<long long>(parN / g),
                  static_cast<long long>(parD / g));
    return text;
  }
  if (type.kind == MediaKind::RawAudio && type.audio) {
    const AudioFormat& a = *type.audio;
    if (a.sampleRate <= 0 || a.channels <= 0) return {};
    std::snprintf(text, sizeof text,
                  "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                  "rate=(int)%d, channels=(int)%d",
                  a.sampleRate, a.channels);
    return text;
  }
  return {};
}

}  // namespace platform::media
