// Text helpers of the SI library: the printf-style append used by the tables' and descriptors'
// text forms. Broadcast text itself is decoded by DecodeDvbText (si/DvbText.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/Trace.h"
#include "platform/core/Types.h"

namespace si {

// Appends the formatted text to `out` (no length limit).
void AppendFormat(std::string& out, const char* format, ...) LUMIVOX_PRINTF(2, 3);

// One field line of a descriptor's text form: two tabs, four spaces, the label padded to 26
// characters, a tab, the value and a line end.
void AppendFieldLine(std::string& out, const char* label, const std::string& value);

// Same, with the value formatted.
void AppendField(std::string& out, const char* label, const char* format, ...)
    LUMIVOX_PRINTF(3, 4);

// The values as "%d, " each, or as "%#4x, " each when `hex` is set.
std::string ListValues(const std::vector<WORD>& values, bool hex);
std::string ListValues(const std::vector<BYTE>& values, bool hex);

// Raw bytes as "%02X " each, with a line break "\r\n\t\t\t\t\t" after every 16 bytes.
std::string HexBytes(const std::vector<BYTE>& bytes);

// Raw text bytes as they are ("%c" each).
std::string RawText(const std::vector<BYTE>& bytes);

}  // namespace si
