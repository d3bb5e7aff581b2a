// Range checks for PIDs and service ids handed to the graphs.
#pragma once

#include "platform/core/Types.h"

// TRUE for 0 .. 0x1FFFFFFF, compared unsigned, so -1 ("keep") and other negative values fail;
// FALSE traces "Invalid PID\t".
BOOL IsValidPID(DWORD value);
// TRUE for a PID a stream can be mapped on: 1 .. 8191.
inline BOOL IsPIDInRange(LONG pid) { return pid >= 1 && pid <= 0x1FFF ? TRUE : FALSE; }
