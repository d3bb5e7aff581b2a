/*
 * Builds sections as big-endian byte vectors, header first and CRC_32 last. WritePat and WritePmt
 * assemble only a body and hand it to WriteLongSection, which adds the header with the length and
 * then the CRC over all bytes before it. An empty vector reports a size that does not fit, and
 * WriteSectionPacket refuses an empty section, so a failed build can be passed straight on to it.
 */
#include "platform/ts/SectionWriter.h"

#include <algorithm>

#include "platform/ts/Crc32.h"
#include "platform/ts/Section.h"

namespace platform::ts {
namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// A reserved '111' and the 13-bit PID.
void PutPid(std::vector<uint8_t>& out, uint16_t pid) { PutU16(out, 0xE000u | (pid & kMaxPid)); }

// A reserved '1111' and a 12-bit length; false when the length does not fit.
bool PutLength12(std::vector<uint8_t>& out, size_t length) {
  if (length > 0x0FFF) return false;
  PutU16(out, 0xF000u | uint32_t(length));
  return true;
}

// Grows the section before computing, because WriteSectionCrc takes a length that already includes
// the four CRC bytes.
void AppendCrc(std::vector<uint8_t>& section) {
  section.resize(section.size() + kCrcSize);
  WriteSectionCrc(section.data(), section.size());
}

}  // namespace

void WriteSectionCrc(uint8_t* section, size_t length) {
  const uint32_t crc = Crc32Mpeg(section, length - kCrcSize);
  uint8_t* p = section + length - kCrcSize;
  for (int shift = 24; shift >= 0; shift -= 8) *p++ = uint8_t(crc >> shift);
}

bool AppendStuffingDescriptors(std::vector<uint8_t>& loop, size_t room) {
  constexpr uint8_t kStuffingTag = 0x42;
  constexpr size_t kLargest = 2 + 255;
  if (room == 1) return false;
  while (room > 0) {
    size_t n = std::min(room, kLargest);
    // With 258 bytes left, a full 257 would strand one byte. So 255 go first and the next round
    // writes the remaining 3: tag, length 1, one 0xFF.
    if (room - n == 1) n -= 2;  // leaves room for one more descriptor, not a byte alone
    loop.push_back(kStuffingTag);
    loop.push_back(uint8_t(n - 2));
    loop.insert(loop.end(), n - 2, 0xFF);
    room -= n;
  }
  return true;
}

std::vector<uint8_t> WriteLongSection(const LongSectionHead& head, const std::vector<uint8_t>& body,
                                      size_t maxSectionLength) {
  // section_length counts what follows its own field: 5 header bytes, the body and the CRC. A
  // 12-byte body gives 5 + 12 + 4 = 21, and the whole section is 24 bytes.
  const size_t sectionLength = 5 + body.size() + kCrcSize;
  // The second bound holds even when the caller passes a larger limit; the 3 is the table id and
  // the two length bytes, which section_length leaves out.
  if (sectionLength > std::min(maxSectionLength, kMaxSectionSize - 3)) return {};
  std::vector<uint8_t> s;
  s.reserve(3 + sectionLength);
  s.push_back(head.tableId);
  PutU16(s, (head.dvb ? 0xF000u : 0xB000u) | uint32_t(sectionLength));
  PutU16(s, head.extension);
  // The version wraps at 32; version 3 gives 0xC1 | 0x06 = 0xC7.
  s.push_back(uint8_t(0xC1u | uint32_t(head.version & 0x1F) << 1));  // current_next_indicator 1
  s.push_back(head.sectionNumber);
  s.push_back(head.lastSectionNumber);
  s.insert(s.end(), body.begin(), body.end());
  AppendCrc(s);
  return s;
}

std::vector<uint8_t> WriteShortSection(uint8_t tableId, const std::vector<uint8_t>& body,
                                       bool withCrc) {
  const size_t sectionLength = body.size() + (withCrc ? kCrcSize : 0);
  if (sectionLength > kMaxPsiSectionLength) return {};
  std::vector<uint8_t> s;
  s.push_back(tableId);
  PutU16(s, 0x7000u | uint32_t(sectionLength));
  s.insert(s.end(), body.begin(), body.end());
  if (withCrc) AppendCrc(s);
  return s;
}

std::vector<uint8_t> WritePat(uint16_t transportStreamId, uint8_t version,
                              const std::vector<PatEntry>& programs) {
  std::vector<uint8_t> body;
  for (const PatEntry& p : programs) {
    PutU16(body, p.programNumber);
    PutPid(body, p.pid);
  }
  // The PAT is one section, number 0 of 0. At four bytes a program, 1021 - 9 = 1012 body bytes
  // hold 253 programs; a longer list gives an empty result.
  return WriteLongSection({0x00, false, transportStreamId, version, 0, 0}, body);
}

std::vector<uint8_t> WritePmt(uint16_t programNumber, uint8_t version, uint16_t pcrPid,
                              const std::vector<uint8_t>& programInfo,
                              const std::vector<PmtStream>& streams) {
  std::vector<uint8_t> body;
  PutPid(body, pcrPid);
  if (!PutLength12(body, programInfo.size())) return {};
  body.insert(body.end(), programInfo.begin(), programInfo.end());
  for (const PmtStream& s : streams) {
    body.push_back(s.streamType);
    PutPid(body, s.pid);
    if (!PutLength12(body, s.descriptors.size())) return {};
    body.insert(body.end(), s.descriptors.begin(), s.descriptors.end());
  }
  return WriteLongSection({0x02, false, programNumber, version, 0, 0}, body);
}

bool WriteSectionPacket(uint8_t* packet, uint16_t pid, uint8_t continuity,
                        const std::vector<uint8_t>& section) {
  // The pointer_field takes one payload byte, hence the - 1. The packet is left untouched on
  // failure.
  if (section.empty() || section.size() > kPayloadSize - 1) return false;
  std::fill(packet, packet + kPacketSize, 0xFF);
  packet[0] = kSyncByte;
  packet[1] = uint8_t(0x40 | (pid >> 8 & 0x1F));  // payload_unit_start_indicator
  packet[2] = uint8_t(pid);
  packet[3] = uint8_t(0x10 | (continuity & 0x0F));  // payload only
  packet[4] = 0x00;                                  // pointer_field
  std::copy(section.begin(), section.end(), packet + 5);
  return true;
}

}  // namespace platform::ts
