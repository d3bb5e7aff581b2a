// Teletext as a broadcast sends it, written byte by byte from the teletext standard's codes
// (Hamming 8/4 bytes, Hamming 24/18 triplets, odd parity, the data units of the DVB teletext
// PES packets), for the tests to feed the real filter pages that no code of ours made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/teletext/TeletextRecords.h"

namespace teletext_test {

// One packet: 42 bytes in the order and bit order of transmission (first bit = bit 0).
using TeletextPacket = std::vector<uint8_t>;

// The page header of page 0x100..0x8FF in serial mode, sub-code 0, blank header text, with the
// national option bits as the standard writes them: "C12 C13 C14", "101" for C12 and C14 set.
TeletextPacket HeaderPacket(int page, const std::string& c12c13c14);
// Row 1..24 of the magazine, the text (7-bit codes) with odd parity, blanks after it.
TeletextPacket RowPacket(int magazine, int row, const std::string& text);
// Packet X/28/0 (number 28) or M/29/0 (29) in format 1 whose triplet 1 designates the default
// character set: designation 0x00..0x7F as the standard's table numbers it (bits 8-14).
TeletextPacket DesignationPacket(int magazine, int number, int designation);

// The packets in PES packets of teletext data units on one PID, as transport packets.
std::vector<uint8_t> TeletextTransportStream(const std::vector<TeletextPacket>& packets,
                                             uint16_t pid);

// One page 0x100 with the rows, through the teletext filter: the header with the option bits,
// the designation packet (28 or 29, none for 0) and the rows, then a time-filling header that
// ends the page. The page's record as the filter delivers it.
Record BroadcastPage(const std::string& c12c13c14, int designationPacket, int designation,
                     const std::vector<std::pair<int, std::string>>& rows, int page = 0x100);

}  // namespace teletext_test
