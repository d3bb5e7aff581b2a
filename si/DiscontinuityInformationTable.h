// The discontinuity information table (table_id 0x7E): the transition flag, one section.
#pragma once

#include "si/TableBase.h"

class CDiscontinuityInformationTable : public CTableBase {
 public:
  void parseTable() override;

  BYTE m_cTransitionFlag = 0;  // 0 or 1

 protected:
  void appendText(std::string& out) const override;
};
