// The parts of the task store behind Tasks.h: the job file format, the systemd units, the user
// manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/tasks/Tasks.h"

namespace platform {

// A job file holds at most this many bytes; a bigger file is no job.
inline constexpr size_t kMaxTaskFileSize = 64 * 1024;

// --- Job files (TaskFile.cpp) ---
// A trigger of a known type with valid dates and times, a weekly one with days.
bool IsValidTaskTrigger(const TaskTrigger& trigger);
// Whether the job can be stored: texts without control characters, an absolute program path
// (and working folder, when one is given), a valid trigger.
bool IsValidTaskJob(const TaskJob& job);
std::string FormatTaskFile(const TaskJob& job);
// 0, or EINVAL when the text is no job (a required line missing, a number or date invalid).
int ParseTaskFile(const std::string& text, TaskJob& job);

// --- Units (TaskUnits.cpp) ---
// A name as systemd-escape makes it: [A-Za-z0-9:_.] stay (a leading "." does not), "/"
// becomes "-", every other byte "\xNN".
std::string EscapeUnitName(std::string_view name);
// One word of a unit's command line: in double quotes with backslashes and quotes escaped,
// "%" doubled, and "$" doubled where the line expands variables (ExecStart= and its kin; not
// Environment=).
std::string QuoteUnitWord(std::string_view text, bool expandsVariables = true);
// The OnCalendar= value of the trigger: "2024-05-01 19:55:00", "*-*-* 19:55:00",
// "Mon,Wed *-*-* 19:55:00".
std::string OnCalendarOf(const TaskTrigger& trigger);

struct UnitFiles {
  std::string timerName, serviceName;  // unit names
  std::string timerPath, servicePath;  // their files
  std::string wantsLink;               // the link "enable" makes
  std::string jobPath;                 // the job file the service removes when done
};
std::string TimerUnitText(const std::string& jobName, const TaskJob& job, const UnitFiles& files);
std::string ServiceUnitText(const std::string& jobName, const TaskJob& job, const UnitFiles& files);

// --- The user manager (SystemdUser.cpp) ---
// Whether a user manager answers on its private socket, and whether it holds CAP_WAKE_ALARM.
bool DetectUserManager(bool& wakeArmable);
// "systemctl --user <args>" with its output dropped; 0 when it exited with 0, else EIO (or the
// errno of a failed start).
int RunSystemctl(const std::vector<std::string>& args);

}  // namespace platform
