// PES packet headers (ISO/IEC 13818-1, 2.4.3.6): start code, stream id, length, and the
// optional header with its 90 kHz timestamps, every length checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ts {

inline constexpr size_t kPesFixedHeader = 6;  // start code, stream id, PES_packet_length

// Whether the bytes begin with the packet start code prefix 00 00 01.
inline bool HasPesStartCode(const uint8_t* p, size_t size) {
  return size >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1;
}
// The whole packet's size from PES_packet_length (6 + length); 0 for an unbounded packet.
inline size_t PesTotalLength(const uint8_t* p) {
  size_t length = (size_t(p[4]) << 8) | p[5];
  return length ? kPesFixedHeader + length : 0;
}

// Stream ids whose packets have no optional header (13818-1, table 2-21).
bool PesHasOptionalHeader(uint8_t streamId);

// A 33-bit timestamp in its five bytes (prefix, three parts, marker bits).
int64_t ReadTimestamp(const uint8_t* p);
// Writes the five bytes with the 4-bit prefix ('0010' PTS only, '0011' PTS of PTS and DTS,
// '0001' DTS).
void WriteTimestamp(uint8_t* p, uint8_t prefix, int64_t timestamp);
// Moves the timestamp in the five bytes on by `ticks` (90 kHz), across its wrap; the prefix
// stays.
void AddToTimestamp(uint8_t* p, int64_t ticks);

struct PesHeader {
  uint8_t streamId = 0;
  size_t payloadOffset = 0;  // first elementary stream byte
  int64_t pts = -1, dts = -1;  // 90 kHz, -1 when absent
  size_t ptsOffset = 0, dtsOffset = 0;  // where their fields lie in the packet, 0 when absent
};

// Reads the header of a PES packet from its first `size` bytes (start code included; the whole
// packet or as much of it as came in one transport packet). False when the start code is
// missing or the optional header is malformed or runs past the bytes given.
bool ParsePesHeader(const uint8_t* pes, size_t size, PesHeader* out);

// Whether the elementary stream bytes hold the start of a picture that decodes on its own: an
// MPEG-2 I picture (the first picture header's coding type) or an H.264 IDR slice.
bool HoldsKeyPicture(bool h264, const uint8_t* data, size_t size);

}  // namespace platform::ts
