// Small byte builders for the transport-stream core's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ts/Crc32.h"
#include "platform/ts/Packet.h"

namespace ts_test {

using Bytes = std::vector<uint8_t>;

// A long-form section (syntax indicator 1) with its CRC.
inline Bytes LongSection(uint8_t tableId, uint16_t extension, const Bytes& data) {
  Bytes s{tableId, 0, 0, uint8_t(extension >> 8), uint8_t(extension), 0xC1, 0, 0};
  s.insert(s.end(), data.begin(), data.end());
  size_t length = s.size() + 4 - 3;
  s[1] = uint8_t(0xB0 | length >> 8);
  s[2] = uint8_t(length);
  uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
  return s;
}

// A packet with payload only; the payload is padded with 0xFF.
inline Bytes Packet(uint16_t pid, bool unitStart, uint8_t counter, const Bytes& payload) {
  Bytes p(platform::ts::kPacketSize, 0xFF);
  p[0] = 0x47;
  p[1] = uint8_t((unitStart ? 0x40 : 0) | pid >> 8);
  p[2] = uint8_t(pid);
  p[3] = uint8_t(0x10 | (counter & 0x0F));
  size_t size = std::min(payload.size(), platform::ts::kPayloadSize);
  std::copy(payload.begin(), payload.begin() + long(size), p.begin() + 4);
  return p;
}

// Cuts a section into packets: a pointer field of 0 in the first, 0xFF after its end.
inline std::vector<Bytes> Packetize(uint16_t pid, const Bytes& section, uint8_t counter = 0) {
  Bytes stream{0};
  stream.insert(stream.end(), section.begin(), section.end());
  std::vector<Bytes> packets;
  for (size_t at = 0; at < stream.size(); at += platform::ts::kPayloadSize) {
    Bytes part(stream.begin() + long(at),
               stream.begin() + long(std::min(stream.size(), at + platform::ts::kPayloadSize)));
    packets.push_back(Packet(pid, at == 0, counter++, part));
  }
  return packets;
}

}  // namespace ts_test
