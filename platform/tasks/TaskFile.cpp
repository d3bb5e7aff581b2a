// The job file: UTF-8 lines "Key=value", the value being the rest of the line as it stands.
// Lines starting with "#" and unknown keys are passed over; every key appears once.
//
//   Application=/usr/lib/telvana/kestrune
//   Parameters="/usr/lib/telvana/telvana"; 010100;P: _BDA;D: 65;...
//   WorkingFolder=
//   Comment=DVB-TV
//   Creator=alice
//   Flags=12290
//   Account=alice
//   Wake=0
//   Root=/home/alice/.local/share/lumivox
//   Trigger=0                     0 once, 1 daily, 2 weekly
//   Begin=2024-05-01
//   End=2024-05-01                one-time jobs only
//   Start=19:55
//   Duration=65
//   Weekdays=0                    Sunday 1, Monday 2 ... Saturday 64
//   Saved=1714585200              when it was stored (seconds since the epoch), optional
//   HandedOver=1714588500         when its last run was handed over, optional
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <map>
#include <string_view>

#include "platform/tasks/Tasks_p.h"

namespace platform {
namespace {

// In minutes: 366 days of 1440 minutes, 527040 in all.
constexpr int kMaxDuration = 366 * 24 * 60;
// Times in the file: seconds since the epoch up to the year 9999.
constexpr long long kMaxTime = 253402300799LL;

bool HasControlCharacter(std::string_view text) {
  // The bytes are read as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed
  // char and pass for control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// 2024 and 2000 are leap years, 2100 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table below. For February 2024 the last day becomes
  // 28 + 1 = 29.
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= last;
}

}  // namespace

// Shared by reading and saving through IsValidTaskJob, so a trigger that is refused on load is
// refused on save too.
bool IsValidTaskTrigger(const TaskTrigger& t) {
  if (t.type < kTaskOnce || t.type > kTaskWeekly) return false;
  if (!IsValidDate(t.beginYear, t.beginMonth, t.beginDay)) return false;
  // Three zeros together mean "no end date". A partly filled date such as year 0, month 5 is not
  // that, and fails the date check for its year.
  const bool noEnd = t.endYear == 0 && t.endMonth == 0 && t.endDay == 0;
  if (!noEnd && !IsValidDate(t.endYear, t.endMonth, t.endDay)) return false;
  if (t.startHour < 0 || t.startHour > 23 || t.startMinute < 0 || t.startMinute > 59) return false;
  if (t.durationMinutes < 0 || t.durationMinutes > kMaxDuration) return false;
  if (t.weekdays < 0 || t.weekdays > kTaskAllDays) return false;
  // A weekly job needs at least one weekday, or it would have no day to run on; for the other
  // types the mask may be 0.
  return t.type != kTaskWeekly || t.weekdays != 0;
}

namespace {

// A whole decimal number within [low, high].
bool ParseNumber(std::string_view text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  // The number must take up the whole text, so "12x", " 12" and "+12" are refused, as is a value
  // too large for long long. A minus sign is read, and the range decides about it.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low &&
         value <= high;
}

// Writes `out` only on success, so a refused field keeps its former value. The range given must
// fit T, because the cast does not check it.
template <typename T>
bool ParseField(std::string_view text, long long low, long long high, T& out) {
  long long value = 0;
  if (!ParseNumber(text, low, high, value)) return false;
  out = static_cast<T>(value);
  return true;
}

// "YYYY-MM-DD" (digits counted loosely, checked as a date) or, with `allowEmpty`, nothing.
bool ParseDate(std::string_view text, int& year, int& month, int& day, bool allowEmpty) {
  if (text.empty() && allowEmpty) {
    year = month = day = 0;
    return true;
  }
  // Splits at the first two dashes. "2024-5-1" is accepted as 1 May 2024; "2024-05" has no second
  // dash, and in "2024-05--1" the day reads as -1, below its range.
  const size_t a = text.find('-');
  const size_t b = a == std::string_view::npos ? a : text.find('-', a + 1);
  if (b == std::string_view::npos) return false;
  return ParseField(text.substr(0, a), 0, 9999, year) &&
         ParseField(text.substr(a + 1, b - a - 1), 0, 99, month) &&
         ParseField(text.substr(b + 1), 0, 99, day) && IsValidDate(year, month, day);
}

// Single digits pass, so "7:5" is 07:05. "19:55:00" fails because "55:00" is not a whole number.
bool ParseTime(std::string_view text, int& hour, int& minute) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return ParseField(text.substr(0, colon), 0, 23, hour) &&
         ParseField(text.substr(colon + 1), 0, 59, minute);
}

// Pads with zeros, so 2024, 5, 1 gives "2024-05-01", which ParseDate reads back.
std::string Date(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The lines of the text by key; false for a line without "=" or a key given twice.
bool SplitLines(const std::string& text, std::map<std::string, std::string>& values) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Files with CR LF line ends are read as well; without this the CR would stay in the value and
    // fail the number or control character check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first "=" separates, so "Parameters=a=b" gives the value "a=b". Nothing is trimmed,
    // and a line with an empty key spoils the whole file.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    // emplace does not overwrite, so a repeated key shows up as a failed insert.
    if (!values.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)))
             .second)
      return false;
  }
  return true;
}

}  // namespace

// Used on both ways, before a job is written and after it is read. Refusing control characters
// keeps a line break in one value from starting another "Key=value" line.
bool IsValidTaskJob(const TaskJob& job) {
  for (const std::string* text : {&job.application, &job.parameters, &job.workingFolder,
                                  &job.comment, &job.creator, &job.account, &job.root})
    if (HasControlCharacter(*text)) return false;
  // Paths are absolute: a unit reads a leading "-", "@", "+" or "!" as an instruction.
  const bool absolute = !job.application.empty() && job.application.front() == '/' &&
                        (job.workingFolder.empty() || job.workingFolder.front() == '/');
  return absolute && IsValidTaskTrigger(job.trigger);
}

// Checks nothing itself: the job must have passed IsValidTaskJob, or the text may not read back as
// the same job.
std::string FormatTaskFile(const TaskJob& job) {
  const TaskTrigger& t = job.trigger;
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", t.startHour, t.startMinute);
  std::string text = "# A planned job of Telvana; the units of the user manager are made from it.\n";
  text += "Application=" + job.application + "\n";
  text += "Parameters=" + job.parameters + "\n";
  text += "WorkingFolder=" + job.workingFolder + "\n";
  text += "Comment=" + job.comment + "\n";
  text += "Creator=" + job.creator + "\n";
  text += "Flags=" + std::to_string(job.flags) + "\n";
  text += "Account=" + job.account + "\n";
  text += std::string("Wake=") + (job.wake ? "1" : "0") + "\n";
  text += "Root=" + job.root + "\n";
  text += "Trigger=" + std::to_string(t.type) + "\n";
  text += "Begin=" + Date(t.beginYear, t.beginMonth, t.beginDay) + "\n";
  // No end date is written as an empty value, which ParseDate turns back into three zeros.
  text += "End=" + (t.endYear ? Date(t.endYear, t.endMonth, t.endDay) : std::string()) + "\n";
  text += std::string("Start=") + time + "\n";
  text += "Duration=" + std::to_string(t.durationMinutes) + "\n";
  text += "Weekdays=" + std::to_string(t.weekdays) + "\n";
  // A time of 0 means "not known" and its line is left out; reading then keeps the default of the
  // field.
  if (job.saved > 0) text += "Saved=" + std::to_string(job.saved) + "\n";
  if (job.handedOver > 0) text += "HandedOver=" + std::to_string(job.handedOver) + "\n";
  return text;
}

// `job` is assigned only at the very end, so on EINVAL the caller's job is unchanged.
int ParseTaskFile(const std::string& text, TaskJob& job) {
  if (text.size() > kMaxTaskFileSize) return EINVAL;
  std::map<std::string, std::string> v;
  if (!SplitLines(text, v)) return EINVAL;
  // These keys must be present, though "Parameters=" with nothing after it will do. An empty
  // Trigger, Begin or Start gets past this loop but fails when parsed below.
  for (const char* key : {"Application", "Parameters", "Trigger", "Begin", "Start"})
    if (!v.count(key)) return EINVAL;
  TaskJob out;
  // Looking up a missing key in the map yields an empty string, so absent optional keys and empty
  // ones are treated alike from here on.
  out.application = v["Application"];
  out.parameters = v["Parameters"];
  out.workingFolder = v["WorkingFolder"];
  out.comment = v["Comment"];
  out.creator = v["Creator"];
  out.account = v["Account"];
  out.root = v["Root"];
  TaskTrigger& t = out.trigger;
  int wake = 0;
  // Optional numbers that are empty keep the defaults of TaskJob, while one that is present but
  // malformed refuses the whole file. The first failure stops the chain.
  const bool ok = (v["Flags"].empty() || ParseField(v["Flags"], 0, 0xFFFFFFFFll, out.flags)) &&
                  (v["Wake"].empty() || ParseField(v["Wake"], 0, 1, wake)) &&
                  ParseField(v["Trigger"], kTaskOnce, kTaskWeekly, t.type) &&
                  ParseDate(v["Begin"], t.beginYear, t.beginMonth, t.beginDay, false) &&
                  ParseDate(v["End"], t.endYear, t.endMonth, t.endDay, true) &&
                  ParseTime(v["Start"], t.startHour, t.startMinute) &&
                  (v["Duration"].empty() ||
                   ParseField(v["Duration"], 0, kMaxDuration, t.durationMinutes)) &&
                  (v["Weekdays"].empty() || ParseField(v["Weekdays"], 0, kTaskAllDays, t.weekdays)) &&
                  (v["Saved"].empty() || ParseField(v["Saved"], 0, kMaxTime, out.saved)) &&
                  (v["HandedOver"].empty() ||
                   ParseField(v["HandedOver"], 0, kMaxTime, out.handedOver));
  out.wake = wake != 0;
  // The fields passed one by one; this checks what they must satisfy together, such as a weekly
  // trigger with Weekdays=0 or an application path that is not absolute.
  if (!ok || !IsValidTaskJob(out)) return EINVAL;
  job = std::move(out);
  return 0;
}

}  // namespace platform
