// Who a process is: what lets a record in shared memory name its holder and lets a reader tell
// whether that holder still runs.
#pragma once

#include <string>

namespace platform {

// The program file the process runs (the target of /proc/<pid>/exe). Empty when the process
// does not exist, is a zombie, belongs to another user or the pid is not positive.
std::string ProgramPathOfProcess(int pid);

// The calling process's own program file; empty when it cannot be had.
std::string OwnProgramPath();

}  // namespace platform
