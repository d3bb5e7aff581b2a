/*
 * Checks and decodes sections held whole in memory. SectionIsValid compares the length field
 * first, then uses SectionHasCrc to decide whether SectionCrcChecks must pass. ParseLongSection
 * repeats the length check but not the CRC, so a caller that needs intact data checks that
 * separately.
 */
#include "platform/ts/Section.h"

#include "platform/ts/Crc32.h"

namespace platform::ts {

bool SectionHasCrc(const uint8_t* section, size_t length) {
  if (length < 3) return false;
  uint8_t tableId = section[0];
  if (tableId == 0x70 || tableId == 0x71 || tableId == 0x72 || tableId == 0x7E) return false;
  // Table id 0x73 has a CRC even with the syntax indicator 0, because it is below 0x80.
  return SectionHasSyntax(section) || tableId < 0x80;
}

bool SectionCrcChecks(const uint8_t* section, size_t length) {
  if (length < 3) return false;
  size_t least = SectionHasSyntax(section) ? kLongHeaderSize + kCrcSize : 3 + kCrcSize;
  // Running the CRC over the section and its own stored CRC leaves 0 when they agree.
  return length >= least && Crc32Mpeg(section, length) == 0;
}

bool SectionIsValid(const uint8_t* section, size_t length) {
  if (length < 3 || SectionTotalLength(section, length) != length) return false;
  return !SectionHasCrc(section, length) || SectionCrcChecks(section, length);
}

bool ParseLongSection(const uint8_t* section, size_t length, LongSection* out) {
  if (length < kLongHeaderSize + kCrcSize || SectionTotalLength(section, length) != length)
    return false;
  if (!SectionHasSyntax(section)) return false;
  LongSection s;
  s.tableId = section[0];
  s.extension = static_cast<uint16_t>((section[3] << 8) | section[4]);
  s.version = (section[5] >> 1) & 0x1F;
  s.current = (section[5] & 0x01) != 0;
  s.number = section[6];
  s.lastNumber = section[7];
  s.payload = section + kLongHeaderSize;
  s.payloadSize = length - kLongHeaderSize - kCrcSize;
  *out = s;
  return true;
}

}  // namespace platform::ts
