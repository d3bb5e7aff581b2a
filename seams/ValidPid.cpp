/*
 * Compares against one unsigned upper bound and traces whatever exceeds it.
 */
#include "seams/ValidPid.h"

#include "foundation/Trace.h"

BOOL IsValidPID(DWORD value) {
  if (value <= 0x1FFFFFFFu) return TRUE;
  TraceMsg("Invalid PID\t");
  return FALSE;
}
