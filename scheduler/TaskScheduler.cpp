/*
 * Moves jobs between the store and two lists in memory, those that will run and those that will
 * not. Loading sorts each stored job by its name's prefix, its readability and its next run;
 * committing acts on the state each item carries. The store holds the start with the lead already
 * taken off, while items hold the nominal start: AddJob subtracts the lead on the way out and
 * FillFromJob adds it back on the way in. Wake-up jobs are derived data, thrown away and rebuilt
 * from the other jobs at the end of a commit.
 */
#include "scheduler/TaskScheduler.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "platform/tasks/Tasks.h"
#include "scheduler/FailedRuns.h"
#include "settings/BDASettings.h"

namespace {

constexpr const char* kTaskComment = "DVB-TV";
constexpr const char* kWakeUpProgram = "Ostrel.exe";

size_t Length(const char* text) { return std::strlen(text); }

// The kind of a listed job by its name; null for a name of no kind.
const char* PrefixOfName(const std::string& name) {
  // A name must be longer than its prefix, so a bare prefix has no kind. The result is the
  // constant itself and not a copy, which lets callers compare it with == against
  // kTaskPrefixWakeUp.
  const size_t n = name.size();
  if (n > Length(kTaskPrefixRecord) && HasTaskPrefix(name, kTaskPrefixRecord))
    return kTaskPrefixRecord;
  if (n > Length(kTaskPrefixEpgUpdate) && HasTaskPrefix(name, kTaskPrefixEpgUpdate))
    return kTaskPrefixEpgUpdate;
  if (n > Length(kTaskPrefixWakeUp) && HasTaskPrefix(name, kTaskPrefixWakeUp))
    return kTaskPrefixWakeUp;
  return nullptr;
}

bool IsJobWithWakeUp(const CTaskItem& item) {
  return HasTaskPrefix(item.m_strPrefix, kTaskPrefixRecord) ||
         HasTaskPrefix(item.m_strPrefix, kTaskPrefixEpgUpdate);
}

bool IsPassedOver(const CTaskItem& item) {
  return item.m_byState == TASK_STATE_DELETE || item.m_byState == TASK_STATE_GONE;
}

// A job name without the ".job" the listing gives it.
std::string WithoutJobSuffix(const std::string& name) {
  if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".job") == 0)
    return name.substr(0, name.size() - 4);
  return name;
}

// The command line's program (up to and including the first double quote after its first
// character, quotes taken off) and the rest, one leading blank skipped.
void SplitCommandLine(const std::string& line, std::string& program, std::string& parameters) {
  // The line "/opt/my app/tv" -r 5, with its quotes, gives the program /opt/my app/tv and the
  // parameters -r 5. The index has already moved on when it is tested, so i > 1 keeps the opening
  // quote from ending the loop. Without a later quote the whole line becomes the program and the
  // parameters stay empty.
  size_t i = 0;
  program.clear();
  while (i < line.size()) {
    const char c = line[i++];
    program += c;
    if (c == '"' && i > 1) break;
  }
  parameters = line.substr(i);
  if (!parameters.empty() && parameters.front() == ' ') parameters.erase(0, 1);
  if (!program.empty() && program.front() == '"') program.erase(0, 1);
  if (!program.empty() && program.back() == '"') program.pop_back();
}

// `at` is the item with its lead taken off and supplies type, date, time and weekdays, so that
// these belong together. Only the duration is read from the item as it was given.
platform::TaskTrigger TriggerOf(const CTaskItem& at, const CTaskItem& item) {
  platform::TaskTrigger t;
  t.type = at.m_nTriggerType;
  t.beginYear = at.m_wYear;
  t.beginMonth = at.m_wMonth;
  t.beginDay = at.m_wDay;
  if (at.m_nTriggerType == TASK_ONCE) {
    t.endYear = t.beginYear;
    t.endMonth = t.beginMonth;
    t.endDay = t.beginDay;
  }
  t.startHour = at.m_wHour;
  t.startMinute = at.m_wMinute;
  // The duration is unsigned; capping it at INT_MAX keeps a huge value from turning negative in
  // the cast.
  t.durationMinutes = static_cast<int>(std::min<DWORD>(item.m_dwDuration, INT_MAX));
  t.weekdays = at.m_nTriggerType == TASK_WEEKLY ? at.m_wWeekdays : 0;
  return t;
}

}  // namespace

int AddJob(platform::TaskStore& store, const std::string& name, const CTaskItem* item) {
  if (!item) return EINVAL;
  // The lead is subtracted on a copy, because the caller's item must keep its nominal start.
  CTaskItem at = *item;
  at.SubtractLeadTime();
  if (at.GetStartTime() == -1) {
    TraceErr("TaskScheduler::AddJob: Failed to set trigger to desired values");
    return EINVAL;
  }
  platform::TaskJob job;
  SplitCommandLine(item->m_strCmdLine, job.application, job.parameters);
  job.comment = kTaskComment;
  job.creator = platform::TaskAccountName();
  job.account = item->m_strAccount.empty() ? job.creator : item->m_strAccount;
  job.flags = platform::kTaskSystemRequired | platform::kTaskRunOnlyIfLoggedOn;
  if (item->m_nTriggerType == TASK_ONCE) job.flags |= platform::kTaskDeleteWhenDone;
  job.trigger = TriggerOf(at, *item);
  // Only wake-up jobs ask the store to wake the machine; recordings and guide updates rely on the
  // wake-up job made for them.
  job.wake = HasTaskPrefix(item->m_strPrefix, kTaskPrefixWakeUp);
  if (int r = store.Save(name, job)) {
    TraceErr("TaskScheduler::AddJob() create New Item! %s: %s", name.c_str(), std::strerror(r));
    return r;
  }
  return 0;
}

CTaskScheduler::~CTaskScheduler() { RemoveAll(); }

// Both lists own their items, so pointers obtained from GetAt, GetUnrunnableAt or AddItem dangle
// after this. LoadJobs begins with it.
void CTaskScheduler::RemoveAll() {
  m_items.clear();
  m_unrunnable.clear();
}

// The returned pointer outlives later additions: when the vector grows it moves the owning
// pointers, not the items. The job list dialog keeps such pointers in its rows.
CTaskItem* CTaskScheduler::AddItem(std::unique_ptr<CTaskItem> item) {
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

CTaskItem* CTaskScheduler::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[size_t(index)].get() : nullptr;
}

CTaskItem* CTaskScheduler::GetUnrunnableAt(int index) const {
  return index >= 0 && index < GetUnrunnableCount() ? m_unrunnable[size_t(index)].get() : nullptr;
}

// The lead is not among the fields copied from the trigger, so AddLeadTime has to wait until the
// parameters are read. On false the item already has its time, account, type and duration, but no
// lead added.
bool CTaskScheduler::FillFromJob(CTaskItem& item, const platform::TaskJob& job, std::time_t run) {
  item.m_tNextRun = run;
  item.SetStart(run);
  item.m_strAccount = job.account;
  item.m_nTriggerType = job.trigger.type;
  item.m_dwDuration = static_cast<DWORD>(job.trigger.durationMinutes);
  if (job.trigger.type == TASK_WEEKLY) item.m_wWeekdays = static_cast<WORD>(job.trigger.weekdays);
  if (!item.SetFromParameters(job.parameters)) return false;
  item.AddLeadTime();
  return true;
}

BOOL CTaskScheduler::LoadJobs() {
  RemoveAll();
  platform::TaskStore store;
  // Failed runs are appended even when the store could not be listed, so the unrunnable list may
  // be filled although the result is FALSE.
  const BOOL listed = EnumerateJobs(store) == 0;
  // Runs that recorded nothing are shown beside the jobs, to be deleted there.
  for (auto& run : LoadFailedRuns()) m_unrunnable.push_back(std::move(run));
  return listed;
}

int CTaskScheduler::EnumerateJobs(platform::TaskStore& store) {
  std::vector<std::string> names;
  if (int r = store.List(names)) {
    TraceErr("EnumerateJobs: Failed to get enumerator");
    return r;
  }
  // One reading of the clock serves the whole pass, so all jobs are judged against the same
  // moment.
  const std::time_t now = TaskNow();
  for (const std::string& name : names) {
    if (name.size() <= 3) continue;
    const char* prefix = PrefixOfName(name);
    if (!prefix || name.size() - Length(prefix) <= 3) continue;
    const bool wakeUp = prefix == kTaskPrefixWakeUp;
    auto item = std::make_unique<CTaskItem>();
    item->m_strPrefix = prefix;
    item->m_strJobName = name;
    platform::TaskJob job;
    if (store.Load(name, job) != 0) {
      TraceErr("EnumerateJobs: job %s cannot be read; it will not run", name.c_str());
      // A planned recording that will not happen is worth showing; a wake-up is remade.
      if (!wakeUp) {
        item->m_byProblem = TASK_PROBLEM_UNREADABLE;
        m_unrunnable.push_back(std::move(item));
      }
      continue;
    }
    std::time_t missed = 0;
    // A missed run only marks the item here. A repeating job with a later run still reaches the
    // normal list, carrying the mark; a one-time job has no later run and is sorted out below.
    if (platform::TaskRunMissed(job, now, missed)) {
      TraceMsg("EnumerateJobs: job %s was not run at %lld", name.c_str(),
               static_cast<long long>(missed));
      item->m_byProblem = TASK_PROBLEM_MISSED;
      item->m_tMissedRun = missed;
    }
    std::time_t run = 0;
    if (!platform::NextTaskRun(job.trigger, now, run)) {
      // A wake-up job without a future run goes with the next commit.
      if (wakeUp) {
        item->m_byState = TASK_STATE_DELETE;
        AddItem(std::move(item));
      } else if (item->m_byProblem == TASK_PROBLEM_MISSED && FillFromJob(*item, job, missed)) {
        m_unrunnable.push_back(std::move(item));
      }
      continue;
    }
    // FillFromJob must stand first: a wake-up job is kept whatever it returns, but with the
    // operands swapped its time and account would never be filled in.
    if (FillFromJob(*item, job, run) || wakeUp) {
      AddItem(std::move(item));
    } else {
      TraceErr("EnumerateJobs: job %s holds no job parameters; it will not run", name.c_str());
      item->m_byProblem = TASK_PROBLEM_UNREADABLE;
      m_unrunnable.push_back(std::move(item));
    }
  }
  return 0;
}

int CTaskScheduler::GetHighestJobNumber(platform::TaskStore& store, int& number) const {
  number = 0;
  std::vector<std::string> names;
  if (int r = store.List(names)) return r;
  for (const std::string& name : names) {
    const char* prefix = PrefixOfName(name);
    if (name.size() <= 3 || !prefix || prefix == kTaskPrefixWakeUp) continue;
    // From a rest of "12.job" the last three characters are cut, and strtol reads 12 from "12."
    // and stops at the dot. Text without leading digits gives 0 and changes nothing. The cap
    // leaves room for CommitJobs to count upwards without overflow.
    const std::string rest = name.substr(Length(prefix));
    if (rest.size() < 4) continue;
    const long value = std::strtol(rest.substr(0, rest.size() - 3).c_str(), nullptr, 10);
    if (value > number) number = static_cast<int>(std::min<long>(value, INT_MAX - 1000));
  }
  return 0;
}

int CTaskScheduler::CommitJobs() {
  platform::TaskStore store;
  int counter = 0;
  // The numbers are taken from the store and not from this list, so jobs stored by others since
  // the load are counted too. With 12 as the highest, two new jobs become 13 and 14, whatever
  // their prefixes.
  if (GetHighestJobNumber(store, counter) != 0) return -1;
  // Additions first: a changed job (its copy added, itself deleted) never vanishes.
  for (const auto& item : m_items) {
    if (item->m_byState != TASK_STATE_NEW) continue;
    const std::string name = item->m_strPrefix + std::to_string(++counter);
    if (AddJob(store, name, item.get()) != 0) return -1;
    // Marked at once, so that a second commit after a later failure does not store this job again.
    item->m_strJobName = name;
    item->m_byState = TASK_STATE_STORED;
  }
  if (RemoveDeleted(store, m_items) != 0 || RemoveDeleted(store, m_unrunnable) != 0) return -1;
  return CreateUpdateOstrelTasks(store);
}

int CTaskScheduler::RemoveDeleted(platform::TaskStore& store,
                                  const std::vector<std::unique_ptr<CTaskItem>>& items) {
  for (const auto& item : items) {
    if (item->m_byState != TASK_STATE_DELETE) continue;
    if (!item->m_strRunNote.empty() && !ForgetFailedRun(*item)) {
      TraceErr("CTaskScheduler::CommitJobs() %s could not be deleted", item->m_strRunNote.c_str());
      return -1;
    }
    if (!item->m_strJobName.empty()) {
      const int r = store.Remove(item->m_strJobName);
      // A job that is already gone counts as deleted; a one-time job, for instance, is stored with
      // the flag to remove itself when done.
      if (r != 0 && r != ENOENT) {
        TraceErr("CTaskScheduler::CommitJobs() %s could not be deleted: %s",
                 item->m_strJobName.c_str(), std::strerror(r));
        return -1;
      }
    }
    // The item stays in its list, so indexes and pointers held by the dialogs remain valid; later
    // steps pass it over by this state.
    item->m_byState = TASK_STATE_GONE;
  }
  return 0;
}

int CTaskScheduler::CreateUpdateOstrelTasks(platform::TaskStore& store) {
  std::vector<CTaskItem*> jobs;
  std::vector<CTaskItem*> wakeUps;
  for (const auto& item : m_items) {
    if (IsJobWithWakeUp(*item)) {
      if (!IsPassedOver(*item)) jobs.push_back(item.get());
    } else if (HasTaskPrefix(item->m_strPrefix, kTaskPrefixWakeUp)) {
      if (item->m_byState != TASK_STATE_GONE) wakeUps.push_back(item.get());
    } else {
      TraceErr("CTaskScheduler::CreateUpdateOstrelTasks: Invalid Task %s", item->m_strPrefix.c_str());
    }
  }
  // The old wake-ups must go before the new ones are written: a new one may bear the same name as
  // an old one, and removing afterwards would delete it.
  for (CTaskItem* wakeUp : wakeUps) {
    const int r = store.Remove(wakeUp->m_strJobName);
    if (r != 0 && r != ENOENT) return -1;
    wakeUp->m_byState = TASK_STATE_GONE;
  }
  std::string folder;
  GetExeFolder(folder);
  // The quotes keep a folder with blanks in one piece when AddJob splits the line.
  const std::string command = "\"" + folder + kWakeUpProgram + "\"";
  const int offset = glbSettings ? glbSettings->OstrelOffset.load() : 0;
  for (const CTaskItem* job : jobs) {
    CTaskItem wakeUp = *job;
    // The job itself starts its lead earlier than its nominal time.
    wakeUp.MoveStart(static_cast<int>(job->m_dwStartOffset) + offset);
    wakeUp.m_dwStartOffset = 0;
    wakeUp.m_nEndOffset = 0;
    wakeUp.m_strPrefix = kTaskPrefixWakeUp;
    wakeUp.m_strJobName = kTaskPrefixWakeUp + WithoutJobSuffix(job->m_strJobName);
    wakeUp.m_strCmdLine = command;
    if (AddJob(store, wakeUp.m_strJobName, &wakeUp) != 0) return -1;
  }
  return 0;
}

BOOL CTaskScheduler::IsTaskShedulerRunning(BOOL& running) {
  running = platform::TaskStore().ServiceRunning() ? TRUE : FALSE;
  return TRUE;
}
