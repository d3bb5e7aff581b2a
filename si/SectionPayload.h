// One section's payload inside a section tree node or a table object.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/Types.h"

class CSectionPayload {
 public:
  // The bytes a parser may read. None once the collector has freed them after handing the
  // table over: an entry without bytes reads as an empty payload, whatever m_iLength says.
  const BYTE* Data() const { return m_pSectionData.empty() ? nullptr : m_pSectionData.data(); }
  size_t Size() const { return m_pSectionData.size(); }

  BYTE m_cSectionNumber = 0;
  BOOL m_bReceived = FALSE;
  DWORD m_iLength = 0;  // payload length of the section as received
  std::vector<BYTE> m_pSectionData;
};
