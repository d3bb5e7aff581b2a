// The systemd units of a job: a timer at the job's time and the service it starts.
#include <cstdio>

#include "platform/tasks/Tasks_p.h"

namespace platform {
namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsUnitNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ':' || c == '_' || c == '.';
}

// "%" starts a specifier everywhere in a unit file.
std::string EscapeSpecifiers(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string Description(const char* kind, const std::string& jobName) {
  // The description is shown as it stands, specifiers expanded; keep it one plain line.
  return "Description=Telvana " + std::string(kind) + " " + EscapeSpecifiers(jobName) + "\n";
}

// The service's test of a recurring job's begin date, in the manager's local time.
std::string BeginDateCondition(const TaskTrigger& t) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", t.beginYear, t.beginMonth, t.beginDay);
  return "ExecCondition=/bin/sh -c " +
         QuoteUnitWord(std::string("test \"$(date +%Y%m%d)\" -ge ") + date) + "\n";
}

std::string Origin(const UnitFiles& files) {
  return "# Made by Telvana from its job file " + files.jobPath + " and changed with it.\n";
}

}  // namespace

std::string EscapeUnitName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '/') {
      out += '-';
    } else if (IsUnitNameCharacter(c) && !(i == 0 && c == '.')) {
      out += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      out += code;
    }
  }
  return out;
}

std::string QuoteUnitWord(std::string_view text, bool expandsVariables) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    if (c == '$' && expandsVariables) out += '$';
    out += c;
  }
  return out + "\"";
}

std::string OnCalendarOf(const TaskTrigger& t) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:00", t.startHour, t.startMinute);
  if (t.type == kTaskOnce) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.beginYear, t.beginMonth, t.beginDay);
    return std::string(date) + " " + time;
  }
  std::string days;
  if (t.type == kTaskWeekly) {
    for (int day = 0; day < 7; ++day)
      if (t.weekdays & (1 << day)) days += std::string(days.empty() ? "" : ",") + kDayNames[day];
    days += " ";
  }
  return days + "*-*-* " + time;
}

std::string TimerUnitText(const std::string& jobName, const TaskJob& job, const UnitFiles& files) {
  std::string text = Origin(files);
  text += "[Unit]\n" + Description(job.wake ? "wake-up" : "job", jobName) + "\n";
  text += "[Timer]\n";
  text += "OnCalendar=" + OnCalendarOf(job.trigger) + "\n";
  text += "AccuracySec=1s\n";
  if (job.wake) text += "WakeSystem=yes\n";
  text += "Unit=" + EscapeSpecifiers(files.serviceName) + "\n\n";
  text += "[Install]\nWantedBy=timers.target\n";
  return text;
}

std::string ServiceUnitText(const std::string& jobName, const TaskJob& job,
                            const UnitFiles& files) {
  std::string text = Origin(files);
  text += "[Unit]\n" + Description(job.wake ? "wake-up" : "job", jobName) + "\n";
  text += "[Service]\nType=oneshot\n";
  // The TV program the launcher starts must outlive this unit.
  text += "KillMode=process\n";
  text += "Environment=" + QuoteUnitWord("LUMIVOX_ROOT=" + job.root, false) + "\n";
  if (!job.workingFolder.empty())
    text += "WorkingDirectory=" + EscapeSpecifiers(job.workingFolder) + "\n";
  if (job.trigger.type != kTaskOnce) text += BeginDateCondition(job.trigger);
  if (job.wake)
    text += "ExecStart=true\n";  // the timer's wake is all a wake-up job does
  else
    text += "ExecStart=" + QuoteUnitWord(job.application) + " " + QuoteUnitWord(job.parameters) +
            "\n";
  // Only a job the launcher handed over is done: one whose launcher died first stays, so the
  // job list can show it as missed.
  if (job.flags & kTaskDeleteWhenDone)
    text += "ExecStopPost=-/bin/sh -c " +
            QuoteUnitWord("grep -qs '^HandedOver=' \"$1\" && exec rm -f -- \"$@\"") + " sh " +
            QuoteUnitWord(files.jobPath) + " " + QuoteUnitWord(files.timerPath) + " " +
            QuoteUnitWord(files.servicePath) + " " + QuoteUnitWord(files.wantsLink) + "\n";
  return text;
}

}  // namespace platform
