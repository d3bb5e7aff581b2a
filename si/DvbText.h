// The one decoder of broadcast text: DVB strings (EN 300 468 Annex A) to UTF-8.
//
// The first byte of a string may select its character table: 0x01-0x0B ISO/IEC 8859-5 to -15,
// 0x10 0x00 nn ISO/IEC 8859-nn, 0x11 UTF-16 (big-endian), 0x15 UTF-8; without a selector
// (first byte 0x20 or above) the default table applies, ISO/IEC 6937 with the euro sign, whose
// non-spacing diacritics 0xC1-0xCF precede their letter. Selectors the program does not know
// or support are read as the default table, with a trace.
//
// Control codes never reach the text: emphasis on/off (0x86, 0x87) and the other codes of
// 0x80-0x9F (U+E080-U+E09F in the UTF-16 and UTF-8 forms), C0 and C1 controls, DEL, and
// positions a table leaves empty are dropped. The CR/LF code (0x8A, U+E08A) is dropped or kept
// as "\n". Malformed UTF-8 or UTF-16 becomes U+FFFD; an odd last byte of UTF-16 is dropped.
//
// Thread-safe; no state.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/Types.h"

namespace si {

enum class DvbLineBreaks { Drop, Keep };

std::string DecodeDvbText(const BYTE* bytes, size_t length,
                          DvbLineBreaks lineBreaks = DvbLineBreaks::Drop);

// At most `maxChars` characters of a UTF-8 text, cut between characters.
std::string CutUtf8(const std::string& text, size_t maxChars);

}  // namespace si
