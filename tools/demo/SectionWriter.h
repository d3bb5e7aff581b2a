// Framing of MPEG-2 and DVB sections: header, section_length and the CRC-32 at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

// The longest section_length of PSI and most SI tables, and of the EIT.
constexpr size_t kMaxSectionLength = 1021;
constexpr size_t kMaxEitSectionLength = 4093;

struct LongSectionHeader {
  uint8_t tableId;
  bool dvb;  // DVB SI tables set reserved_future_use after the syntax bit; PSI tables a 0
  uint16_t extension;
  uint8_t version;
  uint8_t sectionNumber;
  uint8_t lastSectionNumber;
};

// A section of the long form around the body (the bytes after last_section_number). Empty when
// the section would be longer than the limit.
std::vector<uint8_t> LongSection(const LongSectionHeader& header, const std::vector<uint8_t>& body,
                                 size_t maxSectionLength = kMaxSectionLength);

// A section of the short form (TDT, TOT): section_syntax_indicator 0, then the body, then the
// CRC-32 when asked for. Empty when too long.
std::vector<uint8_t> ShortSection(uint8_t tableId, const std::vector<uint8_t>& body, bool withCrc);

}  // namespace demo
