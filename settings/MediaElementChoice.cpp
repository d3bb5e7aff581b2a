/*
 * Turns the numeric renderer, decoder and encoder settings into fixed GStreamer element names. The
 * renderer functions return a small struct by value; the others return a view of a constant table
 * that lives as long as the program, so nothing has to be freed. A code outside its table's range
 * is caught before it is used as a subscript.
 */
#include "settings/MediaElementChoice.h"

namespace {

constexpr VideoRendererChoice kSoftwareFrames{VideoMode::Software, "appsink"};

constexpr const char* kAutomatic[] = {"decodebin"};

constexpr const char* kMpeg2Families[][2] = {
    {"mpeg2dec", "avdec_mpeg2video"},    // 1: libmpeg2
    {"avdec_mpeg2video", "mpeg2dec"},    // 2: libavcodec (the default)
    {"vampeg2dec", "avdec_mpeg2video"},  // 3: hardware through VA-API
};

constexpr const char* kH264Families[][2] = {
    {"openh264dec", "avdec_h264"},  // 1
    {"avdec_h264", "openh264dec"},  // 2 (the default)
    {"vah264dec", "avdec_h264"},    // 3: hardware through VA-API
};

constexpr const char* kEncoderFamilies[][2] = {
    {"avenc_mpeg2video", "mpeg2enc"},  // 1
    {"mpeg2enc", "avenc_mpeg2video"},  // 2: takes the stored encoder parameters
};

constexpr const char* kAudioEncoders[] = {"twolamemp2enc", "avenc_mp2"};

}  // namespace

VideoRendererChoice GetVideoRendererChoice(int videoRender) {
  if (videoRender == 2) return kSoftwareFrames;
  return {VideoMode::EmbeddedWindow, "autovideosink"};
}

VideoRendererChoice GetVideoRendererChoice(int videoRender, int timeOSD, int overlayMixer) {
  // Tested first so that it overrides the renderer code: with videoRender 1, timeOSD 2 and
  // overlayMixer 0 the answer is appsink, while overlayMixer 1 gives autovideosink.
  if (timeOSD != 0 && overlayMixer == 0) return kSoftwareFrames;
  return GetVideoRendererChoice(videoRender);
}

std::span<const char* const> GetMpeg2DecoderElements(int typeDecoder) {
  if (typeDecoder < 1 || typeDecoder > 3) return kAutomatic;
  // Codes start at 1 and rows at 0: code 3 takes row 2, vampeg2dec before avdec_mpeg2video.
  return kMpeg2Families[typeDecoder - 1];
}

std::span<const char* const> GetH264DecoderElements(int typeH264Decoder) {
  if (typeH264Decoder < 1 || typeH264Decoder > 3) return kAutomatic;
  return kH264Families[typeH264Decoder - 1];
}

std::span<const char* const> GetEncoderElements(int typeEncoder) {
  // An empty span has no first element, so the caller must test for it.
  if (typeEncoder < 1 || typeEncoder > 2) return {};
  return kEncoderFamilies[typeEncoder - 1];
}

std::span<const char* const> GetAudioEncoderElements(int typeEncoder) {
  if (typeEncoder < 1 || typeEncoder > 2) return {};
  return kAudioEncoders;
}
