// The overlap check: which planned jobs get in each other's way.
#include "tests/scheduler/SchedulerTestSupport.h"

namespace scheduler_test {
namespace {

using testing_support::TraceCapture;

// One planned job of the table, its fields in the order Make hands them to NewJob. For a weekly
// job the weekday mask decides the days, not the date in start: 6 May 2031 is a Tuesday, yet a
// weekly job with that start and TASK_MONDAY meets another Monday job.
struct Job {
  std::time_t start;
  // Minutes counted from the beginning of the lead, so the lead is part of the duration.
  int duration;
  // Minutes the run begins before start. With start 21:05, duration 70 and lead 10 the run covers
  // 20:55 to 22:05 and meets a job that ends at 21:00; with duration 65 and lead 5 it begins at
  // 21:00 and does not.
  int lead = 0;
  int trigger = TASK_ONCE;
  WORD weekdays = 0;
};

// The stored job goes into the list; the added one is only checked against it and never joins the
// list.
struct OverlapCase {
  const char* what;
  Job stored;
  Job added;
  // The end minute is free again: 20:00 plus 60 minutes does not meet a start at 21:00, but does
  // meet one at 20:59. Two jobs without duration in the same minute still conflict, so comparing
  // starts with ends alone would not do.
  bool conflict;
};

// 2031-05-07 is a Wednesday, 2031-05-12 a Monday.
const OverlapCase kCases[] = {
    {"one after the other", {LocalTime(2031, 5, 7, 20, 0), 60}, {LocalTime(2031, 5, 7, 21, 0), 60}, false},
    {"the second starts a minute early", {LocalTime(2031, 5, 7, 20, 0), 60},
     {LocalTime(2031, 5, 7, 20, 59), 31}, true},
    {"same minute, no duration", {LocalTime(2031, 5, 7, 20, 0), 0}, {LocalTime(2031, 5, 7, 20, 0), 0}, true},
    {"the lead reaches into the first", {LocalTime(2031, 5, 7, 20, 0), 60},
     {LocalTime(2031, 5, 7, 21, 5), 70, 10}, true},
    {"the lead stops short of it", {LocalTime(2031, 5, 7, 20, 0), 60}, {LocalTime(2031, 5, 7, 21, 5), 65, 5},
     false},
    {"daily at 00:10 after a one-time job into midnight", {LocalTime(2031, 5, 7, 23, 30), 60},
     {LocalTime(2031, 5, 8, 0, 10), 30, 0, TASK_DAILY}, false},
    {"daily at the one-time job's time", {LocalTime(2031, 5, 9, 20, 30), 30},
     {LocalTime(2031, 5, 7, 20, 0), 60, 0, TASK_DAILY}, true},
    {"two daily jobs", {LocalTime(2031, 5, 7, 20, 0), 60, 0, TASK_DAILY},
     {LocalTime(2031, 5, 20, 20, 45), 10, 0, TASK_DAILY}, true},
    {"weekly on Wednesdays over a Wednesday job", {LocalTime(2031, 5, 7, 20, 0), 60},
     {LocalTime(2031, 5, 7, 20, 30), 60, 0, TASK_WEEKLY, TASK_WEDNESDAY}, true},
    {"weekly on Thursdays", {LocalTime(2031, 5, 7, 20, 0), 60},
     {LocalTime(2031, 5, 8, 20, 30), 60, 0, TASK_WEEKLY, TASK_THURSDAY}, false},
    {"a one-time job on a day of a weekly one", {LocalTime(2031, 5, 6, 20, 0), 60, 0, TASK_WEEKLY,
                                                  TASK_TUESDAY | TASK_FRIDAY},
     {LocalTime(2031, 5, 16, 20, 10), 10}, true},
    {"weekly jobs sharing Monday, planned on other days",
     {LocalTime(2031, 5, 6, 20, 0), 60, 0, TASK_WEEKLY, TASK_MONDAY},
     {LocalTime(2031, 5, 8, 20, 30), 60, 0, TASK_WEEKLY, TASK_MONDAY | TASK_THURSDAY}, true},
    {"weekly jobs on different days", {LocalTime(2031, 5, 6, 20, 0), 60, 0, TASK_WEEKLY, TASK_MONDAY},
     {LocalTime(2031, 5, 6, 20, 0), 60, 0, TASK_WEEKLY, TASK_TUESDAY}, false},
    {"daily against weekly", {LocalTime(2031, 5, 6, 6, 0), 30, 0, TASK_DAILY},
     {LocalTime(2031, 5, 9, 6, 15), 30, 0, TASK_WEEKLY, TASK_SATURDAY}, true},
    {"daily against weekly at another hour", {LocalTime(2031, 5, 6, 6, 0), 30, 0, TASK_DAILY},
     {LocalTime(2031, 5, 9, 7, 0), 30, 0, TASK_WEEKLY, TASK_SATURDAY}, false},
    // Monday 00:02 with lead 5 runs from Sunday 23:57.
    {"a lead over midnight meets the evening before",
     {LocalTime(2031, 5, 11, 23, 0), 58, 0, TASK_WEEKLY, TASK_SUNDAY},
     {LocalTime(2031, 5, 12, 0, 2), 65, 5, TASK_WEEKLY, TASK_MONDAY}, true},
    {"a lead over midnight on another weekday",
     {LocalTime(2031, 5, 11, 23, 0), 58, 0, TASK_WEEKLY, TASK_MONDAY},
     {LocalTime(2031, 5, 12, 0, 2), 65, 5, TASK_WEEKLY, TASK_MONDAY}, false},
};

class TaskOverlapTest : public SchedulerTest {
 protected:
  static std::unique_ptr<CTaskItem> Make(const Job& j) {
    return NewJob(j.start, j.duration, j.lead, 0, j.trigger, j.weekdays);
  }
  // Gives the item the name and state of a job read from the store without touching the store. The
  // name needs its ".job" ending, as LoadJobs reports names that way.
  static std::unique_ptr<CTaskItem> Stored(const Job& j, const char* name) {
    auto item = Make(j);
    item->m_strJobName = name;
    item->m_byState = TASK_STATE_STORED;
    return item;
  }
};

TEST_F(TaskOverlapTest, TheTableOfJobs) {
  for (const OverlapCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new list for each row keeps the job of one row from meeting the job of the next.
    CTaskScheduler list;
    CTaskItem* stored = list.AddItem(Stored(c.stored, "BDA_1.job"));
    // Null at the start of each row, because a row without conflict expects the pointer to be null
    // after the check.
    CTaskItem* conflict = nullptr;
    const auto added = Make(c.added);
    EXPECT_EQ(list.CheckTask(added.get(), &conflict), c.conflict ? 1 : 0);
    EXPECT_EQ(conflict, c.conflict ? stored : nullptr);
  }
}

// The four stored jobs share the hour from 20:00 to 21:00, so their times alone would make each a
// conflict. One differs in its prefix, one in its device code and one is marked for deletion,
// which leaves BDA_5.job as the only job that can be reported.
TEST_F(TaskOverlapTest, OnlyJobsOfTheSameKindOnTheSameReceiverMeet) {
  const Job evening{LocalTime(2031, 5, 7, 20, 0), 60};
  CTaskScheduler list;
  auto update = Stored(evening, "Zorb - BDA EPG UPDATER_2.job");
  update->m_strPrefix = kTaskPrefixEpgUpdate;
  list.AddItem(std::move(update));
  auto otherReceiver = Stored(evening, "BDA_3.job");
  otherReceiver->m_strDeviceCode = "010101";
  list.AddItem(std::move(otherReceiver));
  auto deleted = Stored(evening, "BDA_4.job");
  deleted->m_byState = TASK_STATE_DELETE;
  list.AddItem(std::move(deleted));
  CTaskItem* self = list.AddItem(Stored(evening, "BDA_5.job"));

  CTaskItem* conflict = nullptr;
  // The job being changed is not in its own way.
  auto changed = Make(evening);
  // The check knows a job as itself by its name, so the list entry called BDA_5.job is passed over
  // and nothing else is left to meet.
  changed->m_strJobName = "BDA_5.job";
  EXPECT_EQ(list.CheckTask(changed.get(), &conflict), 0);
  // A new job is.
  const auto added = Make(evening);
  EXPECT_EQ(list.CheckTask(added.get(), &conflict), 1);
  EXPECT_EQ(conflict, self);
  // Without a job the result is -1, apart from 0 for no conflict and 1 for a conflict. A caller
  // that only tests for nonzero would take it for a conflict.
  EXPECT_EQ(list.CheckTask(nullptr, &conflict), -1);
}

// Neither job has a name before its commit. Two empty names must not count as the same job, or
// 20:30 would go unnoticed inside 20:00 to 21:00.
TEST_F(TaskOverlapTest, JobsAddedInOneRunMeetEachOther) {
  CTaskScheduler list;
  CTaskItem* first = list.AddItem(NewJob(LocalTime(2031, 5, 7, 20, 0), 60));
  ASSERT_TRUE(first->m_strJobName.empty());
  const auto second = NewJob(LocalTime(2031, 5, 7, 20, 30), 60);
  CTaskItem* conflict = nullptr;
  EXPECT_EQ(list.CheckTask(second.get(), &conflict), 1);
  EXPECT_EQ(conflict, first);
}

// All three jobs start at 20:00, so the result 0 comes from the trigger types and not from the
// times. The daily stored job has its own trace text.
TEST_F(TaskOverlapTest, AnUnknownTriggerIsTracedAndMeetsNothing) {
  CTaskScheduler list;
  auto odd = Stored({LocalTime(2031, 5, 7, 20, 0), 60}, "BDA_1.job");
  odd->m_nTriggerType = 5;
  list.AddItem(std::move(odd));
  list.AddItem(Stored({LocalTime(2031, 5, 7, 20, 0), 60, 0, TASK_DAILY}, "BDA_2.job"));
  auto added = NewJob(LocalTime(2031, 5, 7, 20, 0), 60);
  added->m_nTriggerType = 3;
  // Must exist before CheckTask runs, since the traces are written during that call.
  TraceCapture trace(1);
  CTaskItem* conflict = nullptr;
  EXPECT_EQ(list.CheckTask(added.get(), &conflict), 0);
  EXPECT_TRUE(trace.Contains("CTaskScheduler::CheckTask() Unknow TriggerType!!!"));
  EXPECT_TRUE(trace.Contains(
      "CTaskScheduler::CheckTask() TASK_TIME_TRIGGER_DAILY / Unknow TriggerType!!!"));
}

}  // namespace
}  // namespace scheduler_test
