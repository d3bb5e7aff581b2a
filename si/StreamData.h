// One elementary-stream entry of a PMT; entries form an owned chain in PMT order.
#pragma once

#include <memory>

#include "platform/core/Types.h"
#include "si/DescriptorBase.h"

class CStreamData {
 public:
  CStreamData();
  ~CStreamData();
  CStreamData(const CStreamData&) = delete;
  CStreamData& operator=(const CStreamData&) = delete;

  BYTE m_cStreamType = 0;
  WORD m_wElementaryPID = 0;
  WORD m_wESInfoLength = 0;
  std::unique_ptr<CDescriptorBase> m_pDescriptors;  // list head
  std::unique_ptr<CStreamData> m_pNext;
};
