/*
 * Measures, checks and splits sections in the caller's buffer without copying; validation and
 * parsing both demand a length field that matches the given size, but only validation tests the
 * CRC.
 */
#include "platform/media/Section.h"

#include "platform/core/Crc32.h"

namespace platform::media {

size_t SectionTotalLength(const uint8_t* section, size_t available) {
  if (available < 3) return 0;
  // The 12-bit field counts the bytes after itself: 0xB0 0x0D gives 13, so 16 in all.
  return 3 + (((section[1] & 0x0F) << 8) | section[2]);
}

bool SectionHasCrc(const uint8_t* section, size_t length) {
  if (length < 3) return false;
  uint8_t tableId = section[0];
  if (tableId == 0x70 || tableId == 0x71 || tableId == 0x72 || tableId == 0x7E) return false;
  bool syntax = (section[1] & 0x80) != 0;
  return syntax || tableId < 0x80;
}

bool SectionIsValid(const uint8_t* section, size_t length) {
  if (length < 3 || SectionTotalLength(section, length) != length) return false;
  if (!SectionHasCrc(section, length)) return true;
  // Running the CRC over the stored CRC too leaves 0.
  return length >= 7 && Crc32Mpeg(section, length) == 0;
}

bool ParseLongSection(const uint8_t* section, size_t length, LongSection* out) {
  if (length < 12 || SectionTotalLength(section, length) != length) return false;
  if (!(section[1] & 0x80)) return false;
  LongSection s;
  s.tableId = section[0];
  s.extension = static_cast<uint16_t>((section[3] << 8) | section[4]);
  s.version = (section[5] >> 1) & 0x1F;
  s.current = (section[5] & 0x01) != 0;
  s.number = section[6];
  s.lastNumber = section[7];
  s.payload = section + 8;
  // Leaves out 8 header and 4 CRC bytes: length 16 gives 4.
  s.payloadSize = length - 12;
  *out = s;
  return true;
}

}  // namespace platform::media
