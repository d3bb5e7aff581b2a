/*
 * Turns a Modified Julian Date and BCD time into local texts and a day of week. SetTime stores the
 * decoded digits unchecked; range checks come later, when a value is formed. Weekday and date go
 * through LocalMoment and the platform's calendar, while FormatTime works on the seconds of the
 * day alone. The offset enters both paths, so 23:30 with an offset of 3600 shows 00:30 and the
 * following day's date.
 */
#include "si/DVBTime.h"

#include <cstdint>
#include <cstdio>

static_assert(sizeof(time_t) >= 8, "guide times need a 64-bit time_t");

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t WrapIntoDay(int64_t seconds) {
  // The remainder keeps the sign of the dividend: -3600 stays -3600 and becomes 82800, which is
  // 23:00.
  int64_t s = seconds % kSecondsPerDay;
  return s < 0 ? s + kSecondsPerDay : s;
}

int InRange(int value, int low, int high, int fallback) {
  return (value < low || value > high) ? fallback : value;
}

}  // namespace

void CDVBTime::SetTime(DWORD mjd, BYTE hourBcd, BYTE minuteBcd, BYTE secondBcd,
                       LONG offsetSeconds) {
  m_iMJD = mjd;
  m_iHour = FromBcd(hourBcd);
  m_iMinute = FromBcd(minuteBcd);
  m_iSecond = FromBcd(secondBcd);
  m_iOffset = offsetSeconds;
}

void CDVBTime::MJDToDate(DWORD mjd, int& year, int& month, int& day) {
  const double m = static_cast<double>(mjd);
  // For 53005, y1 is 103 and m1 is 14, which leaves day 1. The formula counts January and February
  // as months 14 and 15 of the year before, so k moves them on: year 1900 + 103 + 1 = 2004, month
  // 14 - 1 - 12 = 1.
  const int y1 = static_cast<int>((m - 15078.2) / 365.25);
  const int m1 = static_cast<int>((m - 14956.1 - static_cast<int>(y1 * 365.25)) / 30.6001);
  day = static_cast<int>(mjd) - 14956 - static_cast<int>(y1 * 365.25) -
        static_cast<int>(m1 * 30.6001);
  const int k = (m1 == 14 || m1 == 15) ? 1 : 0;
  year = 1900 + y1 + k;
  month = m1 - 1 - 12 * k;
}

bool CDVBTime::LocalMoment(struct tm& out) const {
  // BCD nibbles above 9 can decode to hours past 23. Wrapping drops the excess days and does not
  // carry them into the date.
  const int64_t s = WrapIntoDay(m_iSecond + 60 * (m_iMinute + 60 * int64_t(m_iHour)));
  int year = 0, month = 0, day = 0;
  MJDToDate(m_iMJD, year, month, day);
  struct tm fields {};
  fields.tm_year = InRange(year, kFirstYear, kLastYear, kFirstYear) - 1900;
  fields.tm_mon = InRange(month, 1, 12, 1) - 1;
  fields.tm_mday = InRange(day, 1, 31, 1);
  fields.tm_hour = InRange(static_cast<int>(s / 3600), 0, 23, 0);
  fields.tm_min = InRange(static_cast<int>(s % 3600 / 60), 0, 60, 0);
  fields.tm_sec = InRange(static_cast<int>(s % 60), 0, 60, 0);
  fields.tm_isdst = -1;  // the platform decides on daylight saving
  const time_t local = mktime(&fields);
  if (local == static_cast<time_t>(-1)) return false;
  // Added after the conversion to a time_t, so the offset can move the date across midnight, month
  // or year ends.
  const time_t moment = local + static_cast<time_t>(m_iOffset);
  return localtime_r(&moment, &out) != nullptr;
}

int CDVBTime::GetDayOfWeek() const {
  struct tm t {};
  if (!LocalMoment(t)) return 1;
  return t.tm_wday == 0 ? 7 : t.tm_wday;
}

std::string CDVBTime::FormatTime(BOOL withSeconds) const {
  const int64_t t = WrapIntoDay(int64_t(m_iOffset) + m_iSecond + 60 * int64_t(m_iMinute) +
                                3600 * int64_t(m_iHour));
  char text[16];
  if (withSeconds)
    snprintf(text, sizeof(text), "%02d:%02d:%02d", int(t / 3600), int(t % 3600 / 60), int(t % 60));
  else
    snprintf(text, sizeof(text), "%02d:%02d", int(t / 3600), int(t % 3600 / 60));
  return text;
}

std::string CDVBTime::FormatDate() const {
  struct tm t {};
  if (!LocalMoment(t)) return {};
  char text[32];
  // A result of 0 leaves the buffer contents unspecified, so the text must not be used.
  if (strftime(text, sizeof(text), "%Y%m%d", &t) == 0) return {};
  return text;
}

std::string CDVBTime::FormatDuration(BYTE hoursBcd, BYTE minutesBcd, BYTE secondsBcd) {
  int hours = FromBcd(hoursBcd);
  int minutes = FromBcd(minutesBcd);
  if (FromBcd(secondsBcd) >= 30) {
    // Minute 59 has to carry into the hour: 01:59:30 gives 02:00, and 00:10:29 stays 00:10.
    if (minutes == 59) {
      minutes = 0;
      ++hours;
    } else {
      ++minutes;
    }
  }
  char text[16];
  snprintf(text, sizeof(text), "%02d:%02d", hours, minutes);
  return text;
}
