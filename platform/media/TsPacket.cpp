/*
 * Checks one transport packet's header, splits it into fields and finds the PCR and the start of
 * the payload. The result is gathered in a local struct and copied to *info only after the checks
 * have passed, so the caller's struct stays untouched on failure.
 */
#include "platform/media/TsPacket.h"

namespace platform::media {

namespace {

// Joins a 33-bit base and a 9-bit extension: base 2 and extension 5 give 2 * 300 + 5 = 605.
int64_t ReadPcr(const uint8_t* p) {
  int64_t base = (int64_t(p[0]) << 25) | (int64_t(p[1]) << 17) | (int64_t(p[2]) << 9) |
                 (int64_t(p[3]) << 1) | (p[4] >> 7);
  int64_t extension = ((p[4] & 0x01) << 8) | p[5];
  return base * 300 + extension;
}

}  // namespace

TsParse ParseTsPacket(const uint8_t* packet, TsPacketInfo* info) {
  if (packet[0] != kTsSync) return TsParse::BadSync;
  if (packet[1] & 0x80) return TsParse::TransportError;
  TsPacketInfo i;
  i.pid = PacketPid(packet);
  i.unitStart = (packet[1] & 0x40) != 0;
  i.continuity = packet[3] & 0x0F;
  int control = (packet[3] >> 4) & 0x03;
  if (control == 0) return TsParse::BadAdaptation;
  i.hasPayload = (control & 0x01) != 0;
  size_t offset = 4;
  if (control & 0x02) {
    size_t length = packet[4];
    // Adaptation field only: it fills the packet. With payload: at most 182 bytes.
    if ((control == 2 && length != 183) || (control == 3 && length > 182))
      return TsParse::BadAdaptation;
    if (length > 0) {
      uint8_t flags = packet[5];
      i.discontinuityFlag = (flags & 0x80) != 0;
      // The flags byte and the six PCR bytes must fit in the field, hence at least 7.
      if ((flags & 0x10) && length >= 7) i.pcr = ReadPcr(packet + 6);
    }
    // With length 182 the payload starts at byte 187 and is one byte long.
    offset = 5 + length;
  }
  i.payloadOffset = i.hasPayload ? offset : kTsPacketSize;
  *info = i;
  return TsParse::Ok;
}

}  // namespace platform::media
