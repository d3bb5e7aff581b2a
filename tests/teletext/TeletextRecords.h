// Page records as the teletext filter delivers them, made by hand, or made by the filter of a
// transport stream (the demo service's teletext, or a stream a test wrote).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "teletext/TeletextPage.h"

namespace teletext_test {

using Record = std::vector<BYTE>;

// A filter record (1888 bytes unless told) of the page (0x100..0x8FF, digits may be hex) and
// sub-page code: every row blank, the header "HEADER  ..." with the clock "12:34:56" in
// columns 32..39, national option `option`, no designation.
Record MakeRecord(WORD page, WORD code = 0, int option = 0, size_t size = 1888);
// Puts bytes into a row from the column on (7-bit, no parity).
void SetRow(Record& record, int row, const std::string& bytes, int column = 0);
// A default character set designation of group (0..15) and option.
void Designate(Record& record, int group, int option);

// Every page record the teletext filter makes of the demo service "Orbis Eins" (one pass of
// its stream), in the order they came.
std::vector<Record> DemoRecords();
// Every page record the teletext filter makes of the teletext PID of a transport stream.
std::vector<Record> RecordsOfStream(const std::vector<uint8_t>& transportStream, WORD pid);

}  // namespace teletext_test
