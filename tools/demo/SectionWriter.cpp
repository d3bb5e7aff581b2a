/*
 * Frames section bodies in the long or short form. Both check the length first, then write header
 * and body, and add the CRC last because it covers everything before it.
 */
#include "tools/demo/SectionWriter.h"

#include "platform/ts/Crc32.h"
#include "tools/demo/ByteWriter.h"

namespace demo {
namespace {

void AppendCrc(std::vector<uint8_t>& section) {
  uint32_t crc = platform::ts::Crc32Mpeg(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(uint8_t(crc >> shift));
}

}  // namespace

std::vector<uint8_t> LongSection(const LongSectionHeader& header, const std::vector<uint8_t>& body,
                                 size_t maxSectionLength) {
  // Counts the five header bytes after the length field and the four of the CRC, so the default
  // limit of 1021 leaves 1012 bytes for the body.
  size_t sectionLength = 5 + body.size() + 4;
  if (sectionLength > maxSectionLength) return {};
  CByteWriter w;
  w.U8(header.tableId);
  w.U16((header.dvb ? 0xF000u : 0xB000u) | uint32_t(sectionLength));
  w.U16(header.extension);
  // Version 3 gives 0xC7; the mask keeps larger versions out of the reserved bits.
  w.U8(0xC1u | uint32_t(header.version & 0x1F) << 1);  // current_next_indicator 1
  w.U8(header.sectionNumber);
  w.U8(header.lastSectionNumber);
  w.Bytes(body);
  std::vector<uint8_t> section = w.Take();
  AppendCrc(section);
  return section;
}

std::vector<uint8_t> ShortSection(uint8_t tableId, const std::vector<uint8_t>& body, bool withCrc) {
  size_t sectionLength = body.size() + (withCrc ? 4 : 0);
  if (sectionLength > kMaxSectionLength) return {};
  CByteWriter w;
  w.U8(tableId);
  w.U16(0x7000u | uint32_t(sectionLength));
  w.Bytes(body);
  std::vector<uint8_t> section = w.Take();
  if (withCrc) AppendCrc(section);
  return section;
}

}  // namespace demo
