// MPEG-2 / DVB section helpers: length, CRC rule and the long header, all bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::media {

// The largest section: 3 header bytes plus a 12-bit section length of at most 4093.
inline constexpr size_t kMaxSectionSize = 4096;

// 3 + section_length from the first three bytes; 0 when fewer than 3 bytes are given.
size_t SectionTotalLength(const uint8_t* section, size_t available);

// Whether a section carries a CRC_32: every section except the time and status tables without
// one (TDT 0x70, RST 0x71, ST 0x72, DIT 0x7E) and short-form private sections (syntax
// indicator 0, table id 0x80 and above).
bool SectionHasCrc(const uint8_t* section, size_t length);

// True when the section is whole (its length field matches `length`) and, where it carries a
// CRC_32, the CRC over all its bytes checks.
bool SectionIsValid(const uint8_t* section, size_t length);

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

}  // namespace platform::media
