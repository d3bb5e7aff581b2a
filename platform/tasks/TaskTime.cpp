// When a trigger runs next, in local time (as the timers run).
#include "platform/tasks/Tasks_p.h"

namespace platform {
namespace {

// The local time of the trigger's time of day on the day `offset` days after the date.
std::time_t RunOn(const TaskTrigger& t, int year, int month, int day, int offset, int& weekday) {
  std::tm at{};
  at.tm_year = year - 1900;
  at.tm_mon = month - 1;
  at.tm_mday = day + offset;
  at.tm_hour = t.startHour;
  at.tm_min = t.startMinute;
  at.tm_isdst = -1;
  const std::time_t time = std::mktime(&at);
  weekday = at.tm_wday;
  return time;
}

}  // namespace

bool NextTaskRun(const TaskTrigger& trigger, std::time_t now, std::time_t& run) {
  if (!IsValidTaskTrigger(trigger)) return false;
  int weekday = 0;
  if (trigger.type == kTaskOnce) {
    const std::time_t once =
        RunOn(trigger, trigger.beginYear, trigger.beginMonth, trigger.beginDay, 0, weekday);
    if (once == -1 || once < now) return false;
    run = once;
    return true;
  }
  // From the later of the begin date and today; a week holds every weekday once.
  std::tm today{};
  localtime_r(&now, &today);
  int year = trigger.beginYear, month = trigger.beginMonth, day = trigger.beginDay;
  const long begin = year * 10000L + month * 100L + day;
  const long current = (today.tm_year + 1900) * 10000L + (today.tm_mon + 1) * 100L + today.tm_mday;
  if (current > begin) {
    year = today.tm_year + 1900;
    month = today.tm_mon + 1;
    day = today.tm_mday;
  }
  const int days = trigger.type == kTaskDaily ? kTaskAllDays : trigger.weekdays;
  for (int offset = 0; offset <= 7; ++offset) {
    const std::time_t candidate = RunOn(trigger, year, month, day, offset, weekday);
    if (candidate != -1 && candidate >= now && (days & (1 << weekday))) {
      run = candidate;
      return true;
    }
  }
  return false;
}

bool LastTaskRun(const TaskTrigger& trigger, std::time_t now, std::time_t& run) {
  // A recurring job runs at least once a week; a one-time job at any time before.
  std::time_t from = trigger.type == kTaskOnce ? 0 : now - 8 * 24 * 3600;
  std::time_t next = 0;
  bool found = false;
  while (NextTaskRun(trigger, from, next) && next <= now) {
    run = next;
    found = true;
    from = next + 1;
  }
  return found;
}

bool TaskRunMissed(const TaskJob& job, std::time_t now, std::time_t& run) {
  // The launcher hands a job over within seconds of its start.
  constexpr std::time_t kHandOverSeconds = 120;
  std::time_t last = 0;
  if (job.wake || !LastTaskRun(job.trigger, now - kHandOverSeconds, last)) return false;
  if (last < job.saved || job.handedOver >= last) return false;
  run = last;
  return true;
}

}  // namespace platform
