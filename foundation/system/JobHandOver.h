// The receiving side's note of a scheduled job it took: the job store learns that the job's run
// was handed over (see platform/tasks, TaskStore::MarkHandedOver), so the job list shows as
// missed only a run that no TV program took. The launcher notes nothing: a launcher that dies
// after writing the mailbox leaves a run that nobody took.
//
// Any thread; the job store is opened for the call.
#pragma once

#include <ctime>
#include <string>

#include "foundation/CmdLineParams.h"

// Marks the stored job that the taken job came from as handed over at `now`. Of the stored jobs
// (not wake-up jobs) whose parameters describe the same job (CCmdLineParams::IsSameJob, without
// the job time) the one whose last run is the latest at the job's time is meant. Returns its
// name; empty when no stored job is the job's (one sent by hand) or the store cannot be
// written (traced).
std::string NoteJobTaken(const CCmdLineParams& job, std::time_t now);
