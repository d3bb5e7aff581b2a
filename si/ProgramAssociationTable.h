// The program association table (table_id 0x00): program numbers and their PMT PIDs.
#pragma once

#include <vector>

#include "si/TableBase.h"

class CProgramAssociationTable : public CTableBase {
 public:
  void parseTable() override;

  LONG m_iNumberOfServices = 0;  // entries, the program_number 0 entry included
  std::vector<WORD> m_pProgramNumber;
  std::vector<WORD> m_pProgramMapPID;  // for program_number 0 the network PID
  // Written and read by the SI controller's PMT scan only; zeroed by parseTable.
  std::vector<DWORD> m_pScanningPID;
  std::vector<DWORD> m_pPIDIsOpen;
  std::vector<DWORD> m_pStartTimeScanning;
  BOOL m_bHasNetworkPID = FALSE;
  WORD m_wNetworkPID = 0;

 protected:
  void appendText(std::string& out) const override;

 private:
  void sortByPid();
};
