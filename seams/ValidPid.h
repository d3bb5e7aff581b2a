// Range check for PIDs and service ids handed to the graphs.
#pragma once

#include "platform/core/Types.h"

// TRUE for 0 .. 0x1FFFFFFF, compared unsigned, so -1 ("keep") and other negative values fail;
// FALSE traces "Invalid PID\t".
BOOL IsValidPID(DWORD value);
