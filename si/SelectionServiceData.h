// One service entry of a SIT; entries form an owned chain in received order.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "si/DescriptorBase.h"

class CSelectionServiceData {
 public:
  CSelectionServiceData();
  ~CSelectionServiceData();
  CSelectionServiceData(const CSelectionServiceData&) = delete;
  CSelectionServiceData& operator=(const CSelectionServiceData&) = delete;

  void appendText(std::string& out) const;

  WORD m_wServiceID = 0;
  BYTE m_cRunningStatus = 0;
  WORD m_wDescriptorsLength = 0;
  std::unique_ptr<CDescriptorBase> m_pDescriptors;  // list head
  std::unique_ptr<CSelectionServiceData> m_pNext;
};
