// Starting another program (the job launcher, the MHP browser, the wake-up program).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"

// Starts `program` with the argument vector `args` (no shell, no quoting), in `workingFolder`
// when one is given (applied in the child only). The child gets no descriptor of this process
// but standard input, output and error. `exitCode` is -1 (all bits set) unless the process was
// waited for and ended by itself. With wait set, waits for its end without a time limit; without
// it returns at once and the child is reaped in the background. With newSession the child leads
// a session of its own, so it outlives this program's session or service.
// FALSE when the process cannot be started or waited for.
BOOL StartProcessAndWait(const std::string& program, const std::vector<std::string>& args,
                         DWORD& exitCode, BOOL wait, const char* workingFolder = nullptr,
                         BOOL newSession = FALSE);
