// The time offset table (table_id 0x73): the UTC time and the local time offset descriptors,
// one section.
#pragma once

#include <array>
#include <memory>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"

class CTimeOffsetTable : public CTableBase {
 public:
  CTimeOffsetTable();
  void parseTable() override;

  std::array<BYTE, 5> m_pUTCTime{};  // as in the TDT
  WORD m_wDescriptorsLoopLength = 0;
  std::unique_ptr<CDescriptorBase> m_pDescriptorsLoop;  // list head

 protected:
  void appendText(std::string& out) const override;
};
