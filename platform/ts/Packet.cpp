/*
 * Decodes packet headers and reads, writes and advances PCR fields in place. ParsePacket locates
 * the payload and calls ReadPcr when the adaptation field holds a clock value; PacketPcr keeps
 * only that value. AddToPcr is a read, an addition modulo the wrap and a write.
 */
#include "platform/ts/Packet.h"

namespace platform::ts {

int64_t ReadPcr(const uint8_t* p) {
  int64_t base = (int64_t(p[0]) << 25) | (int64_t(p[1]) << 17) | (int64_t(p[2]) << 9) |
                 (int64_t(p[3]) << 1) | (p[4] >> 7);
  int64_t extension = ((p[4] & 0x01) << 8) | p[5];
  return base * 300 + extension;
}

void WritePcr(uint8_t* p, uint64_t pcr27MHz) {
  uint64_t base = pcr27MHz / 300 & 0x1FFFFFFFFull, extension = pcr27MHz % 300;
  p[0] = uint8_t(base >> 25);
  p[1] = uint8_t(base >> 17);
  p[2] = uint8_t(base >> 9);
  p[3] = uint8_t(base >> 1);
  // 0x7E sets the six reserved bits between the lowest bit of the base and the highest of the
  // extension.
  p[4] = uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
  p[5] = uint8_t(extension);
}

void AddToPcr(uint8_t* p, int64_t ticks) {
  WritePcr(p, uint64_t((ReadPcr(p) + ticks) % kPcrWrap));
}

size_t FindSync(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != kSyncByte) continue;
    // With 188 bytes or fewer left, the follower would lie past the end, so it is not read.
    if (size - i <= kPacketSize || data[i + kPacketSize] == kSyncByte) return i;
  }
  return size;
}

PacketParse ParsePacket(const uint8_t* packet, PacketInfo* info) {
  if (packet[0] != kSyncByte) return PacketParse::BadSync;
  if (packet[1] & 0x80) return PacketParse::TransportError;
  // Filled locally so that *info changes only when the packet parses.
  PacketInfo i;
  i.pid = PacketPid(packet);
  i.unitStart = (packet[1] & 0x40) != 0;
  i.continuity = packet[3] & 0x0F;
  int control = (packet[3] >> 4) & 0x03;
  if (control == 0) return PacketParse::BadAdaptation;
  i.hasPayload = (control & 0x01) != 0;
  size_t offset = 4;
  if (control & 0x02) {
    size_t length = packet[4];
    // Adaptation field only: it fills the packet. With payload: at most 182 bytes.
    if ((control == 2 && length != 183) || (control == 3 && length > 182))
      return PacketParse::BadAdaptation;
    // Length 0 is a lone length byte without flags; any payload then starts at offset 5.
    if (length > 0) {
      uint8_t flags = packet[5];
      i.discontinuityFlag = (flags & 0x80) != 0;
      // 7 is the flags byte plus the six PCR bytes.
      if ((flags & 0x10) && length >= 7) i.pcr = ReadPcr(packet + kPcrFieldOffset);
    }
    offset = 5 + length;
  }
  i.payloadOffset = i.hasPayload ? offset : kPacketSize;
  *info = i;
  return PacketParse::Ok;
}

int64_t PacketPcr(const uint8_t* packet) {
  PacketInfo info;
  return ParsePacket(packet, &info) == PacketParse::Ok ? info.pcr : -1;
}

}  // namespace platform::ts
