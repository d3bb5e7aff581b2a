// Text conversions for what the list files and the broadcast carry.
//
// The program holds text as UTF-8. Archives store texts in the Windows-1252 code page (the
// "ANSI" form) or in UTF-16 (the wide form). Windows-1252 leaves five bytes unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D); they map to the control characters of the same value, so every
// byte string survives the trip to UTF-8 and back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every byte is a character, so this never fails.
std::string Cp1252ToUtf8(std::string_view bytes);

// False (out untouched) when the text is not valid UTF-8 or holds a character that
// Windows-1252 has no byte for.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);

// Never fails: each character Windows-1252 lacks, and each byte of an invalid sequence,
// becomes "?". For text that outside programs read as single-byte text.
std::string Utf8ToCp1252Lossy(std::string_view utf8);

// Whether the bytes are valid UTF-8 throughout (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsUtf8(std::string_view text);

// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 to UTF-16 units; each byte that is not part of a valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace platform
