// One event entry of an EIT; entries form an owned chain in received order.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "si/DescriptorBase.h"

class CEventData {
 public:
  CEventData();
  ~CEventData();
  CEventData(const CEventData&) = delete;
  CEventData& operator=(const CEventData&) = delete;

  void appendText(std::string& out) const;

  WORD m_wEventID = 0;
  std::array<BYTE, 5> m_pStartTime{};  // 16-bit MJD and 6 BCD digits of UTC, as sent
  std::array<BYTE, 3> m_pDuration{};   // 6 BCD digits
  BYTE m_cRunningStatus = 0;
  BYTE m_cFreeCAMode = 0;
  WORD m_wDescriptorsLength = 0;
  std::unique_ptr<CDescriptorBase> m_pDescriptors;  // list head
  std::unique_ptr<CEventData> m_pNext;
};
