// One AC-3 track of a service record.
#pragma once

#include "platform/archive/Archive.h"
#include "platform/core/Types.h"

class CTypeAC3 {
 public:
  virtual ~CTypeAC3() = default;
  // Loads or stores the PID (2 bytes); FALSE when the archive fails.
  virtual BOOL Serialize(platform::Archive& ar);

  WORD m_wPID = 0;
};
