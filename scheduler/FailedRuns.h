// Runs of planned recordings that recorded nothing: the TV program notes each one whose
// recording could not start, and the job list shows it as not recorded until the user deletes
// it there. A one-time job is gone from the job store once it ran, so the note is all that is
// left of it.
//
// Each run is a file of "name=value" lines in the root's "failed-runs" folder, written whole
// under a new name and renamed into place. A file that cannot be read as a note (too long, no
// time or service) is passed over with a trace.
//
// Any thread; every call opens the folder for itself.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class CCmdLineParams;
class CTaskItem;

// The folder of the notes.
std::string FailedRunFolder();
// Notes the job's run at `when`: its receiver, service, file, duration and after-action. FALSE
// (traced) when the note cannot be written.
BOOL NoteFailedRun(const CCmdLineParams& job, std::time_t when);
// The noted runs as job-list items: a recording of the run's time, problem TASK_PROBLEM_FAILED,
// the note's path in m_strRunNote; oldest first.
std::vector<std::unique_ptr<CTaskItem>> LoadFailedRuns();
// Deletes the item's note; TRUE when it is gone.
BOOL ForgetFailedRun(const CTaskItem& item);
