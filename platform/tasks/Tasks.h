// Planned jobs of the machine: the scheduler's store.
//
// Every job is a file "<job name>.job" in <root>/tasks (our own line format, see TaskFile.cpp).
// When a systemd user manager runs, each job also gets a ".timer" and a ".service" unit in the
// user's unit folder, enabled and started, so the manager starts the job's program at its time
// with the job's parameters as one argument, with the creator's LUMIVOX_ROOT in its
// environment; the scheduler service then counts as running. Without a manager jobs are stored
// only and the service counts as stopped.
//
// The programs run in the user manager's environment: the graphical session must have handed
// it its display and bus variables (desktop sessions do) for the TV program to show.
//
// Units: OnCalendar= in local time, AccuracySec=1s, no Persistent= (a missed job never runs
// late), KillMode=process (what the program starts outlives the unit), WakeSystem=yes for wake
// jobs, whose service runs nothing. A recurring job's begin date is checked by the service
// (ExecCondition=), because OnCalendar= has none. A job flagged kTaskDeleteWhenDone removes its
// file and units once it ran. Waking needs CAP_WAKE_ALARM in the user manager; without it a
// wake job is stored, armed as a plain timer and traced as not armed.
//
// Threads: a TaskStore object belongs to one thread; several objects (and processes) may use
// the same folder: files are replaced by rename.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// TaskJob::flags, with the scheduler's numbers.
inline constexpr unsigned kTaskDeleteWhenDone = 0x2;
inline constexpr unsigned kTaskSystemRequired = 0x1000;
inline constexpr unsigned kTaskRunOnlyIfLoggedOn = 0x2000;

enum TaskTriggerType : int { kTaskOnce = 0, kTaskDaily = 1, kTaskWeekly = 2 };

// Weekday bits: Sunday 0x01, Monday 0x02 ... Saturday 0x40.
inline constexpr int kTaskAllDays = 0x7F;

struct TaskTrigger {
  int type = kTaskOnce;
  // Local date of the first run; a one-time job runs on it only.
  int beginYear = 0, beginMonth = 0, beginDay = 0;
  // A one-time job's end date (its begin date); 0 for the others.
  int endYear = 0, endMonth = 0, endDay = 0;
  int startHour = 0, startMinute = 0;  // local time of day
  int durationMinutes = 0;             // kept for the scheduler; the units do not use it
  int weekdays = 0;                    // weekly jobs: the days it runs on (at least one)
};

struct TaskJob {
  std::string application;    // the program the job runs (an absolute path)
  std::string parameters;     // handed to the program as one argument
  std::string workingFolder;  // an absolute path; empty: the manager's default
  std::string comment;
  std::string creator;        // the user who made it
  unsigned flags = 0;
  std::string account;
  TaskTrigger trigger;
  bool wake = false;          // wakes the machine; the unit runs nothing
  std::string root;           // the creator's LUMIVOX_ROOT; Save fills it in
  // When Save stored it, and when the launcher last handed the job over (MarkHandedOver);
  // 0 when not known. A run between the two that was never handed over was missed.
  std::time_t saved = 0;
  std::time_t handedOver = 0;
};

struct TaskStoreOptions {
  // Folder of the job files; empty: <root>/tasks.
  std::string folder;
  // The user's unit folder; empty: $XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user).
  std::string unitFolder;
  // Whether a user manager runs, and whether it may wake the machine; unset: asked.
  std::optional<bool> managerPresent;
  std::optional<bool> wakeArmable;
  // Runs "systemctl --user" with the arguments; 0 on success, else an errno value. Unset: the
  // real systemctl.
  std::function<int(const std::vector<std::string>& args)> systemctl;
};

class TaskStore {
 public:
  // With the options set by SetDefaultOptions (the real system at first).
  TaskStore();
  explicit TaskStore(TaskStoreOptions options);
  // The options default-made stores take from now on (tests point them elsewhere).
  static void SetDefaultOptions(TaskStoreOptions options);

  // The scheduler service runs: a user manager arms the jobs.
  bool ServiceRunning() const { return m_managerPresent; }
  // Wake jobs can wake the machine.
  bool CanWake() const { return m_wakeArmable; }

  // The file names of the stored jobs ("<job name>.job"), sorted. 0 or an errno value; a
  // missing folder gives an empty list.
  int List(std::vector<std::string>& names) const;
  // Reads a job by its name, with or without ".job". 0; ENOENT when there is none; EINVAL for
  // an invalid name or a file that cannot be read as a job (truncated, oversized, corrupt).
  int Load(const std::string& name, TaskJob& job) const;
  // Stores the job under the name (replacing one of that name) and arms its units. 0, or an
  // errno value: EINVAL for an invalid name or job (a text with a control character, a date or
  // time out of range, a weekly job without days); a failure of the file or of the manager.
  // A failed save leaves no job of that name.
  int Save(const std::string& name, const TaskJob& job);
  // Disarms and deletes the job. 0; ENOENT when there is none; another errno value when it
  // could not be disarmed (the job then stays).
  int Remove(const std::string& name);
  // Notes that the job's run was handed over at `when` (only the job file changes). 0; ENOENT
  // when there is none; EINVAL as Load.
  int MarkHandedOver(const std::string& name, std::time_t when);
  // The name of the stored job (not a wake-up job) whose parameters are exactly the text;
  // empty when none is.
  std::string FindByParameters(const std::string& parameters) const;

  // The job's file and the names of its units.
  std::string JobPath(const std::string& name) const;
  std::string UnitName(const std::string& name, const char* suffix) const;
  const std::string& UnitFolder() const { return m_options.unitFolder; }

 private:
  int WriteUnits(const std::string& name, const TaskJob& job);
  int Disarm(const std::string& name, bool force);
  int Systemctl(const std::vector<std::string>& args) const;

  TaskStoreOptions m_options;
  bool m_managerPresent = false;
  bool m_wakeArmable = false;
};

// The job name of a file name or job name: one trailing ".job" (any case) cut off. Empty when
// the name is no valid job name (empty, "/", a control character, a leading ".", too long).
std::string TaskJobName(const std::string& name);

// The name of the user this process runs as (the account jobs run under); empty when the
// password database does not know it.
std::string TaskAccountName();

// The first run of the trigger at or after `now`, in local time; false when there is none (a
// one-time job in the past, an invalid trigger).
bool NextTaskRun(const TaskTrigger& trigger, std::time_t now, std::time_t& run);
// The last run of the trigger at or before `now`; false when there is none.
bool LastTaskRun(const TaskTrigger& trigger, std::time_t now, std::time_t& run);
// Whether the job's last run before `now` (a hand-over's few seconds allowed) came after the
// job was stored but was never handed over: the launcher did not run, or died first. `run`
// gets that run's time.
bool TaskRunMissed(const TaskJob& job, std::time_t now, std::time_t& run);

}  // namespace platform
