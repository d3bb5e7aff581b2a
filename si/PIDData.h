// One set of a service's elementary-stream PIDs: what the dynamic PID monitor has in use, or
// what it read from the latest PMT. An owning copy of a DynPIDParam.
#pragma once

#include <vector>

#include "platform/core/Types.h"
#include "si/DynPIDParam.h"

class CPIDData {
 public:
  // Takes ids, PIDs and both lists of the record (a list with a null array counts as empty);
  // the PMT PID becomes 0.
  void Assign(const DynPIDParam& param);
  // All 0 and empty.
  void Clear();
  // A record over this set's lists, valid while the set is unchanged.
  DynPIDParam ToParam(void* context) const;

  LONG m_iServiceID = 0;
  LONG m_iPMTPID = 0;
  LONG m_iVideoPID = 0;
  LONG m_iAudioPID = 0;
  LONG m_iAC3PID = 0;
  std::vector<DWORD> m_AudioPIDs;
  std::vector<DWORD> m_AC3PIDs;
};
