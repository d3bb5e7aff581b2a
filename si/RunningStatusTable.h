// The running status table (table_id 0x71): the running status of events, one section.
#pragma once

#include <vector>

#include "si/TableBase.h"

class CRunningStatusTable : public CTableBase {
 public:
  void parseTable() override;

  LONG m_iNumberOfEvents = 0;
  std::vector<WORD> m_pTransportStreamID;
  std::vector<WORD> m_pOriginalNetworkID;
  std::vector<WORD> m_pServiceID;
  std::vector<WORD> m_pEventID;
  std::vector<BYTE> m_pRunningStatus;

 protected:
  void appendText(std::string& out) const override;
};
