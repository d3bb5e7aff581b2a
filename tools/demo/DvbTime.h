// Dates and times as DVB carries them: a 16-bit Modified Julian Date followed by the UTC time as
// six BCD digits; durations and offsets as BCD digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

uint8_t Bcd(int value);  // two decimal digits, 0..99

// 5 bytes: MJD (16 bits) and hh mm ss in BCD. Times before 1900-03-01 or after 2038-04-22
// (where the MJD leaves 16 bits) are not representable; the caller keeps dates inside.
std::vector<uint8_t> EncodeUtcTime(int64_t unixSeconds);
// 3 bytes: hh mm ss in BCD; at most 99:59:59.
std::vector<uint8_t> EncodeDuration(int seconds);

// "YYYY-MM-DDTHH:MM:SSZ" (UTC) to seconds since 1970. False when malformed or out of range.
bool ParseUtc(const std::string& text, int64_t& unixSeconds);
std::string FormatUtc(int64_t unixSeconds);

// Seconds since 1970 of the midnight (UTC) that starts the day of the given time.
int64_t StartOfDay(int64_t unixSeconds);

}  // namespace demo
