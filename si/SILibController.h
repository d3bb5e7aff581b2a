// The centre of the SI library. Per kind of table it keeps a reference count of the clients
// that want it, sets and removes the matching section filters through the collector, builds a
// table object for each complete table the collector hands over, files it in its list (newest
// first) and tells the registered clients. There is one controller, glbSILibController.
//
// Locking: one re-entrant lock guards every field, the table lists and the client list. The
// collector holds it while it works on a section (its delivery thread), the clients' threads
// take it for scans and to read the lists. The collector's interface lock is taken inside it,
// never around it. Filter changes pause (20 ms, 30 ms per PMT PID in setScanPMT) with the lock
// held, so the section filter settles before the next change.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/core/Types.h"
#include "si/MyCriticalSection.h"
#include "si/SiTableKind.h"
#include "si/TableBase.h"

class CApplicationBase;
class CProgramAssociationTable;
class CSectionTree;

class CSILibController {
 public:
  CSILibController();
  // Runs Cleanup; the section collector must still exist (see SILibGlobals.cpp).
  virtual ~CSILibController();
  CSILibController(const CSILibController&) = delete;
  CSILibController& operator=(const CSILibController&) = delete;

  // Scan switches: 1 on, 0 off. The first switch-on of a kind sets its filter, the switch-off
  // that brings its counter back to 0 removes it.
  void setScanNIT(BOOL on);
  void setScanBAT(BOOL on);
  void setScanSDT(BOOL on);
  void setScanEIT(BOOL on);
  void setScanTDT(BOOL on);
  void setScanTOT(BOOL on);
  void setScanRST(BOOL on);
  void setScanDIT(BOOL on);
  void setScanSIT(BOOL on);
  void setScanPAT(BOOL on);
  void setScanCAT(BOOL on);
  void setScanTSDT(BOOL on);
  void setScanINT(BOOL on, WORD pid);
  // PMT scans: the PMT filters of the first PAT entries (at most the PMT-at-once limit), the
  // same again for a new PAT, and the filter of one PAT entry.
  void setScanPMT(BOOL on);
  void setScanPMT2();
  void setScanPMT3(BOOL on, WORD index);

  // Table handlers, called by the collector on its delivery thread with the node of a complete
  // table and the collector's tag (which they ignore).
  void onNewNIT(CSectionTree* node, DWORD tag);
  void onNewNITOther(CSectionTree* node, DWORD tag);
  void onNewBAT(CSectionTree* node, DWORD tag);
  void onNewSDT(CSectionTree* node, DWORD tag);
  void onNewEIT(CSectionTree* node, DWORD tag);
  void onNewTDT(CSectionTree* node, DWORD tag);
  void onNewTOT(CSectionTree* node, DWORD tag);
  void onNewRST(CSectionTree* node, DWORD tag);
  void onNewDIT(CSectionTree* node, DWORD tag);
  void onNewSIT(CSectionTree* node, DWORD tag);
  void onNewINT(CSectionTree* node, DWORD tag);
  void onNewPAT(CSectionTree* node, DWORD tag);
  void onNewCAT(CSectionTree* node, DWORD tag);
  void onNewPMT(CSectionTree* node, DWORD tag);
  void onNewTSDT(CSectionTree* node, DWORD tag);

  // The two steps of every handler: copy the node's base fields into the new table and hand
  // its payload bytes over (the node keeps the lengths and received marks: the collector
  // frees the bytes after the dispatch all the same); put the table at the head of a list,
  // deleting the other versions of the same table id and extension. Returns the new head (the
  // old one when there is no new table).
  void copySection2Table(CTableBase* newTable, CSectionTree* node);
  std::unique_ptr<CTableBase> addTable2List(std::unique_ptr<CTableBase> newTable,
                                            std::unique_ptr<CTableBase> head);

  // Switches on the flagged scans of every registered client. Returns 0.
  int startScan();
  // Switches everything off and deletes all tables and section trees. Returns 0.
  int stopScan();
  // Switches the clients' scans off; tables and section trees stay. Returns 0.
  int pauseScan();
  // Frees every table and section tree and sets the counters to 0; the filters, the client
  // list and LoopThrough stay.
  void Cleanup();

  // The client list, in registration order (CApplicationBase registers itself).
  void AddClient(CApplicationBase* client);
  void RemoveClient(CApplicationBase* client);

  CMyCriticalSection& GetLock() { return m_Lock; }
  // The newest table of a kind (its list runs on through m_pNextTable). Read under the lock.
  CTableBase* GetTableList(SiTableKind kind) const;
  CProgramAssociationTable* GetPAT() const;
  int GetRefCount(SiTableKind kind) const;
  // For a client that restarts one kind of scan by hand (the PID monitor's PMT check): deletes
  // that kind's list, and sets its counter to 0 without touching the filters.
  void DeleteTableList(SiTableKind kind);
  void ResetRefCount(SiTableKind kind);

  // How a filter change pauses; tests and benchmarks replace it. nullptr restores the sleep.
  using PauseFunction = void (*)(DWORD ms);
  void SetPauseFunction(PauseFunction pause);

  int m_iDumpLevel = 3;   // detail of the tables' text form
  int m_iPMTAtOnce = 3;   // how many PMT filters a PMT scan opens
  BOOL m_bSortServices = TRUE;  // the PAT sorts its entries by PMT PID
  std::atomic<BOOL> LoopThrough{TRUE};  // the collector drops sections while 0

 private:
  void switchSingleTable(SiTableKind kind, BOOL on, WORD pid, const char* label);
  void restoreSharedPidFilters(WORD pid, SiTableKind removed);
  WORD filterPid(SiTableKind kind) const;
  void openPMTFilters(const char* traceFormat, DWORD pauseMs);
  void closePMTFilters();
  void onNewTable(SiTableKind kind, CSectionTree* node, const char* label, const char* failText);
  CTableBase* buildTable(SiTableKind kind, CSectionTree* node, const char* failText);
  void notifyClients(CTableBase& table);
  void deleteAllTables();
  void pause(DWORD ms);

  CMyCriticalSection m_Lock;
  std::unique_ptr<CTableBase> m_pTableRoot[SI_KIND_COUNT];
  int m_iRefCount[SI_KIND_COUNT] = {};
  std::vector<CApplicationBase*> m_pClients;
  WORD m_wPMTIndex = 0;  // PAT entry index given to setScanPMT3
  WORD m_wINTPID = 0;    // PID of the running INT filter
  std::atomic<PauseFunction> m_pfnPause{nullptr};
};

extern CSILibController glbSILibController;

// The one place where the SI library is taken down at exit: stops the section filter's
// callbacks, then frees every table and tree. Call it from the main thread without the
// controller's lock, before the process ends.
void ShutdownSILib();
