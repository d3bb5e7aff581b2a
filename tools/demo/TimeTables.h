// The time tables of a multiplex: TDT (UTC) and TOT (UTC with the local time offset).
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

constexpr uint16_t kTimePid = 0x0014;

// The local time of the demo set's country: central European time with the EU summer time
// rule (changes at 01:00 UTC on the last Sundays of March and October).
struct LocalTimeOffset {
  const char* country;    // ISO 3166 alpha-3
  int offsetMinutes;      // in force at the given time
  int64_t timeOfChange;   // next change, seconds since 1970 (UTC)
  int nextOffsetMinutes;  // in force after that change
};
LocalTimeOffset LocalTimeAt(int64_t unixSeconds);

std::vector<uint8_t> BuildTdt(int64_t unixSeconds);
// TOT with one local_time_offset_descriptor for LocalTimeAt(unixSeconds).
std::vector<uint8_t> BuildTot(int64_t unixSeconds);

}  // namespace demo
