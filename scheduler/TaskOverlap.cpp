// The overlap check: would a job run at the same time as another job of its kind on the same
// receiver? Recurring jobs are compared on one date, where only their times of day count.
#include <strings.h>

#include "foundation/CmdLineParams.h"
#include "foundation/Trace.h"
#include "scheduler/TaskScheduler.h"

namespace {

// The job's window as it really runs: from its nominal start less the lead.
CTaskItem RealWindow(const CTaskItem& item) {
  CTaskItem window = item;
  window.SubtractLeadTime();
  return window;
}

// The job put on the date of the local time t: year, month and day of t, its own time of day.
CTaskItem OnDateOf(const CTaskItem& job, std::time_t t) {
  CTaskItem copy = job;
  std::tm local{};
  if (t != -1 && localtime_r(&t, &local)) {
    copy.m_wYear = static_cast<WORD>(local.tm_year + 1900);
    copy.m_wMonth = static_cast<WORD>(local.tm_mon + 1);
    copy.m_wDay = static_cast<WORD>(local.tm_mday);
  }
  return copy;
}

// Sunday 0 ... Saturday 6 of a local time; -1 when it cannot be computed.
int WeekdayOf(std::time_t t) {
  std::tm local{};
  if (t == -1 || !localtime_r(&t, &local)) return -1;
  return local.tm_wday;
}

// The first date on or after the job's start that falls on the weekday (Sunday 0).
std::time_t NextWeekday(const CTaskItem& job, int weekday) {
  const std::time_t start = job.GetStartTime();
  const int from = WeekdayOf(start);
  if (from < 0) return -1;
  std::tm local{};
  localtime_r(&start, &local);
  local.tm_mday += (weekday - from + 7) % 7;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void TraceCheck(const char* name) { TraceImportant("\n %s() \t", name); }

struct Device {
  int type;
  int index;
  bool operator==(const Device&) const = default;
};

Device FirstDevice(const std::string& code) {
  CCmdLineParams params(code.c_str());
  return {params.GetDeviceType(0), params.GetDeviceIndex(0)};
}

}  // namespace

int CTaskScheduler::CheckStartTime(const CTaskItem& a, const CTaskItem& b) const {
  const std::time_t startA = a.GetStartTime();
  const std::time_t startB = b.GetStartTime();
  const std::time_t endA = startA + static_cast<std::time_t>(a.m_dwDuration) * 60;
  const std::time_t endB = startB + static_cast<std::time_t>(b.m_dwDuration) * 60;
  if (startA == startB) return 0;
  if (startB > startA) return startB < endA ? 0 : 1;
  return startA < endB ? 0 : 1;
}

int CTaskScheduler::CheckStartTimeTriggerTypeOnceOnce(const CTaskItem& a,
                                                      const CTaskItem& b) const {
  TraceCheck("CheckStartTimeTriggerTypeOnceOnce");
  return CheckStartTime(a, b);
}

int CTaskScheduler::CheckStartTimeTriggerTypeOnceDaily(const CTaskItem& once,
                                                       const CTaskItem& daily) const {
  TraceCheck("CheckStartTimeTriggerTypeOnceDaily");
  return CheckStartTime(once, OnDateOf(daily, once.GetStartTime()));
}

int CTaskScheduler::CheckStartTimeTriggerTypeOnceWeekly(const CTaskItem& once,
                                                        const CTaskItem& weekly) const {
  TraceCheck("CheckStartTimeTriggerTypeOnceWeekly");
  const int weekday = WeekdayOf(once.GetStartTime());
  if (weekday < 0 || !(weekly.m_wWeekdays & (1 << weekday))) return 1;
  return CheckStartTime(once, OnDateOf(weekly, once.GetStartTime()));
}

int CTaskScheduler::CheckStartTimeTriggerTypeDailyOnce(const CTaskItem& daily,
                                                       const CTaskItem& once) const {
  TraceCheck("CheckStartTimeTriggerTypeDailyOnce");
  return CheckStartTimeTriggerTypeOnceDaily(once, daily);
}

int CTaskScheduler::CheckStartTimeTriggerTypeDailyDaily(const CTaskItem& a,
                                                        const CTaskItem& b) const {
  TraceCheck("CheckStartTimeTriggerTypeDailyDaily");
  return CheckStartTimeTriggerTypeOnceDaily(b, a);
}

int CTaskScheduler::CheckStartTimeTriggerTypeDailyWeekly(const CTaskItem& daily,
                                                         const CTaskItem& weekly) const {
  TraceCheck("CheckStartTimeTriggerTypeDailyWeekly");
  return CheckOnSharedDays(daily, TASK_ALL_DAYS, weekly);
}

int CTaskScheduler::CheckStartTimeTriggerTypeWeeklyWeekly(const CTaskItem& a,
                                                          const CTaskItem& b) const {
  return CheckOnSharedDays(a, a.m_wWeekdays, b);
}

// Both jobs on one date for each weekday they share (a's days given apart, so a daily job can
// stand in with all seven).
int CTaskScheduler::CheckOnSharedDays(const CTaskItem& a, WORD daysOfA,
                                     const CTaskItem& b) const {
  const WORD shared = daysOfA & b.m_wWeekdays & TASK_ALL_DAYS;
  for (int weekday = 0; weekday < 7; ++weekday) {
    if (!(shared & (1 << weekday))) continue;
    const std::time_t date = NextWeekday(b, weekday);
    if (date == -1) continue;
    if (CheckStartTime(OnDateOf(a, date), OnDateOf(b, date)) == 0) return 0;
  }
  return 1;
}

int CTaskScheduler::CompareByTriggers(const CTaskItem& job, const CTaskItem& item) const {
  static const char* const kNewTypeTraces[] = {
      "CTaskScheduler::CheckTask() TASK_TIME_TRIGGER_ONCE / Unknow TriggerType!!!",
      "CTaskScheduler::CheckTask() TASK_TIME_TRIGGER_DAILY / Unknow TriggerType!!!",
      "CTaskScheduler::CheckTask() TASK_TIME_TRIGGER_WEEKLY / Unknow TriggerType!!!"};
  const int j = job.m_nTriggerType;
  const int n = item.m_nTriggerType;
  if (j < TASK_ONCE || j > TASK_WEEKLY) {
    TraceErr("CTaskScheduler::CheckTask() Unknow TriggerType!!!");
    return 1;
  }
  if (n < TASK_ONCE || n > TASK_WEEKLY) {
    TraceErr("%s", kNewTypeTraces[j]);
    return 1;
  }
  switch (j * 3 + n) {
    case TASK_ONCE * 3 + TASK_ONCE: return CheckStartTimeTriggerTypeOnceOnce(job, item);
    case TASK_ONCE * 3 + TASK_DAILY: return CheckStartTimeTriggerTypeOnceDaily(job, item);
    case TASK_ONCE * 3 + TASK_WEEKLY: return CheckStartTimeTriggerTypeOnceWeekly(job, item);
    case TASK_DAILY * 3 + TASK_ONCE: return CheckStartTimeTriggerTypeDailyOnce(job, item);
    case TASK_DAILY * 3 + TASK_DAILY: return CheckStartTimeTriggerTypeDailyDaily(job, item);
    case TASK_DAILY * 3 + TASK_WEEKLY: return CheckStartTimeTriggerTypeDailyWeekly(job, item);
    case TASK_WEEKLY * 3 + TASK_ONCE: return CheckStartTimeTriggerTypeOnceWeekly(item, job);
    case TASK_WEEKLY * 3 + TASK_DAILY: return CheckStartTimeTriggerTypeDailyWeekly(item, job);
    default: return CheckStartTimeTriggerTypeWeeklyWeekly(job, item);
  }
}

int CTaskScheduler::CheckTask(const CTaskItem* item, CTaskItem** conflict) const {
  if (!item) return -1;
  const CTaskItem window = RealWindow(*item);
  const Device device = FirstDevice(item->m_strDeviceCode);
  for (const auto& job : m_items) {
    if (job->m_byState == TASK_STATE_DELETE || job->m_byState == TASK_STATE_GONE) continue;
    // The job being changed is in the list under its own name; new jobs have none yet.
    if (!item->m_strJobName.empty() && job->m_strJobName == item->m_strJobName) continue;
    if (strcasecmp(job->m_strPrefix.c_str(), item->m_strPrefix.c_str()) != 0) continue;
    if (!(FirstDevice(job->m_strDeviceCode) == device)) continue;
    if (CompareByTriggers(RealWindow(*job), window) == 0) {
      if (conflict) *conflict = job.get();
      return 1;
    }
  }
  return 0;
}
