// The controller's scan switches: reference counts per kind of table and the section filters
// that go with them.
#include <algorithm>

#include "foundation/Trace.h"
#include "platform/threads/Wait.h"
#include "si/ProgramAssociationTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"

namespace {
void SleepPause(DWORD ms) { platform::Sleep(ms); }
}  // namespace

// A null pointer brings the default sleep back. The scan switches call the function with m_Lock
// held, so it must not wait for a thread that needs that lock.
void CSILibController::SetPauseFunction(PauseFunction pause) { m_pfnPause = pause; }

void CSILibController::pause(DWORD ms) {
  // The pointer is loaded once, so a change by another thread between the test and the call cannot
  // leave a null pointer to call.
  PauseFunction f = m_pfnPause.load();
  (f ? f : &SleepPause)(ms);
}

// The INT runs on a PID given by the caller, so its PID is the one stored when the scan started.
// Not meant for SI_PMT, whose PIDs come from the PAT.
WORD CSILibController::filterPid(SiTableKind kind) const {
  return kind == SI_INT ? m_wINTPID : kSiScanFilters[kind].m_wPID;
}

// The first on sets the filter and the matching off removes it; calls in between just count. On,
// on, off, off takes the counter through 1, 2, 1, 0, with AddFilter at the first step and
// RemoveFilter at the last. An off at 0 does nothing, and a further on for the INT ignores its
// pid.
void CSILibController::switchSingleTable(SiTableKind kind, BOOL on, WORD pid, const char* label) {
  CMyCriticalSection::Guard guard(m_Lock, label);
  int& counter = m_iRefCount[kind];
  if (counter > 0) {
    if (on) {
      ++counter;
    } else if (--counter == 0) {
      const WORD running = filterPid(kind);  // the INT's PID is the one it was started on
      glbSectionCollector.RemoveFilter(running);
      restoreSharedPidFilters(running, kind);
      pause(20);
    }
    return;
  }
  if (!on) return;
  // The last off removes the filter by this stored value, not by the pid passed with it.
  if (kind == SI_INT) m_wINTPID = pid;
  glbSectionCollector.SetTag(0);
  ++counter;
  glbSectionCollector.AddFilter(pid, kSiScanFilters[kind].m_cTableID, kSiScanFilters[kind].m_cMask);
  // Until this flag is set, OnDataArrival drops what the filter delivers. The last off leaves it
  // set, since other scans may still run.
  glbSectionCollector.m_bIsStarted = TRUE;
  pause(20);
  if (kind == SI_INT) TraceMsg("$ Start Scan INT. SectionPID: %d", pid);
}

// The section filter removes filters by PID, so the filters of other running scans on the
// same PID (SDT and BAT on 0x11, TDT and TOT on 0x14) are set again.
void CSILibController::restoreSharedPidFilters(WORD pid, SiTableKind removed) {
  for (int k = 0; k < SI_KIND_COUNT; ++k) {
    SiTableKind kind = static_cast<SiTableKind>(k);
    // With SDT and BAT both running, switching SDT off removes everything on 0x11; the loop then
    // passes over SI_SDT and sets the BAT filter again.
    if (kind == removed || kind == SI_PMT || m_iRefCount[kind] <= 0 || filterPid(kind) != pid)
      continue;
    glbSectionCollector.AddFilter(pid, kSiScanFilters[kind].m_cTableID,
                                  kSiScanFilters[kind].m_cMask);
  }
}

void CSILibController::setScanNIT(BOOL on) {
  switchSingleTable(SI_NIT, on, kSiScanFilters[SI_NIT].m_wPID, "setScanNIT");
}
void CSILibController::setScanBAT(BOOL on) {
  switchSingleTable(SI_BAT, on, kSiScanFilters[SI_BAT].m_wPID, "setScanBAT");
}
void CSILibController::setScanSDT(BOOL on) {
  switchSingleTable(SI_SDT, on, kSiScanFilters[SI_SDT].m_wPID, "setScanSDT");
}
void CSILibController::setScanEIT(BOOL on) {
  switchSingleTable(SI_EIT, on, kSiScanFilters[SI_EIT].m_wPID, "setScanEIT");
}
void CSILibController::setScanTDT(BOOL on) {
  switchSingleTable(SI_TDT, on, kSiScanFilters[SI_TDT].m_wPID, "setScanTDT");
}
void CSILibController::setScanTOT(BOOL on) {
  switchSingleTable(SI_TOT, on, kSiScanFilters[SI_TOT].m_wPID, "setScanTOT");
}
void CSILibController::setScanRST(BOOL on) {
  switchSingleTable(SI_RST, on, kSiScanFilters[SI_RST].m_wPID, "setScanRST");
}
void CSILibController::setScanDIT(BOOL on) {
  switchSingleTable(SI_DIT, on, kSiScanFilters[SI_DIT].m_wPID, "setScanDIT");
}
void CSILibController::setScanSIT(BOOL on) {
  switchSingleTable(SI_SIT, on, kSiScanFilters[SI_SIT].m_wPID, "setScanSIT");
}
void CSILibController::setScanPAT(BOOL on) {
  switchSingleTable(SI_PAT, on, kSiScanFilters[SI_PAT].m_wPID, "setScanPAT");
}
void CSILibController::setScanCAT(BOOL on) {
  switchSingleTable(SI_CAT, on, kSiScanFilters[SI_CAT].m_wPID, "setScanCAT");
}
void CSILibController::setScanTSDT(BOOL on) {
  switchSingleTable(SI_TSDT, on, kSiScanFilters[SI_TSDT].m_wPID, "setScanTSDT");
}
void CSILibController::setScanINT(BOOL on, WORD pid) { switchSingleTable(SI_INT, on, pid, "setScanINT"); }

// Opens the PMT filters of the first PAT entries, at most the PMT-at-once limit of them.
void CSILibController::openPMTFilters(const char* traceFormat, DWORD pauseMs) {
  // setScanPMT and setScanPMT2 test for a PAT first; here the pointer is used unchecked.
  CProgramAssociationTable* pat = GetPAT();
  int n = m_iPMTAtOnce;
  // With a limit of 4 and a PAT of 2 services, n becomes 2, while m_iPMTAtOnce itself stays 4.
  if (pat->m_iNumberOfServices < n) {
    TraceWarning("CSILibController: only %d PMT filters of %d, the PAT has no more entries",
                 pat->m_iNumberOfServices, n);
    n = pat->m_iNumberOfServices;
  }
  for (int i = 0; i < n; ++i) {
    glbSectionCollector.SetTag(static_cast<DWORD>(i));
    pat->m_pScanningPID[i] = 1;
    pat->m_pPIDIsOpen[i] = 1;
    TraceMsg(traceFormat, pat->m_pProgramMapPID[i]);
    glbSectionCollector.AddFilter(pat->m_pProgramMapPID[i], 0x02, 0xFF);
    glbSectionCollector.m_bIsStarted = TRUE;
    pause(pauseMs);
  }
}

// Clears the open marks; the filters themselves stay until the next stopScan.
void CSILibController::closePMTFilters() {
  CProgramAssociationTable* pat = GetPAT();
  int n = std::min(m_iPMTAtOnce, static_cast<int>(pat->m_iNumberOfServices));
  for (int i = 0; i < n; ++i) {
    if (!pat->m_pPIDIsOpen[i]) continue;
    pat->m_pPIDIsOpen[i] = 0;
    pause(20);
  }
}

// The counter changes before GetPAT is asked, so on and off stay balanced even when no PAT has
// arrived.
void CSILibController::setScanPMT(BOOL on) {
  CMyCriticalSection::Guard guard(m_Lock, "setScanPMT");
  int& counter = m_iRefCount[SI_PMT];
  if (on) {
    // Without a PAT the PAT handler opens the filters when the PAT arrives.
    if (counter++ == 0 && GetPAT()) openPMTFilters("PMT1 PID: %d", 30);
    return;
  }
  if (counter <= 0) return;
  if (counter-- == 1 && GetPAT()) closePMTFilters();
}

// Opens the filters without touching the SI_PMT counter, so no off belongs to this call.
void CSILibController::setScanPMT2() {
  CMyCriticalSection::Guard guard(m_Lock, "setScanPMT2");
  if (!GetPAT()) {
    TraceMsg("CSILibController::setScanPMT2() m_pPATRoot = NULL");
    return;
  }
  openPMTFilters("PMT2 PID: %d", 20);
}

// Scans the single PAT entry at index and shares the SI_PMT counter with setScanPMT. The off must
// name the same index as the on, since that index picks the filter to remove. Without a PAT
// nothing is counted; only the index is kept.
void CSILibController::setScanPMT3(BOOL on, WORD index) {
  CMyCriticalSection::Guard guard(m_Lock, "setScanPMT3");
  m_wPMTIndex = index;
  CProgramAssociationTable* pat = GetPAT();
  if (!pat) {
    TraceMsg("CSILibController::setScanPMT3() m_pPATRoot = NULL");
    return;
  }
  int& counter = m_iRefCount[SI_PMT];
  const bool inPAT = index < pat->m_pProgramMapPID.size();
  if (on && counter == 0) {
    // Counted before the range check, so the off that follows an index beyond the PAT still brings
    // the counter back to 0.
    ++counter;
    if (!inPAT) {
      TraceWarning("CSILibController::setScanPMT3() index %d beyond the %d PAT entries", index,
                   pat->m_iNumberOfServices);
      return;
    }
    // The limit outlasts this call: a later openPMTFilters opens just the first PAT entry until
    // m_iPMTAtOnce is set again.
    m_iPMTAtOnce = 1;
    glbSectionCollector.SetTag(1);
    pat->m_pScanningPID[index] = 1;
    pat->m_pPIDIsOpen[index] = 1;
    TraceMsg("PMT3 PID: %d", pat->m_pProgramMapPID[index]);
    glbSectionCollector.AddFilter(pat->m_pProgramMapPID[index], 0x02, 0xFF);
    glbSectionCollector.m_bIsStarted = TRUE;
    pause(20);
  } else if (!on && counter == 1) {
    --counter;
    if (inPAT && pat->m_pPIDIsOpen[index]) {
      glbSectionCollector.RemoveFilter(pat->m_pProgramMapPID[index]);
      pat->m_pPIDIsOpen[index] = 0;
      pause(20);
    }
  } else if (on) {
    ++counter;
  } else if (counter > 1) {
    --counter;
  }
}
