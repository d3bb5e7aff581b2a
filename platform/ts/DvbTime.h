// The date and time field of the DVB time and event tables: a 16-bit Modified Julian Date and
// the UTC time as six BCD digits (5 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ts {

inline constexpr size_t kDvbUtcSize = 5;

// The field at `p` as seconds since 1970; false for "undefined" (all bits set).
bool ReadDvbUtc(const uint8_t* p, int64_t* unixSeconds);
// Writes the time into the 5 bytes at `p`. Times outside 1900-03-01 .. 2038-04-22 do not fit
// the 16-bit date; the caller keeps inside.
void WriteDvbUtc(uint8_t* p, int64_t unixSeconds);
// The 3-byte duration field (hours, minutes, seconds as six BCD digits) in seconds.
int64_t ReadDvbDuration(const uint8_t* p);

}  // namespace platform::ts
