/*
 * Puts a PES header with a PTS and no DTS in front of one access unit.
 */
#include "tools/demo/PesPacket.h"

#include "platform/ts/Pes.h"

namespace demo {

void AppendPts(CByteWriter& w, int64_t pts) {
  uint8_t field[5];
  platform::ts::WriteTimestamp(field, 0x2, pts);  // '0010': a PTS alone
  for (uint8_t b : field) w.U8(b);
}

std::vector<uint8_t> BuildPes(uint8_t streamId, int64_t pts, const std::vector<uint8_t>& payload) {
  // Three flag and length bytes plus five PTS bytes count towards PES_packet_length, so the
  // longest payload for streams other than video is 65527 bytes.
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
