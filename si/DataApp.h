// The SI client base of the dynamic PID monitor: asks for the PAT and for the PMT of one PAT
// entry, and reads what has arrived. Its constructor switches the PAT's sorting off, so PAT
// entries keep their received order.
#pragma once

#include "platform/core/Types.h"
#include "si/ApplicationBase.h"

class CDataApp : public CApplicationBase {
 public:
  CDataApp();
  ~CDataApp() override;

  // The PAT scan on or off (LoopThrough on).
  void ScanPAT(BOOL on);
  // The PMT scan of one PAT entry on or off (LoopThrough on).
  void ScanPMT(BOOL on, WORD patIndex);

  struct TableStatus {
    LONG m_iServices = 0;  // the PAT's services, the network entry not counted
    LONG m_iPMTCount = 0;  // PMTs held; the service count once the PMT of `pmtPID` is held
    BOOL m_bPAT = FALSE;
    BOOL m_bNIT = FALSE;
    BOOL m_bNITOther = FALSE;
    BOOL m_bBAT = FALSE;
    BOOL m_bINT = FALSE;
  };
  // What is held, read under the SI controller's lock. Returns 0.
  int GetTableStatus(TableStatus& status, WORD pmtPID);
  // The PMT PID and PAT entry index of the service in the newest PAT: 1 when found; 0
  // otherwise (the index is then the entry count, or 0 without a PAT).
  int FindPMTPID(WORD serviceID, WORD& pmtPID, LONG& index);
};
