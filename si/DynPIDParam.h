// A PID set that crosses between the digital graph and the dynamic PID monitor: the graph fills
// one for CDynamicPIDsApp::Start, the monitor fills one for each PID-change callback.
//
// The arrays belong to whoever filled the record and live only for the call it is passed to;
// a receiver that keeps the set copies it (CPIDData::Assign).
#pragma once

#include "platform/core/Types.h"

struct DynPIDParam {
  void* pContext = nullptr;  // the graph, handed back in every callback record
  LONG lServiceID = 0;       // the monitored service
  LONG lVideoPID = 0;
  LONG lAudioPID = 0;
  LONG lAC3PID = 0;
  const DWORD* pAudioPIDs = nullptr;  // low 16 bits used
  DWORD nAudioPIDs = 0;
  const DWORD* pAC3PIDs = nullptr;
  DWORD nAC3PIDs = 0;
};
