// The transport stream description table (table_id 0x03): one descriptor loop per section.
#pragma once

#include <memory>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"

class CTransportStreamDescriptionTable : public CTableBase {
 public:
  CTransportStreamDescriptionTable();
  void parseTable() override;

  WORD m_wDescriptorLoopLength = 0;  // the last section's payload length
  std::unique_ptr<CDescriptorBase> m_pDescriptorLoop;

 protected:
  void appendText(std::string& out) const override;
};
