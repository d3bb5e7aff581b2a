// PES packets of ISO/IEC 13818-1 around one access unit, with a presentation time stamp.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo/ByteWriter.h"

namespace demo {

constexpr uint8_t kVideoStreamId = 0xE0;
constexpr uint8_t kAudioStreamId = 0xC0;
constexpr uint8_t kPrivateStream1 = 0xBD;  // AC-3 and teletext

// The five bytes of a PTS (33 bits, 90 kHz) behind the '0010' prefix of a PTS-only header.
void AppendPts(CByteWriter& w, int64_t pts);

// A PES packet with data_alignment_indicator set, the PTS and the payload. A video packet too
// long for PES_packet_length gets length 0 (allowed for video in transport streams); any
// other stream then gets an empty result.
std::vector<uint8_t> BuildPes(uint8_t streamId, int64_t pts, const std::vector<uint8_t>& payload);

}  // namespace demo
