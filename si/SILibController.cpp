// The controller's table handlers, lists and client list; the scan switches are in
// SILibControllerScans.cpp.
#include "si/SILibController.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "si/ApplicationBase.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SectionCollector.h"
#include "si/SectionTree.h"
#include "si/SiTableFactory.h"

CSILibController::CSILibController() = default;

CSILibController::~CSILibController() { Cleanup(); }

CTableBase* CSILibController::GetTableList(SiTableKind kind) const {
  return kind < SI_KIND_COUNT ? m_pTableRoot[kind].get() : nullptr;
}

CProgramAssociationTable* CSILibController::GetPAT() const {
  // The cast holds because buildTable files under SI_PAT just what the factory made for that kind.
  // With several PATs in the list this is the newest.
  return static_cast<CProgramAssociationTable*>(m_pTableRoot[SI_PAT].get());
}

int CSILibController::GetRefCount(SiTableKind kind) const {
  return kind < SI_KIND_COUNT ? m_iRefCount[kind] : 0;
}

void CSILibController::DeleteTableList(SiTableKind kind) {
  CMyCriticalSection::Guard guard(m_Lock, "DeleteTableList");
  // Each table owns its successor, so resetting the root frees the whole list. Pointers taken from
  // it earlier are dead afterwards.
  if (kind < SI_KIND_COUNT) m_pTableRoot[kind].reset();
}

void CSILibController::ResetRefCount(SiTableKind kind) {
  CMyCriticalSection::Guard guard(m_Lock, "ResetRefCount");
  if (kind < SI_KIND_COUNT) m_iRefCount[kind] = 0;
}

void CSILibController::AddClient(CApplicationBase* client) {
  CMyCriticalSection::Guard guard(m_Lock, "AddClient");
  if (client) m_pClients.push_back(client);
}

void CSILibController::RemoveClient(CApplicationBase* client) {
  CMyCriticalSection::Guard guard(m_Lock, "RemoveClient");
  // Drops every registration of the client; one that was not registered changes nothing. Handlers
  // hold the same lock while they notify, so once this returns no other thread is still inside a
  // call to the client.
  m_pClients.erase(std::remove(m_pClients.begin(), m_pClients.end(), client), m_pClients.end());
}

// After any of the early returns the new table keeps its default fields, and buildTable still goes
// on to parse and file it.
void CSILibController::copySection2Table(CTableBase* newTable, CSectionTree* node) {
  if (!newTable) {
    TraceMsg("CSILibController::copySection2Table() pNewTable = NULL");
    return;
  }
  if (!node) {
    TraceMsg("CSILibController::copySection2Table() pSectionTreeItem = NULL");
    return;
  }
  if (node->m_pSectionPayload.empty()) {
    TraceMsg("CSILibController::copySection2Table() pSectionTreeItem->m_pSectionPayload = NULL");
    return;
  }
  newTable->m_cTableID = node->m_cTableID;
  newTable->m_iCurrentNextIndicator = node->m_iCurrentNextIndicator;
  newTable->m_wTableIDExtension = node->m_wTableIDExtension;
  newTable->m_cVersionNumber = node->m_cVersionNumber;
  newTable->m_cLastSectionNumber = node->m_cLastSectionNumber;
  // The table's length is the sum over its sections, kept in 16 bits: sections of 1000 and 500
  // bytes give 1500.
  newTable->m_wSectionLength = 0;
  newTable->m_pSectionPayload.assign(node->m_pSectionPayload.size(), CSectionPayload{});
  for (size_t i = 0; i < node->m_pSectionPayload.size(); ++i) {
    CSectionPayload& from = node->m_pSectionPayload[i];
    CSectionPayload& to = newTable->m_pSectionPayload[i];
    to.m_cSectionNumber = from.m_cSectionNumber;
    to.m_bReceived = from.m_bReceived;
    to.m_iLength = from.m_iLength;
    newTable->m_wSectionLength = static_cast<WORD>(newTable->m_wSectionLength + from.m_iLength);
    to.m_pSectionData.swap(from.m_pSectionData);  // handed over, not copied
  }
}

// Takes ownership of both arguments, so the caller must store the returned head. With a list of
// extension 5 version 2 and extension 7 version 1, a new extension 5 version 3 leaves version 3
// followed by extension 7. A table of the same version is not removed; it stays behind the new
// one, which readers meet first.
std::unique_ptr<CTableBase> CSILibController::addTable2List(std::unique_ptr<CTableBase> newTable,
                                                             std::unique_ptr<CTableBase> head) {
  if (!newTable) {
    TraceMsg("CSILibController::addTable2List() pNewTable = NULL");
    return head;
  }
  // Only the other versions of this very table go; other tables of the list stay.
  for (std::unique_ptr<CTableBase>* link = &head; *link;) {
    // link addresses the owning pointer itself, either the head or some table's m_pNextTable, so
    // removing the first entry needs no special case.
    CTableBase* t = link->get();
    if (t->m_cTableID == newTable->m_cTableID &&
        t->m_wTableIDExtension == newTable->m_wTableIDExtension &&
        t->m_cVersionNumber != newTable->m_cVersionNumber) {
      // The table is taken out of the link before its successor moves in, so it is deleted at the
      // end of this block with an empty m_pNextTable and the rest of the list survives. link does
      // not advance, because the successor now in its place has yet to be tested.
      std::unique_ptr<CTableBase> doomed = std::move(*link);
      *link = std::move(doomed->m_pNextTable);
      if (*link) (*link)->m_pPrevTable = doomed->m_pPrevTable;
    } else {
      link = &t->m_pNextTable;
    }
  }
  newTable->m_pPrevTable = nullptr;
  newTable->m_pNextTable = std::move(head);
  if (newTable->m_pNextTable) newTable->m_pNextTable->m_pPrevTable = newTable.get();
  return newTable;
}

// Creates, fills, parses and files the table; nullptr (traced) when it cannot be created.
CTableBase* CSILibController::buildTable(SiTableKind kind, CSectionTree* node,
                                         const char* failText) {
  std::unique_ptr<CTableBase> table = CreateSiTable(kind);
  if (!table) {
    TraceMsg("%s", failText);
    return nullptr;
  }
  // Kept because the unique_ptr is moved into the list below, while the callers still need the
  // table.
  CTableBase* raw = table.get();
  copySection2Table(raw, node);
  // Parsing reads the payload that the copy has just handed over, so it must come second. Filing
  // comes last, so the list receives a parsed table.
  raw->parseTable();
  // Filing deletes the older versions, so a pointer a client kept from an earlier notification may
  // end here. The pointer returned below is likewise good just while the lock is held.
  m_pTableRoot[kind] = addTable2List(std::move(table), std::move(m_pTableRoot[kind]));
  return raw;
}

void CSILibController::notifyClients(CTableBase& table) {
  // A copy: a client must not register or unregister from its notification, but a copy keeps
  // the walk itself sound.
  std::vector<CApplicationBase*> clients = m_pClients;
  // The handler that calls this holds the lock, so no other thread can delete the table before the
  // last client returns.
  for (CApplicationBase* client : clients)
    client->onNewTable(table.m_cTableID, table.m_wTableIDExtension, table.m_cVersionNumber,
                       &table);
}

void CSILibController::onNewTable(SiTableKind kind, CSectionTree* node, const char* label,
                                  const char* failText) {
  // One guard spans building and notifying, so clients see the list with the new table already at
  // its head.
  CMyCriticalSection::Guard guard(m_Lock, label);
  if (CTableBase* table = buildTable(kind, node, failText)) notifyClients(*table);
}

void CSILibController::onNewNIT(CSectionTree* node, DWORD) {
  onNewTable(SI_NIT, node, "onNewNIT", "CSILibController::onNewNIT(): m_pNIT = NULL");
}
void CSILibController::onNewNITOther(CSectionTree* node, DWORD) {
  onNewTable(SI_NIT_OTHER, node, "onNewNITOther",
             "CSILibController::onNewNITOther(): m_pNITOther = NULL");
}
void CSILibController::onNewBAT(CSectionTree* node, DWORD) {
  onNewTable(SI_BAT, node, "onNewBAT", "CSILibController::onNewBAT(): m_pBAT = NULL");
}
void CSILibController::onNewSDT(CSectionTree* node, DWORD) {
  onNewTable(SI_SDT, node, "onNewSDT", "CSILibController::onNewSDT(): m_pSDT = NULL");
}
void CSILibController::onNewEIT(CSectionTree* node, DWORD) {
  onNewTable(SI_EIT, node, "onNewEIT", "CSILibController::onNewEIT(): m_pEIT = NULL");
}
void CSILibController::onNewTDT(CSectionTree* node, DWORD) {
  onNewTable(SI_TDT, node, "onNewTDT", "CSILibController::onNewTDT(): m_pTDT = NULL");
}
void CSILibController::onNewTOT(CSectionTree* node, DWORD) {
  onNewTable(SI_TOT, node, "onNewTOT", "CSILibController::onNewTOT(): m_pTOT = NULL");
}
void CSILibController::onNewRST(CSectionTree* node, DWORD) {
  onNewTable(SI_RST, node, "onNewRST", "CSILibController::onNewRST(): m_pRST = NULL");
}
void CSILibController::onNewDIT(CSectionTree* node, DWORD) {
  onNewTable(SI_DIT, node, "onNewDIT", "CSILibController::onNewDIT(): m_pDIT = NULL");
}
void CSILibController::onNewSIT(CSectionTree* node, DWORD) {
  onNewTable(SI_SIT, node, "onNewSIT", "CSILibController::onNewSIT(): m_pSIT = NULL");
}
void CSILibController::onNewINT(CSectionTree* node, DWORD) {
  onNewTable(SI_INT, node, "onNewINT", "CSILibController::onNewINT(): m_pINT = NULL");
}
void CSILibController::onNewCAT(CSectionTree* node, DWORD) {
  onNewTable(SI_CAT, node, "onNewCAT", "CSILibController::onNewCAT(): m_pCAT = NULL");
}
void CSILibController::onNewTSDT(CSectionTree* node, DWORD) {
  onNewTable(SI_TSDT, node, "onNewTSDT", "CSILibController::onNewTSDT(): m_pTSDT = NULL");
}

void CSILibController::onNewPAT(CSectionTree* node, DWORD) {
  BOOL followPMTs = FALSE;
  {
    CMyCriticalSection::Guard guard(m_Lock, "onNewPAT");
    auto* pat = static_cast<CProgramAssociationTable*>(
        buildTable(SI_PAT, node, "CSILibController::onNewPAT(): m_pPAT = NULL"));
    if (!pat) return;
    // A PAT without services leaves the collector's PMT PID list as it was.
    if (pat->m_iNumberOfServices > 0) {
      // The section filter follows every PMT of the PAT, the network PID's entry included.
      std::vector<DWORD> pids(pat->m_pProgramMapPID.begin(), pat->m_pProgramMapPID.end());
      std::fill(pat->m_pScanningPID.begin(), pat->m_pScanningPID.end(), 1u);
      glbSectionCollector.SetPMTPIDList(pids.data(), static_cast<DWORD>(pids.size()));
    }
    notifyClients(*pat);
    // A count above 0 means some client wants PMTs, whose filters must follow the new PAT. The
    // answer is carried out of the block, so setScanPMT2 runs after the PAT has been filed and the
    // clients have been told.
    followPMTs = m_iRefCount[SI_PMT] > 0;
  }
  if (followPMTs) setScanPMT2();
}

void CSILibController::onNewPMT(CSectionTree* node, DWORD) {
  CMyCriticalSection::Guard guard(m_Lock, "onNewPMT");
  // This check and the next one just trace; neither ends the handler.
  if (!node) TraceMsg("CSiLibController::onNewPMT() pSectionTreeItem = NULL");
  if (!glbSectionCollector.m_bIsStarted)
    TraceMsg("CSILibController::onNewPMT() m_bIsStarted = FALSE");
  auto* pmt = static_cast<CProgramMapTable*>(
      buildTable(SI_PMT, node, "CSILibController::onNewPMT(): m_pPMT = NULL"));
  if (!pmt) return;
  const CProgramAssociationTable* pat = GetPAT();
  // Without a PAT the PMT's PID cannot be looked up and stays 0. This is the one path on which
  // clients are notified of a PMT directly.
  if (!pat) {
    TraceMsg("\nZorbSiLib::CSiLibController::onNewPMT: ASSERT(m_pPATRoot)\t");
    notifyClients(*pmt);
    return;
  }
  // While a PAT is held every entry is being scanned already: no further filter, and the
  // clients learn of PMTs from the lists.
  for (size_t i = 0; i < pat->m_pProgramNumber.size(); ++i) {
    // A PMT carries its program number as table id extension, and program numbers and PIDs share
    // an index in the PAT. With entry 7 on PID 256, a PMT of extension 7 gets m_wPMTPID 256. The
    // first match wins.
    if (pat->m_pProgramNumber[i] == pmt->m_wTableIDExtension) {
      pmt->m_wPMTPID = pat->m_pProgramMapPID[i];
      return;
    }
  }
  // The PMT remains in the list with PID 0, and the clients are not told.
  TraceImportant("CSILibController::onNewPMT(): Actual PID not found!");
}

// Takes no lock itself; both callers already hold it.
void CSILibController::deleteAllTables() {
  for (auto& root : m_pTableRoot) root.reset();
}

int CSILibController::startScan() {
  CMyCriticalSection::Guard guard(m_Lock, "startScan");
  std::vector<CApplicationBase*> clients = m_pClients;
  for (CApplicationBase* client : clients) client->startTableScans();
  return 0;
}

int CSILibController::stopScan() {
  CMyCriticalSection::Guard guard(m_Lock, "stopScan");
  // Comes first, so the clients switch their scans off while the counters still hold their values;
  // zeroing them earlier would spoil that count. It takes the lock again, which works because the
  // lock is re-entrant.
  pauseScan();
  glbSectionCollector.Reset();
  deleteAllTables();
  glbSectionCollector.ResetFilters();
  std::fill(std::begin(m_iRefCount), std::end(m_iRefCount), 0);
  return 0;
}

int CSILibController::pauseScan() {
  CMyCriticalSection::Guard guard(m_Lock, "pauseScan");
  glbSectionCollector.m_bIsStarted = FALSE;
  std::vector<CApplicationBase*> clients = m_pClients;
  // The counters are left to the clients' own switch-offs and are not zeroed here, unlike in
  // stopScan.
  for (CApplicationBase* client : clients) client->stopTableScans();
  return 0;
}

void CSILibController::Cleanup() {
  CMyCriticalSection::Guard guard(m_Lock, "Cleanup");
  // The dump level falls from its initial 3 to 1 and stays there if the controller is used again.
  // No client is called in this method, so the destructor can run it whatever has become of the
  // clients.
  m_iDumpLevel = 1;
  glbSectionCollector.Reset();
  deleteAllTables();
  std::fill(std::begin(m_iRefCount), std::end(m_iRefCount), 0);
}
