/*
 * Converts a job's local date and time fields to a time value and back, shifts them by minutes,
 * and rebuilds a job from its parameter text. The lead and start moves all go through MoveMinutes,
 * which reads the fields with GetStartTime and writes them with SetStart. A time that cannot be
 * made is stored as marks that GetStartTime rejects, so later moves fail too. One replaceable
 * clock serves the whole program.
 */
#include "scheduler/TaskItem.h"

#include <strings.h>

#include "foundation/CmdLineParams.h"
#include "foundation/Trace.h"

namespace {

std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DayNumber(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before.
  year -= month <= 2;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The weekday bits turned by `days` (positive: later in the week).
WORD RotateWeekdays(WORD days, long shift) {
  // Brings negative shifts into 0 to 6: -1 becomes 6, which turns Monday (0x02) into Sunday
  // (0x01).
  const int by = static_cast<int>(((shift % 7) + 7) % 7);
  const unsigned bits = days & TASK_ALL_DAYS;
  return static_cast<WORD>(((bits << by) | (bits >> (7 - by))) & TASK_ALL_DAYS);
}

}  // namespace

std::time_t TaskNow() { return Clock() ? Clock()() : std::time(nullptr); }

void SetTaskClock(std::function<std::time_t()> clock) { Clock() = std::move(clock); }

BOOL HasTaskPrefix(const std::string& name, const char* prefix) {
  return strncasecmp(name.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

CTaskItem::CTaskItem() : m_tNextRun(TaskNow()) {}

std::time_t CTaskItem::GetStartTime() const {
  std::tm t{};
  t.tm_year = m_wYear - 1900;
  t.tm_mon = m_wMonth - 1;
  t.tm_mday = m_wDay;
  t.tm_hour = m_wHour;
  t.tm_min = m_wMinute;
  t.tm_isdst = -1;
  // Checked because mktime would quietly carry values out of range into another date; this also
  // catches the 65535 marks.
  if (m_wMonth < 1 || m_wMonth > 12 || m_wDay < 1 || m_wDay > 31 || m_wHour > 23 ||
      m_wMinute > 59)
    return -1;
  return std::mktime(&t);
}

void CTaskItem::SetStart(std::time_t time) {
  std::tm t{};
  if (time == -1 || !localtime_r(&time, &t)) {
    MarkNoTime();
    return;
  }
  m_wYear = static_cast<WORD>(t.tm_year + 1900);
  m_wMonth = static_cast<WORD>(t.tm_mon + 1);
  m_wDay = static_cast<WORD>(t.tm_mday);
  m_wHour = static_cast<WORD>(t.tm_hour);
  m_wMinute = static_cast<WORD>(t.tm_min);
}

void CTaskItem::MarkNoTime() {
  m_wYear = m_wMonth = m_wDay = 0;
  m_wHour = m_wMinute = 65535;
}

void CTaskItem::MoveMinutes(int minutes) {
  const std::time_t start = GetStartTime();
  if (start == -1) {
    MarkNoTime();
    return;
  }
  // Taken before SetStart overwrites the date. A weekly Monday job at 00:05 moved back 10 minutes
  // lands on Sunday 23:55, a difference of -1 day, and its weekdays turn with it.
  const long before = DayNumber(m_wYear, m_wMonth, m_wDay);
  SetStart(start + static_cast<std::time_t>(minutes) * 60);
  if (m_nTriggerType == TASK_WEEKLY && m_wYear != 0)
    m_wWeekdays = RotateWeekdays(m_wWeekdays, DayNumber(m_wYear, m_wMonth, m_wDay) - before);
}

void CTaskItem::SubtractLeadTime() { MoveMinutes(-static_cast<int>(m_dwStartOffset)); }

void CTaskItem::AddLeadTime() { MoveMinutes(static_cast<int>(m_dwStartOffset)); }

void CTaskItem::MoveStart(int minutes) { MoveMinutes(-minutes); }

// Parses into a local object and checks the ranges first, so a refused text changes no field.
BOOL CTaskItem::SetFromParameters(const std::string& parameters) {
  CCmdLineParams params;
  const BOOL parsed = ParseCmdLine(parameters.c_str(), params, TRUE, FALSE);
  if (!parsed) return parsed;
  // The text comes from a file: numbers out of the job's ranges make no job.
  if (params.m_nDuration < 0 || params.m_nSO < 0 || params.m_nSO > 60 || params.m_nEO < 0 ||
      params.m_nEO > 60) {
    TraceErr("CTaskItem::SetFromParameters() values out of range: %s", parameters.c_str());
    return FALSE;
  }
  m_strCmdLine = parameters;
  m_dwDuration = static_cast<DWORD>(params.m_nDuration);
  m_strProductKey = params.m_strProductKey;
  m_strServiceKey = params.m_strServiceKey;
  m_strFile = params.m_strFile;
  m_nFileOption = params.m_nFM;
  m_nTimerOption = params.m_nTO;
  m_dwStartOffset = static_cast<DWORD>(params.m_nSO);
  m_nEndOffset = params.m_nEO;
  params.GetDeviceCount();  // trims the code: a job is written back without the blank
  m_strDeviceCode = params.m_strDeviceCode;
  return parsed;
}
