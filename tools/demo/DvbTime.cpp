/*
 * Converts between Unix seconds, DVB time fields and ISO text, all in UTC. The MJD encoding is
 * left to the platform library; the BCD digits of durations are made here.
 */
#include "tools/demo/DvbTime.h"

#include <cstdio>
#include <ctime>

#include "platform/ts/DvbTime.h"

namespace demo {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where plain division rounds toward zero: -1 / 86400 gives -1, so a second before
// 1970 belongs to the day starting at -86400.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

uint8_t Bcd(int value) { return uint8_t((value / 10 % 10) << 4 | value % 10); }

std::vector<uint8_t> EncodeUtcTime(int64_t unixSeconds) {
  std::vector<uint8_t> field(platform::ts::kDvbUtcSize);
  platform::ts::WriteDvbUtc(field.data(), unixSeconds);
  return field;
}

// 5400 seconds become the bytes 01 30 00.
std::vector<uint8_t> EncodeDuration(int seconds) {
  return {Bcd(seconds / 3600), Bcd(seconds / 60 % 60), Bcd(seconds % 60)};
}

bool ParseUtc(const std::string& text, int64_t& unixSeconds) {
  int year, month, day, hour, minute, second, consumed = 0;
  // sscanf reports six fields even if the "Z" is missing, but then %n is not reached and consumed
  // stays 0. Comparing it with the text size also refuses trailing characters.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &year, &month, &day, &hour, &minute,
                  &second, &consumed) != 6 ||
      consumed != int(text.size()))
    return false;
  if (year < 1970 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  time_t t = timegm(&tm);
  // timegm normalises 31 February into March; such a date is refused.
  if (tm.tm_mday != day || tm.tm_mon != month - 1) return false;
  unixSeconds = t;
  return true;
}

std::string FormatUtc(int64_t unixSeconds) {
  time_t t = time_t(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

int64_t StartOfDay(int64_t unixSeconds) {
  return FloorDiv(unixSeconds, kSecondsPerDay) * kSecondsPerDay;
}

}  // namespace demo
