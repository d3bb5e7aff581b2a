/*
 * Decodes and rewrites PES header fields in a caller's buffer. ParsePesHeader asks
 * PesHasOptionalHeader whether flags and timestamps follow, and checks sizes before ReadTimestamp,
 * which has no bounds check. The offsets it records are where AddToTimestamp can later shift a
 * stamp. HoldsKeyPicture works separately, on elementary stream bytes.
 */
#include "platform/ts/Pes.h"

namespace platform::ts {

bool PesHasOptionalHeader(uint8_t streamId) {
  switch (streamId) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
      return false;
    default:
      return true;
  }
}

int64_t ReadTimestamp(const uint8_t* p) {
  return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
         (int64_t(p[3]) << 7) | (p[4] >> 1);
}

void WriteTimestamp(uint8_t* p, uint8_t prefix, int64_t timestamp) {
  // Keeping 33 bits makes sums wrap both ways: -1 becomes 0x1FFFFFFFF, and 0x1FFFFFFFF + 1 becomes
  // 0.
  uint64_t v = uint64_t(timestamp) & 0x1FFFFFFFFull;
  p[0] = uint8_t((prefix & 0x0F) << 4 | (v >> 29 & 0x0E) | 1);
  p[1] = uint8_t(v >> 22);
  p[2] = uint8_t((v >> 14 & 0xFE) | 1);
  p[3] = uint8_t(v >> 7);
  p[4] = uint8_t((v << 1 & 0xFE) | 1);
}

void AddToTimestamp(uint8_t* p, int64_t ticks) {
  WriteTimestamp(p, p[0] >> 4, ReadTimestamp(p) + ticks);
}

bool ParsePesHeader(const uint8_t* pes, size_t size, PesHeader* out) {
  if (size < kPesFixedHeader || !HasPesStartCode(pes, size)) return false;
  PesHeader h;
  h.streamId = pes[3];
  h.payloadOffset = kPesFixedHeader;
  if (PesHasOptionalHeader(h.streamId)) {
    if (size < 9 || (pes[6] & 0xC0) != 0x80) return false;
    size_t headerLength = pes[8];
    h.payloadOffset = 9 + headerLength;
    if (h.payloadOffset > size) return false;
    int flags = pes[7] >> 6;
    // Flag value 1 (DTS without PTS) is forbidden; the others need 5 bytes per timestamp inside
    // the declared header.
    if (flags == 1 || (flags == 2 && headerLength < 5) || (flags == 3 && headerLength < 10))
      return false;
    if (flags >= 2) {
      h.ptsOffset = 9;
      h.pts = ReadTimestamp(pes + h.ptsOffset);
    }
    if (flags == 3) {
      h.dtsOffset = 14;
      h.dts = ReadTimestamp(pes + h.dtsOffset);
    }
  }
  *out = h;
  return true;
}

bool HoldsKeyPicture(bool h264, const uint8_t* p, size_t size) {
  for (size_t i = 0; i + 5 < size; ++i) {
    if (!HasPesStartCode(p + i, size - i)) continue;
    if (h264 && (p[i + 3] & 0x1F) == 5) return true;
    // The first picture header decides: a byte of 0x08 gives type 1, true; 0x10 gives 2, false.
    if (!h264 && p[i + 3] == 0x00) return ((p[i + 5] >> 3) & 7) == 1;
  }
  return false;
}

}  // namespace platform::ts
