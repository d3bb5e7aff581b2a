// The job list on the store: jobs that come back as they were planned, job numbers, wake-up
// jobs, and commits that fail half-way and are tried again.
#include <algorithm>
#include <fstream>

#include "foundation/PathHelpers.h"
#include "tests/scheduler/SchedulerTestSupport.h"

namespace scheduler_test {
namespace {

using testing_support::TraceCapture;

// Tests of the way from a new item through CommitJobs into the store and back through LoadJobs. A
// name has two forms here: CommitJobs leaves "BDA_1" in the item, while a loaded item is called
// "BDA_1.job", so Find needs the ending and StoredJob does not.
class TaskSchedulerTest : public SchedulerTest {
 protected:
  // Commits one new job and returns its stored name.
  std::string Plan(std::unique_ptr<CTaskItem> item) {
    // The list is not loaded first, yet a second Plan gets BDA_2: the number comes from what the
    // store holds, not only from this list.
    CTaskScheduler list;
    CTaskItem* added = list.AddItem(std::move(item));
    // An ASSERT cannot be used in a function that returns a value, so a failed commit is reported
    // and the name is returned all the same.
    EXPECT_EQ(list.CommitJobs(), 0);
    return added->m_strJobName;
  }
  // The list owns the item, so the pointer is good only as long as the list keeps it. Null means
  // that no item has exactly this name.
  static const CTaskItem* Find(const CTaskScheduler& list, const std::string& name) {
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetAt(i)->m_strJobName == name) return list.GetAt(i);
    return nullptr;
  }
};

TEST_F(TaskSchedulerTest, AJobComesBackWithItsNominalStart) {
  const std::string name = Plan(NewJob(LocalTime(2031, 5, 6, 20, 0), 75, 5, 10));
  EXPECT_EQ(name, "BDA_1");
  // The trigger starts the lead earlier; a one-time job ends on its begin date.
  const platform::TaskJob job = StoredJob(name);
  // 20:00 less the lead of 5 minutes.
  EXPECT_EQ(TriggerStart(job), LocalTime(2031, 5, 6, 19, 55));
  EXPECT_EQ(job.trigger.endDay, job.trigger.beginDay);
  EXPECT_EQ(job.application, "/opt/tv/kestrune");
  // A search that may only match at position 0, which makes this a test of the beginning; the key
  // and what follows are left open.
  EXPECT_EQ(job.parameters.rfind("\"/opt/tv/telvana\"; 010100;P: _BDA;D: 75;Key: ", 0), 0u);
  EXPECT_EQ(job.comment, "DVB-TV");
  EXPECT_EQ(job.flags, 0x3002u);

  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  // Looked up by name because the list also holds the wake-up job that the commit made.
  const CTaskItem* read = Find(list, "BDA_1.job");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetStartTime(), LocalTime(2031, 5, 6, 20, 0));
  // The next run is the moment the trigger fires, with the lead already taken off, while
  // GetStartTime gives the nominal 20:00.
  EXPECT_EQ(read->m_tNextRun, LocalTime(2031, 5, 6, 19, 55));
  EXPECT_EQ(read->m_dwDuration, 75u);
  EXPECT_EQ(read->m_dwStartOffset, 5u);
  EXPECT_EQ(read->m_nEndOffset, 10);
  EXPECT_EQ(read->m_strServiceKey, kKeyA);
  EXPECT_EQ(read->m_strFile, "/rec/news.mpg");
  EXPECT_EQ(read->m_strPrefix, kTaskPrefixRecord);
  EXPECT_EQ(read->m_strDeviceCode, "010100");
  EXPECT_EQ(read->m_byState, TASK_STATE_STORED);
}

// When the lead crosses midnight, the weekday mask has to move with the start. Monday and Thursday
// are stored as Sunday and Wednesday, and loading moves them forward again; if either side left
// the mask alone, the job would drift by a day.
TEST_F(TaskSchedulerTest, AWeeklyLeadOverMidnightKeepsTheJobsDays) {
  // Monday 00:02 with lead 5 fires on Sunday 23:57 (planned from this morning's Monday on).
  Plan(NewJob(LocalTime(2031, 5, 5, 0, 2), 65, 5, 0, TASK_WEEKLY, TASK_MONDAY | TASK_THURSDAY));
  const platform::TaskJob job = StoredJob("BDA_1");
  EXPECT_EQ(TriggerStart(job), LocalTime(2031, 5, 4, 23, 57));
  EXPECT_EQ(job.trigger.weekdays, TASK_SUNDAY | TASK_WEDNESDAY);

  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  const CTaskItem* read = Find(list, "BDA_1.job");
  ASSERT_NE(read, nullptr);
  // The next run is Wednesday 23:57, the Thursday recording.
  EXPECT_EQ(read->m_tNextRun, LocalTime(2031, 5, 7, 23, 57));
  // The start follows the next run, 7 May 23:57 plus 5 minutes, and no longer the 5 May it was
  // planned with.
  EXPECT_EQ(read->GetStartTime(), LocalTime(2031, 5, 8, 0, 2));
  EXPECT_EQ(read->m_wWeekdays, TASK_MONDAY | TASK_THURSDAY);
}

// Recordings and updates share one counter. The store holds numbers 3 and 5, so the next two jobs
// get 6 and 7 in the order they were added, whatever their kind.
TEST_F(TaskSchedulerTest, JobNumbersContinueAfterTheHighestOfBothKinds) {
  platform::TaskStore store;
  ASSERT_EQ(AddJob(store, "BDA_3", NewJob(LocalTime(2031, 5, 6, 20, 0), 60).get()), 0);
  auto update = NewJob(LocalTime(2031, 5, 7, 3, 0), 60, 0, 0, TASK_ONCE, 0, kTaskEpgUpdateKey);
  update->m_strPrefix = kTaskPrefixEpgUpdate;
  ASSERT_EQ(AddJob(store, "Zorb - BDA EPG UPDATER_5", update.get()), 0);
  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  CTaskItem* a = list.AddItem(NewJob(LocalTime(2031, 5, 8, 20, 0), 60));
  auto second = NewJob(LocalTime(2031, 5, 9, 3, 0), 60, 0, 0, TASK_ONCE, 0, kTaskEpgUpdateKey);
  second->m_strPrefix = kTaskPrefixEpgUpdate;
  CTaskItem* b = list.AddItem(std::move(second));
  ASSERT_EQ(list.CommitJobs(), 0);
  EXPECT_EQ(a->m_strJobName, "BDA_6");
  EXPECT_EQ(b->m_strJobName, "Zorb - BDA EPG UPDATER_7");
}

TEST_F(TaskSchedulerTest, EveryJobGetsAWakeUpBeforeItsLead) {
  // Minutes between the wake-up and the run it serves. It has to be set before the first commit,
  // as each commit makes wake-ups with it.
  glbSettings->OstrelOffset = 3;
  Plan(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));      // BDA_1, no lead
  Plan(NewJob(LocalTime(2031, 5, 7, 20, 0), 65, 5));   // BDA_2, lead 5
  // A commit that only reads back: the wake-ups are made again from the read-back jobs.
  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  CTaskItem* added = list.AddItem(NewJob(LocalTime(2031, 5, 8, 20, 0), 65, 5));
  ASSERT_EQ(list.CommitJobs(), 0);
  EXPECT_EQ(added->m_strJobName, "BDA_3");

  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "BDA_2", "BDA_3", "OSTREL_BDA_1",
                                                     "OSTREL_BDA_2", "OSTREL_BDA_3"}));
  // No lead here: 20:00 less 3 minutes.
  EXPECT_EQ(TriggerStart(StoredJob("OSTREL_BDA_1")), LocalTime(2031, 5, 6, 19, 57));
  // The wake-up comes before the lead, for read-back and new jobs alike.
  EXPECT_EQ(TriggerStart(StoredJob("OSTREL_BDA_2")), LocalTime(2031, 5, 7, 19, 52));
  // 20:00 less 5 for the lead and 3 for the wake-up. Taking the lead off a loaded job's trigger
  // time a second time would give 19:47 instead.
  EXPECT_EQ(TriggerStart(StoredJob("OSTREL_BDA_3")), LocalTime(2031, 5, 8, 19, 52));
  const platform::TaskJob wake = StoredJob("OSTREL_BDA_3");
  EXPECT_TRUE(wake.wake);
  std::string folder;
  GetExeFolder(folder);
  EXPECT_EQ(wake.application, folder + "Ostrel.exe");
  EXPECT_EQ(wake.parameters, "");
}

// Deleting is a mark in the item until CommitJobs carries it out. The wake-up of the deleted job
// goes with it, and the recording that stays is not written again: its file has the same text
// before and after.
TEST_F(TaskSchedulerTest, ACommitWithoutNewJobsDeletesAndRebuildsWakeUps) {
  Plan(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));
  Plan(NewJob(LocalTime(2031, 5, 7, 20, 0), 60));
  const std::string kept = ReadTaskFile("BDA_2");
  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  // Two recordings and the wake-up job of each.
  ASSERT_EQ(list.GetCount(), 4);
  // Find returns a const item, but the list itself is not const, so changing the item through the
  // cast is allowed.
  CTaskItem* first = const_cast<CTaskItem*>(Find(list, "BDA_1.job"));
  ASSERT_NE(first, nullptr);
  first->m_byState = TASK_STATE_DELETE;
  ASSERT_EQ(list.CommitJobs(), 0);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_2", "OSTREL_BDA_2"}));
  EXPECT_EQ(ReadTaskFile("BDA_2"), kept);
}

TEST_F(TaskSchedulerTest, JobsThatCannotBeReadAreLeftOut) {
  Plan(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));
  // A recording job without its "Key:" is no job; a wake-up job is one all the same.
  platform::TaskJob noKey = StoredJob("BDA_1");
  noKey.parameters = "\"/opt/tv/telvana\"; 010100;P: _BDA;D: 60";
  ASSERT_EQ(Store().Save("BDA_2", noKey), 0);
  // The same parameters without a key, stored under a wake-up name: here they do no harm.
  ASSERT_EQ(Store().Save("OSTREL_BDA_2", noKey), 0);
  // A corrupt file and a past one-time job.
  std::ofstream(Store().JobPath("BDA_3")) << "Trigger=banana\n";
  platform::TaskStore store;
  // This job began at 11:00 on the day the tests take as today and has no run left, so it is left
  // out although its file can be read.
  ASSERT_EQ(AddJob(store, "BDA_4", NewJob(LocalTime(2031, 5, 5, 11, 0), 30).get()), 0);
  TraceCapture trace(2);
  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetAt(i)->m_strJobName);
  EXPECT_EQ(names, (std::vector<std::string>{"BDA_1.job", "OSTREL_BDA_1.job", "OSTREL_BDA_2.job"}));
  EXPECT_TRUE(trace.Contains("BDA_3.job cannot be read"));
}

// A past recording is left out on loading, but a past wake-up is kept and marked for deletion, so
// that the next commit clears it from the store. The same commit makes the wake-up that BDA_1 did
// not have yet.
TEST_F(TaskSchedulerTest, AWakeUpWithoutAFutureRunIsDeletedByTheNextCommit) {
  platform::TaskStore store;
  ASSERT_EQ(AddJob(store, "BDA_1", NewJob(LocalTime(2031, 5, 6, 20, 0), 60).get()), 0);
  auto wake = NewJob(LocalTime(2031, 5, 5, 11, 0), 60);
  wake->m_strPrefix = kTaskPrefixWakeUp;
  ASSERT_EQ(AddJob(store, "OSTREL_BDA_0", wake.get()), 0);
  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  const CTaskItem* stale = Find(list, "OSTREL_BDA_0.job");
  ASSERT_NE(stale, nullptr);
  EXPECT_EQ(stale->m_byState, TASK_STATE_DELETE);
  ASSERT_EQ(list.CommitJobs(), 0);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "OSTREL_BDA_1"}));
}

// The state of each item makes a commit repeatable. The first job is stored and marked so, which
// keeps the second try from writing it twice; the other stays new and is tried again. Wake-ups
// come last, so the failed commit has made none.
TEST_F(TaskSchedulerTest, AFailedCommitIsTriedAgainWithoutDuplicates) {
  UseStore(true);
  CTaskScheduler list;
  CTaskItem* a = list.AddItem(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));
  CTaskItem* b = list.AddItem(NewJob(LocalTime(2031, 5, 7, 20, 0), 60));
  // The second job cannot be armed.
  m_failOn = "BDA_2.timer";
  EXPECT_EQ(list.CommitJobs(), -1);
  EXPECT_EQ(a->m_byState, TASK_STATE_STORED);
  EXPECT_EQ(a->m_strJobName, "BDA_1");
  EXPECT_EQ(b->m_byState, TASK_STATE_NEW);
  // The job that could not be armed has left no file behind, which is why BDA_2 is free for the
  // second try.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1"}));

  m_failOn.clear();
  EXPECT_EQ(list.CommitJobs(), 0);
  EXPECT_EQ(b->m_strJobName, "BDA_2");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "BDA_2", "OSTREL_BDA_1",
                                                     "OSTREL_BDA_2"}));
}

// A change adds the new job before it deletes the old one. Whichever step fails, at least one of
// the two is in the store; in the other order a failed write would lose the recording.
TEST_F(TaskSchedulerTest, AChangedJobNeverVanishes) {
  UseStore(true);
  Plan(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));
  CTaskScheduler list;
  ASSERT_TRUE(list.LoadJobs());
  CTaskItem* old = const_cast<CTaskItem*>(Find(list, "BDA_1.job"));
  ASSERT_NE(old, nullptr);
  // As the job list commits a change: a copy to add, the job itself to delete.
  auto copy = std::make_unique<CTaskItem>(*old);
  copy->SetStart(LocalTime(2031, 5, 6, 21, 0));
  // The copy took over the stored state of the original and would not be written without this.
  copy->m_byState = TASK_STATE_NEW;
  CTaskItem* added = list.AddItem(std::move(copy));
  old->m_byState = TASK_STATE_DELETE;

  m_failOn = "enable --now";
  EXPECT_EQ(list.CommitJobs(), -1);
  // Nothing was added, so the commit stopped before the deletion and the old wake-up is still
  // there.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "OSTREL_BDA_1"}));

  // The copy is in, the old job cannot be stopped: still no job lost.
  m_failOn = "disable --now " + Store().UnitName("BDA_1", ".timer");
  EXPECT_EQ(list.CommitJobs(), -1);
  EXPECT_EQ(added->m_strJobName, "BDA_2");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "BDA_2", "OSTREL_BDA_1"}));

  m_failOn.clear();
  // Only the deletion and the wake-ups are left to do, because the copy was stored by the commit
  // before.
  EXPECT_EQ(list.CommitJobs(), 0);
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_2", "OSTREL_BDA_2"}));
  EXPECT_EQ(TriggerStart(StoredJob("BDA_2")), LocalTime(2031, 5, 6, 21, 0));
}

// The return value tells that the question could be answered, the argument what the answer is.
// Starting with TRUE shows that the call really writes FALSE.
TEST_F(TaskSchedulerTest, TheServiceRunsWithAUserManager) {
  BOOL running = TRUE;
  EXPECT_TRUE(CTaskScheduler::IsTaskShedulerRunning(running));
  EXPECT_FALSE(running);
  UseStore(true);
  EXPECT_TRUE(CTaskScheduler::IsTaskShedulerRunning(running));
  EXPECT_TRUE(running);
}

TEST_F(TaskSchedulerTest, AnItemHandsItsStartAndLeadBackAndForth) {
  CTaskItem item;
  item.SetStart(LocalTime(2031, 5, 12, 0, 2));
  item.m_nTriggerType = TASK_WEEKLY;
  // Sunday is in the mask for the wrap at the end of the week: one day back it becomes Saturday,
  // and one day forward Sunday again.
  item.m_wWeekdays = TASK_MONDAY | TASK_SUNDAY;
  item.m_dwStartOffset = 5;
  item.SubtractLeadTime();
  EXPECT_EQ(item.GetStartTime(), LocalTime(2031, 5, 11, 23, 57));
  EXPECT_EQ(item.m_wWeekdays, TASK_SUNDAY | TASK_SATURDAY);
  item.AddLeadTime();
  EXPECT_EQ(item.GetStartTime(), LocalTime(2031, 5, 12, 0, 2));
  EXPECT_EQ(item.m_wWeekdays, TASK_MONDAY | TASK_SUNDAY);
  // A time that cannot be made marks the fields.
  item.m_wMonth = 13;
  item.MoveStart(3);
  // The largest WORD value, which no real hour can have.
  EXPECT_EQ(item.m_wHour, 65535);
  EXPECT_EQ(item.m_wYear, 0);
}

// The texts cover a list that ends after the duration, one without its last field, a negative
// duration and a lead of 61. One item goes through them all, and the complete text stands last
// because the checks after the loop read its values.
TEST_F(TaskSchedulerTest, ParametersThatDoNotParseLeaveTheItemAlone) {
  CTaskItem item;
  item.m_strFile = "kept";
  const std::string good =
      "\"/opt/tv/telvana\"; 010203;P: _BDA;D: 90;Key: " + std::string(kKeyA) +
      ";File: \"/rec/a.ts\";FM: 0;TO: 4;SO: 5;EO: 10";
  struct Case {
    std::string text;
    BOOL ok;
  };
  for (const Case& c : {Case{"\"/opt/tv/telvana\"; 010203;P: _BDA;D: 90", FALSE},
                        Case{good.substr(0, good.find(";EO:")), FALSE},
                        Case{"\"/opt/tv/telvana\"; 010203;P: _BDA;D: -5;Key: 1;File: \"x\";FM: "
                             "0;TO: 4;SO: 5;EO: 10",
                             FALSE},
                        Case{"\"/opt/tv/telvana\"; 010203;P: _BDA;D: 5;Key: 1;File: \"x\";FM: "
                             "0;TO: 4;SO: 61;EO: 10",
                             FALSE},
                        Case{good, TRUE}}) {
    SCOPED_TRACE(c.text);
    // Both sides are compared with FALSE first, since a BOOL may be true with a value other than
    // TRUE.
    EXPECT_EQ(item.SetFromParameters(c.text) != FALSE, c.ok != FALSE);
  }
  EXPECT_EQ(item.m_strFile, "/rec/a.ts");
  EXPECT_EQ(item.m_strDeviceCode, "010203");
  EXPECT_EQ(item.m_dwDuration, 90u);
  EXPECT_EQ(item.m_nFileOption, 0);
  EXPECT_EQ(item.m_nTimerOption, 4);
  EXPECT_EQ(item.m_dwStartOffset, 5u);
  EXPECT_EQ(item.m_nEndOffset, 10);
  EXPECT_EQ(item.m_strCmdLine, good);
}

}  // namespace
}  // namespace scheduler_test
