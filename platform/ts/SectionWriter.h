// Writing sections: the long and short forms with their length and CRC_32, the PAT and PMT
// built from their entries, and a section placed alone in one transport packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ts/Psi.h"

namespace platform::ts {

// The longest section_length of PSI and most SI tables; the EIT's may reach 4093.
inline constexpr size_t kMaxPsiSectionLength = 1021;
inline constexpr size_t kMaxEitSectionLength = 4093;

struct LongSectionHead {
  uint8_t tableId = 0;
  bool dvb = false;  // DVB SI tables set reserved_future_use after the syntax bit; PSI tables a 0
  uint16_t extension = 0;
  uint8_t version = 0;
  uint8_t sectionNumber = 0;
  uint8_t lastSectionNumber = 0;
};

// A long-form section (current_next_indicator 1) around the body, the bytes after
// last_section_number. Empty when its section_length would pass the limit.
std::vector<uint8_t> WriteLongSection(const LongSectionHead& head, const std::vector<uint8_t>& body,
                                      size_t maxSectionLength = kMaxPsiSectionLength);

// A short-form section (TDT, TOT): section_syntax_indicator 0, the body, then the CRC_32 when
// asked for. Empty when too long.
std::vector<uint8_t> WriteShortSection(uint8_t tableId, const std::vector<uint8_t>& body,
                                       bool withCrc);

// Writes the CRC_32 of a section's other bytes into its last four (at least 4 bytes), after
// the section was changed in place.
void WriteSectionCrc(uint8_t* section, size_t length);

// Appends stuffing descriptors (tag 0x42, 0xFF bytes) that fill exactly `room` bytes of a
// descriptor loop. False, with nothing appended, for a room of 1 byte, which no descriptor fits.
bool AppendStuffingDescriptors(std::vector<uint8_t>& loop, size_t room);

// A PAT: its program loop in the order given (program 0 names the network PID).
std::vector<uint8_t> WritePat(uint16_t transportStreamId, uint8_t version,
                              const std::vector<PatEntry>& programs);

struct PmtStream {
  uint8_t streamType = 0;
  uint16_t pid = 0;
  std::vector<uint8_t> descriptors;
};

// A PMT: PCR PID, program info descriptors and the streams in the order given. Empty when a
// descriptor loop passes its 12-bit length or the section the limit.
std::vector<uint8_t> WritePmt(uint16_t programNumber, uint8_t version, uint16_t pcrPid,
                              const std::vector<uint8_t>& programInfo,
                              const std::vector<PmtStream>& streams);

// One packet of the PID that carries the section from its start (pointer_field 0), the rest
// filled with 0xFF. False when the section does not fit one packet.
bool WriteSectionPacket(uint8_t* packet, uint16_t pid, uint8_t continuity,
                        const std::vector<uint8_t>& section);

}  // namespace platform::ts
