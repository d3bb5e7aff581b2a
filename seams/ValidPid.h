// Range checks for PIDs and service ids handed to the graphs. The transport-stream PID range
// itself (0 .. 0x1FFF) is platform::ts::IsPid; the checks here are the graphs' own rules,
// named apart from it.
#pragma once

#include "platform/core/Types.h"
#include "platform/ts/Packet.h"

// The graphs' check of a PID or service id argument: TRUE for 0 .. 0x1FFFFFFF, compared
// unsigned, so -1 ("keep", "none") and other negative values fail; FALSE traces "Invalid PID\t".
// Not a PID range: service ids (16 bits) pass it too. A value stored as a PID is checked with
// platform::ts::IsPid.
BOOL IsValidPID(DWORD value);
// TRUE for a PID a stream can be mapped on: any PID but the PAT's, 1 .. 8191.
inline BOOL IsPIDInRange(LONG pid) {
  return pid >= 1 && platform::ts::IsPid(static_cast<uint32_t>(pid)) ? TRUE : FALSE;
}
