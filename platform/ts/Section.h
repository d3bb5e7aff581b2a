// MPEG-2 / DVB sections: length, CRC rule and the long header, all bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ts/Packet.h"

namespace platform::ts {

// The largest section: 3 header bytes plus a 12-bit section length of at most 4093.
inline constexpr size_t kMaxSectionSize = 4096;
// A long-form section: 8 header bytes up to last_section_number, then data, then the CRC.
inline constexpr size_t kLongHeaderSize = 8;
inline constexpr size_t kCrcSize = 4;

// 3 + section_length from the first three bytes; 0 when fewer than 3 bytes are given.
inline size_t SectionTotalLength(const uint8_t* section, size_t available) {
  return available < 3 ? 0 : 3 + size_t(ReadLength12(section + 1));
}

// The section_syntax_indicator: the section has the long header and a CRC_32.
inline bool SectionHasSyntax(const uint8_t* section) { return (section[1] & 0x80) != 0; }

// Whether a section carries a CRC_32: every section except the time and status tables without
// one (TDT 0x70, RST 0x71, ST 0x72, DIT 0x7E) and short-form private sections (syntax
// indicator 0, table id 0x80 and above).
bool SectionHasCrc(const uint8_t* section, size_t length);

// The CRC_32 as written in the last four bytes of a section of `length` bytes (at least 4):
// equal fields of a table's sections tell that nothing in them changed.
inline uint32_t SectionCrcField(const uint8_t* section, size_t length) {
  const uint8_t* p = section + length - kCrcSize;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the CRC_32 at the end of the section checks. A section with the syntax indicator
// needs its long header and the CRC (12 bytes) to pass; any other at least 3 + 4.
bool SectionCrcChecks(const uint8_t* section, size_t length);

// True when the section is whole (its length field matches `length`) and, where it carries a
// CRC_32, the CRC over all its bytes checks.
bool SectionIsValid(const uint8_t* section, size_t length);

// The table id extension and the section_number of a long header, read where a caller has
// checked the first 8 bytes itself.
inline uint16_t SectionTableIdExtension(const uint8_t* section) {
  return static_cast<uint16_t>((section[3] << 8) | section[4]);
}
inline uint8_t SectionNumber(const uint8_t* section) { return section[6]; }

struct LongSection {
  uint8_t tableId = 0;
  uint16_t extension = 0;  // table id extension (transport stream id, program number, ...)
  uint8_t version = 0;
  bool current = false;
  uint8_t number = 0, lastNumber = 0;
  const uint8_t* payload = nullptr;  // between the 8-byte header and the CRC
  size_t payloadSize = 0;
};

// Reads the long header of a whole section (syntax indicator 1, at least 12 bytes, length
// field matching `length`). False for anything else.
bool ParseLongSection(const uint8_t* section, size_t length, LongSection* out);

}  // namespace platform::ts
