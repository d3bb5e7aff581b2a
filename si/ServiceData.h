// One service entry of an SDT; entries form an owned chain in received order.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "si/DescriptorBase.h"

class CServiceData {
 public:
  CServiceData();
  ~CServiceData();
  CServiceData(const CServiceData&) = delete;
  CServiceData& operator=(const CServiceData&) = delete;

  void appendText(std::string& out) const;

  WORD m_wServiceID = 0;
  BYTE m_cEITScheduleFlag = 0;
  BYTE m_cEITPresentFollowingFlag = 0;
  BYTE m_cRunningStatus = 0;
  BYTE m_cFreeCAMode = 0;  // 1: the service is scrambled
  WORD m_wDescriptorsLength = 0;
  std::unique_ptr<CDescriptorBase> m_pDescriptors;  // list head
  std::unique_ptr<CServiceData> m_pNext;
};
