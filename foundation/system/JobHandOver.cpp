/*
 * Finds the stored job that a taken command came from and marks it as handed over. Each listed job
 * is loaded, parsed and compared; the match with the latest run is kept and marked after the loop.
 * A failure to list or mark is traced and gives an empty name.
 */
#include "foundation/system/JobHandOver.h"

#include <cstring>
#include <vector>

#include "foundation/Trace.h"
#include "platform/tasks/Tasks.h"

namespace {

// The launcher runs within seconds of the job's time.
constexpr std::time_t kLaunchSeconds = 120;

}  // namespace

std::string NoteJobTaken(const CCmdLineParams& job, std::time_t now) {
  platform::TaskStore store;
  std::vector<std::string> names;
  if (int r = store.List(names)) {
    TraceErr("NoteJobTaken() the job store cannot be listed: %s", std::strerror(r));
    return {};
  }
  // Without a job time the current time stands in. A job time of 1000 makes the search look at
  // runs as of 1120.
  const std::time_t at =
      (job.m_tJobTime > 0 ? static_cast<std::time_t>(job.m_tJobTime) : now) + kLaunchSeconds;
  std::string meant;
  // Starting below 0 lets a matching job without a known run, counted as 0, still be chosen. On
  // equal runs the first one listed stays.
  std::time_t meantRun = -1;
  for (const std::string& name : names) {
    platform::TaskJob stored;
    CCmdLineParams params;
    if (store.Load(name, stored) != 0 || stored.wake ||
        !ParseCmdLine(stored.parameters.c_str(), params, TRUE, FALSE) ||
        !params.IsSameJob(job, false))
      continue;
    std::time_t run = 0;
    if (!platform::LastTaskRun(stored.trigger, at, run)) run = 0;
    if (run > meantRun) {
      meant = name;
      meantRun = run;
    }
  }
  if (meant.empty()) {
    TraceMsg("NoteJobTaken() no stored job has the job of %s", job.m_strServiceKey.c_str());
    return {};
  }
  if (int r = store.MarkHandedOver(meant, now)) {
    TraceErr("NoteJobTaken() job %s not marked as handed over: %s", meant.c_str(),
             std::strerror(r));
    return {};
  }
  return platform::TaskJobName(meant);
}
