// The planned jobs as a list: loaded from the job store (platform/tasks), changed by the job
// dialog and the job list, checked for overlaps, and written back in one commit that also
// rebuilds the wake-up jobs.
//
// Every load and commit opens the store for itself; nothing is kept between calls. A list is
// used by one thread at a time (the dialogs' GUI thread, or the main window's worker when it
// looks for a job about to start); each user makes its own.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "scheduler/TaskItem.h"

namespace platform {
class TaskStore;
struct TaskJob;
}

class CTaskScheduler {
 public:
  CTaskScheduler() = default;
  virtual ~CTaskScheduler();
  CTaskScheduler(const CTaskScheduler&) = delete;
  CTaskScheduler& operator=(const CTaskScheduler&) = delete;

  // Empties the list and reads every recording, guide-update and wake-up job of the store
  // into it, in the store's order. A job whose last run was missed is marked so; a recording
  // or guide-update job that cannot be read, or a one-time job that was missed, goes to the
  // unrunnable jobs instead (traced), and so do the runs that recorded nothing (FailedRuns.h).
  // FALSE when the store cannot be listed.
  BOOL LoadJobs();
  // The overlap check of a new or changed job against the list (TaskOverlap.cpp): -1 for a
  // null item; 1 with the first conflicting job in `conflict`; 0 when there is none.
  int CheckTask(const CTaskItem* item, CTaskItem** conflict) const;
  // Writes the list back: adds the new jobs (state 1) under fresh numbers, then deletes the
  // jobs (and unrunnable jobs) of state 4, then replaces every wake-up job. Each step that succeeds is marked on
  // its item (an added item becomes state 0 with its name; a deleted one state 8), so after a
  // failure a second commit does only the rest. 0 when everything was written, -1 otherwise.
  int CommitJobs();
  // TRUE when the question could be asked; `running` tells whether the store's scheduler
  // service (a systemd user manager) arms the jobs. Without it jobs are stored only.
  static BOOL IsTaskShedulerRunning(BOOL& running);

  // Deletes every item.
  void RemoveAll();
  // Appends the item; the list owns it. Returns it.
  CTaskItem* AddItem(std::unique_ptr<CTaskItem> item);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  CTaskItem* GetAt(int index) const;
  // Stored jobs that will not run: kept apart so that no overlap check, wake-up or keep-open
  // test counts them; the job list shows them, and deleting one removes its file.
  int GetUnrunnableCount() const { return static_cast<int>(m_unrunnable.size()); }
  CTaskItem* GetUnrunnableAt(int index) const;

  // The steps of the load and the commit on an open store; 0 or an errno value
  // (CreateUpdateOstrelTasks: 0 or -1).
  int EnumerateJobs(platform::TaskStore& store);
  int GetHighestJobNumber(platform::TaskStore& store, int& number) const;
  int CreateUpdateOstrelTasks(platform::TaskStore& store);

  // The overlap tests of two jobs (TaskOverlap.cpp): 0 when they overlap, 1 when not. The
  // items are compared as given; CheckTask hands them over with their lead taken off, so the
  // windows are those the jobs really run in.
  int CheckStartTime(const CTaskItem& a, const CTaskItem& b) const;
  int CheckStartTimeTriggerTypeOnceOnce(const CTaskItem& a, const CTaskItem& b) const;
  int CheckStartTimeTriggerTypeOnceDaily(const CTaskItem& once, const CTaskItem& daily) const;
  int CheckStartTimeTriggerTypeOnceWeekly(const CTaskItem& once, const CTaskItem& weekly) const;
  int CheckStartTimeTriggerTypeDailyOnce(const CTaskItem& daily, const CTaskItem& once) const;
  int CheckStartTimeTriggerTypeDailyDaily(const CTaskItem& a, const CTaskItem& b) const;
  int CheckStartTimeTriggerTypeDailyWeekly(const CTaskItem& daily, const CTaskItem& weekly) const;
  int CheckStartTimeTriggerTypeWeeklyWeekly(const CTaskItem& a, const CTaskItem& b) const;

 private:
  int CheckOnSharedDays(const CTaskItem& a, WORD daysOfA, const CTaskItem& b) const;
  int CompareByTriggers(const CTaskItem& job, const CTaskItem& item) const;

  // Deletes the items of state 4 from the store; 0 or -1.
  int RemoveDeleted(platform::TaskStore& store,
                    const std::vector<std::unique_ptr<CTaskItem>>& items);
  // Fills the item from a readable job; false when the job holds no job parameters.
  static bool FillFromJob(CTaskItem& item, const platform::TaskJob& job, std::time_t run);

  std::vector<std::unique_ptr<CTaskItem>> m_items;
  std::vector<std::unique_ptr<CTaskItem>> m_unrunnable;
};

// Stores one job under the name: the command line's quoted program is the application, the
// rest (one blank skipped) its parameters; the trigger starts at the item's time less its
// lead. The item itself is not changed. 0, or the store's errno value (EINVAL for a null
// item or one whose time cannot be made).
int AddJob(platform::TaskStore& store, const std::string& name, const CTaskItem* item);
