// Elementary streams as the encoder writes them, cut into access units: MPEG-2 video pictures,
// H.264 access units (each opened by an access unit delimiter), MPEG-1 Layer II frames and AC-3
// sync frames. The encoder's output is input like any other: every length is checked, and a
// stream with stray bytes, a cut-off last frame or a frame of another kind is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

enum class EsFormat { Mpeg2Video, H264Video, MpegAudio, Ac3Audio };

struct AccessUnit {
  std::vector<uint8_t> data;
  bool key = false;  // an I picture or IDR access unit (video)
};

// Cuts the stream into access units. False, with the error, on a malformed stream. Audio must
// be sampled at 48 kHz, the rate the multiplexer's timing is built on.
bool SplitAccessUnits(EsFormat format, const std::vector<uint8_t>& stream,
                      std::vector<AccessUnit>& units, std::string& error);

// 90 kHz ticks per access unit: 40 ms video (25 frames/s), 24 ms MPEG audio, 32 ms AC-3.
int64_t TicksPerAccessUnit(EsFormat format);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace demo
