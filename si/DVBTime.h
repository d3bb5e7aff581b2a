// The DVB time format (a 16-bit Modified Julian Date and six BCD digits of UTC, EN 300 468
// Annex C) as the guide shows it: local day of week, date and time texts.
//
// Times are 64-bit throughout, so dates after January 2038 are right. The year is taken as
// valid from 2004 to 2099; a decoded year outside that range reads as 2004, like the other
// out-of-range fields (month and day 1, hour, minute and second 0).
#pragma once

#include <ctime>
#include <string>

#include "platform/core/Types.h"

class CDVBTime {
 public:
  static constexpr int kFirstYear = 2004;
  static constexpr int kLastYear = 2099;

  CDVBTime() = default;
  virtual ~CDVBTime() = default;

  // Stores the date, the time (each BCD byte as high nibble * 10 + low nibble) and the offset in
  // seconds that is added before any local value is formed.
  void SetTime(DWORD mjd, BYTE hourBcd, BYTE minuteBcd, BYTE secondBcd, LONG offsetSeconds);

  // 1 Monday ... 7 Sunday of the local moment; 1 when the conversion fails.
  int GetDayOfWeek() const;
  // The time plus the offset, wrapped into one day: "%02d:%02d:%02d", or "%02d:%02d" without
  // seconds. No local-time conversion: the offset alone shifts the time.
  std::string FormatTime(BOOL withSeconds) const;
  // The local date of the moment as "%Y%m%d"; empty when the platform cannot convert it.
  std::string FormatDate() const;
  // A duration in BCD as "%02d:%02d", the minutes rounded up from 30 seconds on (hours are not
  // wrapped).
  static std::string FormatDuration(BYTE hoursBcd, BYTE minutesBcd, BYTE secondsBcd);

  // The calendar date of a Modified Julian Date (EN 300 468 Annex C), unclamped.
  static void MJDToDate(DWORD mjd, int& year, int& month, int& day);
  // A BCD byte as a decimal number.
  static int FromBcd(BYTE bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

 private:
  // The local calendar fields of the moment (clamped fields taken as local wall-clock time, plus
  // the offset); FALSE when the platform cannot convert them.
  bool LocalMoment(struct tm& out) const;

  DWORD m_iMJD = 0;
  int m_iHour = 0;
  int m_iMinute = 0;
  int m_iSecond = 0;
  LONG m_iOffset = 0;
};
