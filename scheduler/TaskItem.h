// One planned job in memory: a recording, a guide update or a wake-up. The job's parameter
// text (foundation/CmdLineParams.h) carries everything needed to show or change it later, so
// an item read back from the store is rebuilt from it.
//
// Times are local. The item holds the nominal start (the time the user gave, without the lead
// minutes); the store's trigger runs lead minutes earlier.
//
// Not thread-safe; an item belongs to its list's user.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/core/Types.h"

// Job name prefixes. A job's name is the prefix and a decimal number; a wake-up job's name is
// the wake-up prefix and the name of the job it wakes the machine for.
inline constexpr const char* kTaskPrefixRecord = "BDA_";
inline constexpr const char* kTaskPrefixEpgUpdate = "Zorb - BDA EPG UPDATER_";
inline constexpr const char* kTaskPrefixWakeUp = "OSTREL_";
// The service key of the guide-update pseudo channel.
inline constexpr const char* kTaskEpgUpdateKey = "00000000000000000000";

// States of an item in its list.
enum : BYTE {
  TASK_STATE_STORED = 0,   // stored and unchanged
  TASK_STATE_NEW = 1,      // to be added
  TASK_STATE_CHANGED = 2,  // to be re-created
  TASK_STATE_DELETE = 4,   // to be deleted
  TASK_STATE_GONE = 8,     // deleted from the store by a commit; passed over from then on
};

// What keeps a stored job from running as planned; shown in the job list.
enum : BYTE {
  TASK_PROBLEM_NONE = 0,
  TASK_PROBLEM_UNREADABLE = 1,  // its file cannot be read as a job: it will not run
  TASK_PROBLEM_MISSED = 2,      // its last run was never handed over
  TASK_PROBLEM_FAILED = 3,      // a run that recorded nothing (FailedRuns.h)
};

// Trigger types and weekday bits, as the store keeps them.
enum : int { TASK_ONCE = 0, TASK_DAILY = 1, TASK_WEEKLY = 2 };
enum : WORD {
  TASK_SUNDAY = 0x01,
  TASK_MONDAY = 0x02,
  TASK_TUESDAY = 0x04,
  TASK_WEDNESDAY = 0x08,
  TASK_THURSDAY = 0x10,
  TASK_FRIDAY = 0x20,
  TASK_SATURDAY = 0x40,
  TASK_ALL_DAYS = 0x7F,
};

// The time every job operation takes as "now"; tests set another clock (an empty function
// restores the system's).
std::time_t TaskNow();
void SetTaskClock(std::function<std::time_t()> clock);

// TRUE when the name begins with the prefix, case ignored.
BOOL HasTaskPrefix(const std::string& name, const char* prefix);

class CTaskItem {
 public:
  // Numbers 0 and texts empty, then reserved 1, file option 1, after-action 1, trigger once,
  // state 0, next run now.
  CTaskItem();

  // The nominal start (second 0, daylight saving as the local time has it); -1 when the fields
  // are no valid time.
  std::time_t GetStartTime() const;
  // Move the date and time fields earlier or later by the lead minutes (MoveStart: earlier by
  // the given minutes). A weekly job's weekdays turn with the date, so the job keeps its days
  // when the lead crosses midnight. When the local time cannot be made, hour and minute become
  // 65535 and the date 0.
  void SubtractLeadTime();
  void AddLeadTime();
  void MoveStart(int minutes);
  // Reads a job's parameter text (program path onwards). On success the command line becomes
  // the text and duration, product key, service key, file, file option, after-action, lead,
  // follow-up and device code are taken from it; otherwise the item stays as it was. Returns
  // the parser's result.
  BOOL SetFromParameters(const std::string& parameters);

  // Sets the date and time fields to the local time (-1: the failure marks).
  void SetStart(std::time_t time);

  WORD m_wYear = 0;
  WORD m_wMonth = 0;
  WORD m_wDay = 0;
  WORD m_wHour = 0;
  WORD m_wMinute = 0;
  DWORD m_dwDuration = 0;        // minutes, lead and follow-up included
  DWORD m_dwReserved = 1;        // read by nothing
  std::string m_strDeviceCode;   // "%02x%02x%02x" of 1, device category and index
  std::string m_strAccount;      // jobs run as the user; no password is ever kept
  std::string m_strLauncherPath; // the job launcher
  std::string m_strProgramPath;  // the TV program
  std::string m_strProductKey;   // "_BDA"
  // The whole job command line; for an item read back only its parameter part.
  std::string m_strCmdLine;
  std::string m_strServiceKey;
  // The recording file; for a new job handed to the job dialog, the title of the default name.
  std::string m_strFile;
  std::string m_strPrefix;
  // The store's name: with ".job" when read back, prefix and number when added now, empty when
  // not stored yet.
  std::string m_strJobName;
  BYTE m_byState = TASK_STATE_STORED;
  int m_nFileOption = 1;         // FM: 1 keep an existing file, 0 overwrite it
  int m_nTimerOption = 1;        // TO: 0 none, 1 close, 2 standby, 3 shut down, 4 hibernate
  int m_nTriggerType = TASK_ONCE;
  WORD m_wWeekdays = 0;          // weekly jobs
  DWORD m_dwStartOffset = 0;     // SO: lead minutes, 0..60
  int m_nEndOffset = 0;          // EO: follow-up minutes, 0..60
  int64_t m_tNextRun = 0;        // the store's next run; the creation time of a new item
  BYTE m_byProblem = TASK_PROBLEM_NONE;
  int64_t m_tMissedRun = 0;      // with TASK_PROBLEM_MISSED or _FAILED: the run it is about
  std::string m_strRunNote;      // with TASK_PROBLEM_FAILED: the run's note

 private:
  void MoveMinutes(int minutes);
  void MarkNoTime();
};
