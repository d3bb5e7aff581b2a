/*
 * Builds the broadcast time sections from seconds since 1970. One section holds only UTC; the
 * other adds a descriptor with the offset in force, the moment of the next change and the offset
 * after it. Both encode UTC the same way, and the offsets come from comparing the given time with
 * the year's two change moments.
 */
#include "tools/demo/TimeTables.h"

#include <ctime>

#include "tools/demo/ByteWriter.h"
#include "tools/demo/DvbTime.h"
#include "platform/ts/SectionWriter.h"

namespace demo {
namespace {

// 01:00 UTC on the last Sunday of the month (1-12) of the year.
int64_t LastSundayChange(int year, int month) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;  // the first of the following month...
  tm.tm_mday = 1;
  tm.tm_hour = 1;
  int64_t firstOfNext = timegm(&tm);
  int64_t lastDay = firstOfNext - 86400;  // ...minus a day is the month's last day
  time_t t = time_t(lastDay);
  std::tm day{};
  gmtime_r(&t, &day);
  // tm_wday is 0 on a Sunday, so a month that ends on one stays as it is. March 2025 ends on a
  // Monday (1), which steps back one day to the 30th.
  return lastDay - int64_t(day.tm_wday) * 86400;
}

// Two bytes, hours then minutes: 90 gives 1 and 30.
void OffsetBcd(CByteWriter& w, int minutes) {
  w.U8(Bcd(minutes / 60));
  w.U8(Bcd(minutes % 60));
}

}  // namespace

LocalTimeOffset LocalTimeAt(int64_t unixSeconds) {
  time_t t = time_t(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  int64_t summerStart = LastSundayChange(year, 3), summerEnd = LastSundayChange(year, 10);
  // Strict comparisons: at the very second of a change the new offset already applies.
  if (unixSeconds < summerStart) return {"DEU", 60, summerStart, 120};
  if (unixSeconds < summerEnd) return {"DEU", 120, summerEnd, 60};
  return {"DEU", 60, LastSundayChange(year + 1, 3), 120};
}

std::vector<uint8_t> BuildTdt(int64_t unixSeconds) {
  return platform::ts::WriteShortSection(0x70, EncodeUtcTime(unixSeconds), false);
}

std::vector<uint8_t> BuildTot(int64_t unixSeconds) {
  LocalTimeOffset local = LocalTimeAt(unixSeconds);
  CByteWriter w;
  w.Bytes(EncodeUtcTime(unixSeconds));
  size_t loop = w.BeginLength12(0xF);
  size_t d = w.BeginDescriptor(0x58);  // local_time_offset_descriptor
  w.Text(local.country);
  w.U8(0x02);  // region 0, positive offset (east of Greenwich)
  OffsetBcd(w, local.offsetMinutes);
  w.Bytes(EncodeUtcTime(local.timeOfChange));
  OffsetBcd(w, local.nextOffsetMinutes);
  w.EndDescriptor(d);
  w.EndLength12(loop);
  return platform::ts::WriteShortSection(0x73, w.Data(), true);
}

}  // namespace demo
