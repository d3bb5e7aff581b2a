#include "tools/demo/PesPacket.h"

namespace demo {

void AppendPts(CByteWriter& w, int64_t pts) {
  uint64_t v = uint64_t(pts) & 0x1FFFFFFFFull;
  w.U8(0x21 | uint32_t(v >> 29 & 0x0E));
  w.U16(uint32_t(v >> 14 & 0xFFFE) | 1);
  w.U16(uint32_t(v << 1 & 0xFFFE) | 1);
}

std::vector<uint8_t> BuildPes(uint8_t streamId, int64_t pts, const std::vector<uint8_t>& payload) {
  constexpr size_t kHeaderAfterLength = 3 + 5;
  size_t length = kHeaderAfterLength + payload.size();
  bool video = (streamId & 0xF0) == kVideoStreamId;
  if (length > 0xFFFF) {
    if (!video) return {};
    length = 0;
  }
  CByteWriter w;
  w.U24(0x000001);
  w.U8(streamId);
  w.U16(uint32_t(length));
  w.U8(0x84);  // '10', not scrambled, data_alignment_indicator
  w.U8(0x80);  // PTS only
  w.U8(5);
  AppendPts(w, pts);
  w.Bytes(payload);
  return w.Take();
}

}  // namespace demo
