// Frame headers of MPEG audio (ISO/IEC 11172-3, 13818-3) and AC-3 (A/52): where a frame
// starts, how long it is and how much time it covers. Every read stays inside the given bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::media {

struct AudioFrameInfo {
  size_t size = 0;           // bytes of the whole frame
  int32_t sampleRate = 0;    // Hz
  int32_t samples = 0;       // samples per channel in the frame
  int32_t channels = 0;
  int32_t layer = 0;         // MPEG audio layer 1..3; 0 for AC-3
};

// The frame starting at `data` (at least 4 bytes for MPEG audio, 5 for AC-3); false when no
// valid header starts there.
bool ParseMpegAudioFrame(const uint8_t* data, size_t size, AudioFrameInfo* info);
bool ParseAc3Frame(const uint8_t* data, size_t size, AudioFrameInfo* info);

// The frame duration in 90 kHz ticks.
int64_t FrameTicks(const AudioFrameInfo& info);

}  // namespace platform::media
