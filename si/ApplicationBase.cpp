/*
 * Ties a client's lifetime to the global SI controller and passes its scan requests on. The
 * client's own state is the flag list m_bScan, which switchTableScans turns into controller
 * switches.
 */
#include "si/ApplicationBase.h"

#include "si/SILibController.h"

CApplicationBase::CApplicationBase() { glbSILibController.AddClient(this); }

CApplicationBase::~CApplicationBase() {
  // The flags go down before the client is unregistered, so it no longer asks for tables while the
  // controller drops it.
  for (BOOL& flag : m_bScan) flag = FALSE;
  glbSILibController.RemoveClient(this);
}

void CApplicationBase::onNewTable(BYTE, WORD, BYTE, CTableBase*) {}

int CApplicationBase::startScan() {
  // LoopThrough is set before the scan starts, so it already holds when the first tables are
  // switched on.
  glbSILibController.LoopThrough = TRUE;
  return glbSILibController.startScan();
}

int CApplicationBase::stopScan() {
  glbSILibController.LoopThrough = FALSE;
  return glbSILibController.stopScan();
}

int CApplicationBase::pauseScan() { return glbSILibController.pauseScan(); }

void CApplicationBase::startTableScans() { switchTableScans(TRUE); }

void CApplicationBase::stopTableScans() { switchTableScans(FALSE); }

// Unflagged kinds are left untouched in both directions. A flag cleared between start and stop
// therefore leaves its scan on; change flags only after stopTableScans.
void CApplicationBase::switchTableScans(BOOL on) {
  CSILibController& c = glbSILibController;
  if (m_bScan[SI_NIT]) c.setScanNIT(on);
  if (m_bScan[SI_BAT]) c.setScanBAT(on);
  if (m_bScan[SI_SDT]) c.setScanSDT(on);
  if (m_bScan[SI_EIT]) c.setScanEIT(on);
  if (m_bScan[SI_TDT]) c.setScanTDT(on);
  if (m_bScan[SI_TOT]) c.setScanTOT(on);
  if (m_bScan[SI_RST]) c.setScanRST(on);
  if (m_bScan[SI_DIT]) c.setScanDIT(on);
  if (m_bScan[SI_SIT]) c.setScanSIT(on);
  if (m_bScan[SI_INT]) c.setScanINT(on, kINTPID);
  if (m_bScan[SI_PAT]) c.setScanPAT(on);
  if (m_bScan[SI_CAT]) c.setScanCAT(on);
  if (m_bScan[SI_PMT]) c.setScanPMT(on);
  if (m_bScan[SI_TSDT]) c.setScanTSDT(on);
}
