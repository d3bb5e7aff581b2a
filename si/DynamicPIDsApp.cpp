#include "si/DynamicPIDsApp.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "platform/threads/Priority.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "si/ProgramListApp.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"

namespace {

constexpr BYTE kAC3Descriptor = 0x6A;

bool Contains(const std::vector<DWORD>& list, DWORD pid) {
  return std::find(list.begin(), list.end(), pid) != list.end();
}

// The track to play from a new list: the one in use when it is still there, else the first.
void KeepOrFirst(LONG& pid, const std::vector<DWORD>& list) {
  if (!list.empty() && !Contains(list, static_cast<DWORD>(pid))) pid = static_cast<LONG>(list[0]);
}

}  // namespace

CDynamicPIDsApp::CDynamicPIDsApp() = default;

CDynamicPIDsApp::~CDynamicPIDsApp() {
  Stop();
  // A monitor thread that Stop gave up may still be in Run: the members go after it returned.
  StopAndWait(kStopTimeoutMs);
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CDynamicPIDsApp::~CDynamicPIDsApp()");
  if (CProgramListApp::IsChannelScanActive()) return;  // the scan's tables stay
  c.stopScan();
  c.Cleanup();
}

BOOL CDynamicPIDsApp::SetSectionFilter(ISectionFilterObject* filterObject) {
  return glbSectionCollector.SetSectionFilter(filterObject);
}

bool CDynamicPIDsApp::onOwnThread() const {
  const DWORD id = GetThreadID();
  return id != 0 && id == platform::CurrentThreadId();
}

BOOL CDynamicPIDsApp::Prepare(PIDChangeCallback callback, const DynPIDParam* param) {
  if (!param) {
    TraceErr("CDynamicPIDsApp::Start: Invalid Pointer!");
    return FALSE;
  }
  std::lock_guard<std::mutex> data(m_DataLock);
  glbSILibController.LoopThrough = TRUE;
  m_pfnCallback = callback;
  m_pContext = param->pContext;
  m_iState = stateScanPAT;
  m_iPMTIndex = -1;
  m_iChangeCounter = 0;
  m_Current.Assign(*param);
  m_Found = m_Current;
  m_bParked = false;
  m_bEnd = FALSE;
  return TRUE;
}

BOOL CDynamicPIDsApp::Start(PIDChangeCallback callback, const DynPIDParam* param) {
  if (onOwnThread()) {
    TraceErr("CDynamicPIDsApp::Start: refused on the monitor's own thread!");
    return FALSE;
  }
  if (GetState() != STATE_STOPPED) Stop();
  if (!Prepare(callback, param)) return FALSE;
  m_LoopWake.Reset();
  m_LoopEnded.Reset();
  if (!CWorkerThread::Start(THREAD_PRIORITY_NORMAL)) {
    TraceErr("CDynamicPIDsApp::Start: the monitor's thread did not start!");
    m_bEnd = TRUE;
    m_LoopEnded.Set();
    return FALSE;
  }
  return TRUE;
}

void CDynamicPIDsApp::StopRun() {
  if (!IsRunning()) return;
  m_bEnd = TRUE;
  // The loop's own word that it has ended, instead of a fixed pause for it to notice; the loop
  // itself (a callback of its step) cannot wait for its own end.
  m_LoopWake.Set();
  if (!onOwnThread()) (void)m_LoopEnded.Wait(kStopTimeoutMs);
}

void CDynamicPIDsApp::Stop() {
  if (onOwnThread()) {
    TraceErr("CDynamicPIDsApp::Stop: refused on the monitor's own thread!");
    return;
  }
  if (!CProgramListApp::IsChannelScanActive()) glbSILibController.LoopThrough = FALSE;
  StopRun();
  if (GetState() != STATE_STOPPED) CWorkerThread::Stop(kStopTimeoutMs);
  std::lock_guard<std::mutex> data(m_DataLock);
  releaseScans();
  m_pfnCallback = nullptr;
  m_iPMTIndex = -1;
  m_iChangeCounter = 0;
  m_pContext = nullptr;
  m_Current.Clear();
  m_Found.Clear();
  m_iState = stateScanPAT;
  m_bEnd = TRUE;
}

// Switches the monitor's scans off: all of them, tables included, unless a channel scan owns
// the tables; then only its own. Its PAT and PMT flags are cleared either way, so no other
// client's scan start switches them on again.
void CDynamicPIDsApp::releaseScans() {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CDynamicPIDsApp::releaseScans()");
  if (CProgramListApp::IsChannelScanActive())
    stopTableScans();
  else
    stopScan();
  m_bScan[SI_PAT] = FALSE;
  m_bScan[SI_PMT] = FALSE;
}

int CDynamicPIDsApp::Run() {
  while (!m_bEnd) {
    Step();
    if (m_bEnd) break;
    (void)m_LoopWake.Wait(m_dwHalfCycleMs);
    if (m_bEnd) break;
    (void)m_LoopWake.Wait(m_dwHalfCycleMs);
  }
  {
    std::lock_guard<std::mutex> data(m_DataLock);
    releaseScans();
  }
  TraceImportant("xxxx: CleanUp DynamicPIDs");
  m_LoopEnded.Set();
  return 0;
}

void CDynamicPIDsApp::Step() {
  PIDChangeCallback callback = nullptr;
  CPIDData change;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> data(m_DataLock);
    CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "CDynamicPIDsApp::Run()");
    if (park()) return;
    bool report = false;
    runState(report);
    if (report) {
      callback = m_pfnCallback;
      change = m_Current;
      context = m_pContext;
    }
  }
  // Outside every lock: the receiver may take its own locks.
  if (callback) {
    const DynPIDParam param = change.ToParam(context);
    callback(&param);
  }
}

// TRUE while a channel scan runs: the monitor's scans are off and it does nothing. Once the
// scan is over it starts again from the PAT.
bool CDynamicPIDsApp::park() {
  if (CProgramListApp::IsChannelScanActive()) {
    if (!m_bParked) {
      TraceMsg("CDynamicPIDsApp::Run() channel scan running, PID monitor waits");
      stopTableScans();
      m_bScan[SI_PAT] = FALSE;
      m_bScan[SI_PMT] = FALSE;
      m_bParked = true;
    }
    return true;
  }
  if (m_bParked) {
    m_bParked = false;
    m_iState = stateScanPAT;
  }
  return false;
}

void CDynamicPIDsApp::setState(int state, bool noteTime) {
  if (noteTime) m_dwStateTime = platform::TickCount();
  m_iState = state;
}

bool CDynamicPIDsApp::elapsed(DWORD ms) const {
  return platform::TickReached(platform::TickCount(), m_dwStateTime + ms);
}

void CDynamicPIDsApp::runState(bool& report) {
  switch (m_iState) {
    case stateScanPAT:
      stopScan();
      m_iPMTIndex = -1;
      ScanPAT(TRUE);
      setState(stateWaitForPAT, true);
      break;
    case stateWaitForPAT: {
      TableStatus status;
      GetTableStatus(status, 0);
      if (status.m_bPAT) {
        setState(stateAnalysePAT, false);
      } else if (elapsed(kTableTimeoutMs)) {
        TraceMsg("CDynamicPIDsApp::Run() Timeout stateWaitForPAT");
        setState(stateStopAll, false);
      }
      break;
    }
    case stateAnalysePAT: {
      WORD pmtPID = 0;
      const WORD serviceID = static_cast<WORD>(m_Current.m_iServiceID);
      if (FindPMTPID(serviceID, pmtPID, m_iPMTIndex)) {
        m_Current.m_iPMTPID = pmtPID;
        TraceMsg("Info: CDynamicPIDsApp::stateAnalysePAT() Found PMT-PID: %u for ServiceID: %u",
                 unsigned(pmtPID), unsigned(serviceID));
        setState(stateScanPMT, false);
      } else {
        m_iPMTIndex = -1;
        TraceMsg("CDynamicPIDsApp::stateAnalysePAT() PMT-PID for ServiceID: %u not found!",
                 unsigned(serviceID));
        TraceMsg("CDynamicPIDsApp::Run() Error stateAnalysePAT");
        setState(stateStopAll, false);
      }
      break;
    }
    case stateScanPMT:
      if (m_iPMTIndex < 0) {
        TraceMsg("CDynamicPIDsApp::stateScanPMT() Invalid PMT-Index!");
        TraceImportant("CDynamicPIDsApp::Run() Error stateScanPMT");
        setState(stateStopAll, false);
      } else {
        ScanPMT(TRUE, static_cast<WORD>(m_iPMTIndex));
        setState(stateWaitForPMT, true);
      }
      break;
    case stateWaitForPMT: {
      TableStatus status;
      GetTableStatus(status, static_cast<WORD>(m_Current.m_iPMTPID));
      // The PMT of this service from this PID, not merely as many PMTs as the PAT has services.
      if (status.m_bPAT && servicePMT(true)) {
        setState(stateAnalysePMT, false);
      } else if (elapsed(kTableTimeoutMs)) {
        TraceMsg("CDynamicPIDsApp::Run() Timeout stateWaitForPMT");
        setState(stateStopAll, false);
      }
      break;
    }
    case stateAnalysePMT:
      if (analysePMT()) {
        setState(stateComparePIDs, false);
      } else {
        TraceMsg("CDynamicPIDsApp::Run() Error stateAnalysePMT");
        setState(stateStopAll, false);
      }
      break;
    case stateComparePIDs:
      if (comparePIDs(report) == 1)
        setState(stateScanPMT, false);
      else
        setState(stateWaitBeforeCheck, true);
      break;
    case stateStopAll:
      stopScan();
      setState(stateWaitBeforeRescan, true);
      break;
    case stateWaitBeforeRescan:
      if (elapsed(kRescanDelayMs)) {
        TraceMsg("CDynamicPIDsApp::Run() Rescan All");
        setState(stateScanPAT, false);
      }
      break;
    case stateWaitBeforeCheck:
      if (elapsed(kCheckIntervalMs)) {
        refetchTables();
        setState(stateWaitForPAT, true);
      }
      break;
    default: setState(stateScanPAT, false); break;
  }
}

// Forgets the PAT and the PMTs and lets both arrive again, so a new PAT (a service moved to
// another PMT PID) is analysed like the first one. Deleting the PAT too keeps repeated copies of
// one version from piling up in its list once the collector's trees are gone.
void CDynamicPIDsApp::refetchTables() {
  CSILibController& c = glbSILibController;
  glbSectionCollector.Reset();
  c.DeleteTableList(SI_PMT);
  c.DeleteTableList(SI_PAT);
  glbSectionCollector.ResetFilters();
  c.ResetRefCount(SI_PMT);
  // The PAT scan keeps its count; its filter has to be set again.
  const SiScanFilter& pat = kSiScanFilters[SI_PAT];
  glbSectionCollector.AddFilter(pat.m_wPID, pat.m_cTableID, pat.m_cMask);
  glbSectionCollector.m_bIsStarted = TRUE;
}

const CProgramMapTable* CDynamicPIDsApp::servicePMT(bool requirePID) const {
  for (const CTableBase* t = glbSILibController.GetTableList(SI_PMT); t;
       t = t->m_pNextTable.get()) {
    const auto* pmt = static_cast<const CProgramMapTable*>(t);
    if (pmt->m_wTableIDExtension != static_cast<WORD>(m_Current.m_iServiceID)) continue;
    if (requirePID && pmt->m_wPMTPID != static_cast<WORD>(m_Current.m_iPMTPID)) continue;
    return pmt;
  }
  return nullptr;
}

bool CDynamicPIDsApp::analysePMT() {
  const CProgramMapTable* pmt = servicePMT(false);
  if (!pmt) return false;
  bool firstAudio = true;
  bool firstAC3 = true;
  for (const CStreamData* s = pmt->m_pStreams.get(); s; s = s->m_pNext.get()) {
    const DWORD pid = s->m_wElementaryPID;
    if (s->m_cStreamType == 0x01 || s->m_cStreamType == 0x02) m_Found.m_iVideoPID = LONG(pid);
    if (s->m_cStreamType == 0x03 || s->m_cStreamType == 0x04) {
      if (firstAudio) m_Found.m_AudioPIDs.clear();
      firstAudio = false;
      m_Found.m_iAudioPID = LONG(pid);
      if (!Contains(m_Found.m_AudioPIDs, pid)) m_Found.m_AudioPIDs.push_back(pid);
    }
    for (const CDescriptorBase* d = s->m_pDescriptors->m_pNext.get(); d; d = d->m_pNext.get()) {
      if (d->m_cDescriptorTag != kAC3Descriptor) continue;
      if (firstAC3) m_Found.m_AC3PIDs.clear();
      firstAC3 = false;
      m_Found.m_iAC3PID = LONG(pid);
      if (!Contains(m_Found.m_AC3PIDs, pid)) m_Found.m_AC3PIDs.push_back(pid);
    }
  }
  return true;
}

// Compares the PIDs at the same list positions. Once a difference has been seen before, the
// track in use follows its position. TRUE when a difference was seen.
bool CDynamicPIDsApp::comparePIDLists(std::vector<DWORD>& current, const std::vector<DWORD>& found,
                                      LONG& currentPID, const char* traceFormat) {
  bool difference = found.size() > current.size();
  const size_t n = std::min(found.size(), current.size());
  for (size_t i = 0; i < n; ++i) {
    if (found[i] == current[i]) continue;
    difference = true;
    if (m_iChangeCounter >= 1 && currentPID == LONG(current[i])) {
      TraceInfo(traceFormat, int(i + 1), int(currentPID), int(found[i]));
      currentPID = LONG(found[i]);
    }
  }
  return difference;
}

// 1 when this comparison saw a difference, else 2. On the second comparison that sees one the
// current set takes the found one and `report` asks for the callback.
int CDynamicPIDsApp::comparePIDs(bool& report) {
  bool difference = m_Current.m_iVideoPID != m_Found.m_iVideoPID;
  difference |= comparePIDLists(m_Current.m_AudioPIDs, m_Found.m_AudioPIDs, m_Current.m_iAudioPID,
                                "CDynamicPIDsApp::stateComparePIDs: %i. Audio-PID from %i to %i "
                                "was changed.");
  difference |= comparePIDLists(m_Current.m_AC3PIDs, m_Found.m_AC3PIDs, m_Current.m_iAC3PID,
                                "CDynamicPIDsApp::stateComparePIDs: %i. AC3-PID from %i to %i "
                                "was changed.");
  if (difference) ++m_iChangeCounter;
  if (m_iChangeCounter != 2) return difference ? 1 : 2;
  if (!m_pfnCallback) {
    TraceErr("CDynamicPIDsApp::stateComparePIDs() PIDChangeCallback = NULL");
    return difference ? 1 : 2;
  }
  m_Current.m_AudioPIDs = m_Found.m_AudioPIDs;
  m_Current.m_AC3PIDs = m_Found.m_AC3PIDs;
  KeepOrFirst(m_Current.m_iAudioPID, m_Current.m_AudioPIDs);
  KeepOrFirst(m_Current.m_iAC3PID, m_Current.m_AC3PIDs);
  TraceInfo("CDynamicPIDsApp::stateComparePIDs: Video-PID from %i to %i was changed.",
            int(m_Current.m_iVideoPID), int(m_Found.m_iVideoPID));
  m_Current.m_iVideoPID = m_Found.m_iVideoPID;
  report = true;
  m_iChangeCounter = 0;
  TraceImportant("CDynamicPIDsApp::stateComparePIDs() change PID's");
  return difference ? 1 : 2;
}
