/*
 * Requests PAT and PMT scans from the one global SI controller and reads back the tables it holds.
 * The settings made by the constructor and the scan methods belong to that controller, so they
 * affect its other users too. Both readers keep the controller's lock for the whole read, because
 * the table pointers lead into its own lists.
 */
#include "si/DataApp.h"

#include <algorithm>

#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"

CDataApp::CDataApp() {
  glbSILibController.LoopThrough = TRUE;
  glbSILibController.m_bSortServices = FALSE;
}

CDataApp::~CDataApp() { stopTableScans(); }

void CDataApp::ScanPAT(BOOL on) {
  m_bScan[SI_PAT] = on;
  glbSILibController.LoopThrough = TRUE;
  glbSILibController.setScanPAT(on);
}

void CDataApp::ScanPMT(BOOL on, WORD patIndex) {
  m_bScan[SI_PMT] = on;
  glbSILibController.LoopThrough = TRUE;
  glbSILibController.setScanPMT3(on, patIndex);
}

int CDataApp::GetTableStatus(TableStatus& status, WORD pmtPID) {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CDataApp::GetTableStatus()");
  // Cleared first, so without a PAT the service count is 0 and no value of an earlier call
  // survives.
  status = TableStatus{};
  if (const CProgramAssociationTable* pat = c.GetPAT()) {
    status.m_bPAT = TRUE;
    status.m_iServices = pat->m_iNumberOfServices - (pat->m_bHasNetworkPID ? 1 : 0);
  }
  LONG pmts = 0;
  bool held = false;
  // The walk ends at the wanted PMT, so pmts is then no full count. A pmtPID of 0 asks for no
  // particular PMT and counts the whole list.
  for (const CTableBase* t = c.GetTableList(SI_PMT); t; t = t->m_pNextTable.get()) {
    ++pmts;
    if (pmtPID != 0 && static_cast<const CProgramMapTable*>(t)->m_wPMTPID == pmtPID) {
      held = true;
      break;
    }
  }
  // One PMT short of the service count is also reported as complete: with 4 services, 3 PMTs give
  // 4, but 2 give 2.
  if (held || pmts == status.m_iServices - 1)
    status.m_iPMTCount = status.m_iServices;
  else
    status.m_iPMTCount = pmts;
  status.m_bBAT = c.GetTableList(SI_BAT) != nullptr;
  status.m_bNIT = c.GetTableList(SI_NIT) != nullptr;
  status.m_bNITOther = c.GetTableList(SI_NIT_OTHER) != nullptr;
  status.m_bINT = c.GetTableList(SI_INT) != nullptr;
  return 0;
}

int CDataApp::FindPMTPID(WORD serviceID, WORD& pmtPID, LONG& index) {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CDataApp::FindPMTPID()");
  index = 0;
  const CProgramAssociationTable* pat = c.GetPAT();
  if (!pat) return 0;
  // Numbers and PIDs are parallel arrays; the shorter one bounds the search so that an index is
  // valid in both.
  const size_t entries = std::min(pat->m_pProgramNumber.size(), pat->m_pProgramMapPID.size());
  for (size_t i = 0; i < entries; ++i) {
    // The first match wins. Without a match pmtPID keeps the caller's value, so the return value
    // must be checked before using it.
    if (pat->m_pProgramNumber[i] == serviceID) {
      pmtPID = pat->m_pProgramMapPID[i];
      index = static_cast<LONG>(i);
      return 1;
    }
  }
  index = static_cast<LONG>(entries);
  return 0;
}
