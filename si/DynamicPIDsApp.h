// The dynamic PID monitor: watches the PAT and the PMT of the tuned service on a worker thread
// of its own and reports, through a callback, when the video, audio or AC-3 PIDs of the PMT
// differ from those in use. The digital and the network graph each own one; the digital graph
// starts it after every tune and stops it before it retunes or goes away.
//
// The state loop runs one state action per cycle of 100 ms: scan the PAT, wait for it, find the
// service's PMT PID, scan that PMT, wait for it, analyse it, compare; then every 3 s the PAT and
// PMT are fetched again. Errors and time-outs (40 s for PAT or PMT) stop everything and rescan
// from the PAT 1.5 s later. A difference is reported on the second comparison that sees one.
//
// Threads: Start, StopRun and Stop run on the graph's thread (they are refused on the monitor's
// own thread, with a trace); the state loop and the callback run on the monitor's thread. The
// monitor shares the SI controller with every client and its rescans delete every table, so
// while a channel scan runs (CProgramListApp::IsChannelScanActive) it stays parked: its own
// scans off, nothing touched, and a full rescan once the scan is over.
#pragma once

#include <atomic>
#include <mutex>

#include "foundation/WorkerThread.h"
#include "platform/core/Types.h"
#include "platform/threads/Wait.h"
#include "si/DataApp.h"
#include "si/DynPIDParam.h"
#include "si/PIDData.h"
#include "si/SectionFilterObject.h"

class CProgramMapTable;

class CDynamicPIDsApp : public CWorkerThread, public CDataApp {
 public:
  // The PID-change callback. Contract:
  // - it runs on the monitor's own thread, without any lock of the SI library held;
  // - the record is a fresh copy made for this call: context, the monitored service's id, the
  //   video, audio and AC-3 PIDs to use (the audio and AC-3 tracks at the same list position
  //   as before the change) and both track lists; the arrays live only for the call;
  // - it must return at once and must not touch the graph or the monitor (Start and Stop are
  //   refused here): it copies the record (CPIDData::Assign) and posts the copy to the GUI
  //   thread. There the receiver drops a change whose service id is not the tuned service's,
  //   stores the new PIDs into the channel item first, and then switches the graph's PIDs.
  using PIDChangeCallback = void (*)(const DynPIDParam* param);

  enum MonitorState {
    stateScanPAT = 0,
    stateWaitForPAT = 1,
    stateAnalysePAT = 2,
    stateScanPMT = 3,
    stateWaitForPMT = 4,
    stateAnalysePMT = 5,
    stateComparePIDs = 6,
    stateStopAll = 7,
    stateWaitBeforeRescan = 8,
    stateWaitBeforeCheck = 9,
  };
  static constexpr DWORD kTableTimeoutMs = 40000;
  static constexpr DWORD kRescanDelayMs = 1500;
  static constexpr DWORD kCheckIntervalMs = 3000;
  static constexpr DWORD kStopTimeoutMs = 626;

  CDynamicPIDsApp();
  ~CDynamicPIDsApp() override;

  // Takes the callback and the PID set in use and starts watching (a monitor that runs is
  // stopped first). 1 when the thread runs; 0 without a record, when the thread cannot start,
  // or on the monitor's own thread (traced).
  BOOL Start(PIDChangeCallback callback, const DynPIDParam* param);
  // Asks the state loop to end and, when the thread runs, wakes it from its pause and waits
  // until the loop has ended (at most the stop limit, 626 ms; not on the monitor's own thread):
  // what follows never overlaps it.
  void StopRun();
  // Ends the loop and the thread (626 ms limit), switches the monitor's scans off and forgets
  // callback and PID sets. Refused on the monitor's own thread (traced).
  void Stop();

  // Hands the graph's section filter to the section collector, or with nullptr takes it back.
  // Returns 1. Call it without the SI controller's lock.
  static BOOL SetSectionFilter(ISectionFilterObject* filterObject);

  // The thread's work: the state loop, until StopRun or Stop.
  int Run() override;

  // Everything Start does but starting the thread, and one state action: the state loop calls
  // Step once per cycle; tests drive a monitor without its thread through these two.
  BOOL Prepare(PIDChangeCallback callback, const DynPIDParam* param);
  void Step();

  int GetMonitorState() const { return m_iState; }
  // Half of one cycle (50 ms); tests shorten it.
  void SetCyclePause(DWORD halfCycleMs) { m_dwHalfCycleMs = halfCycleMs; }

 private:
  bool onOwnThread() const;
  void runState(bool& report);
  void setState(int state, bool noteTime);
  bool elapsed(DWORD ms) const;
  bool park();
  void releaseScans();
  void refetchTables();
  const CProgramMapTable* servicePMT(bool requirePID) const;
  bool analysePMT();
  int comparePIDs(bool& report);
  bool comparePIDLists(std::vector<DWORD>& current, const std::vector<DWORD>& found,
                       LONG& currentPID, const char* traceFormat);

  std::mutex m_DataLock;  // callback, PID sets and state; taken before the controller's lock
  PIDChangeCallback m_pfnCallback = nullptr;
  std::atomic<int> m_iState{stateScanPAT};
  LONG m_iPMTIndex = -1;
  void* m_pContext = nullptr;
  CPIDData m_Current;  // the PIDs in use
  CPIDData m_Found;    // the PIDs of the latest PMT
  LONG m_iChangeCounter = 0;
  std::atomic<BOOL> m_bEnd{TRUE};
  bool m_bParked = false;
  DWORD m_dwStateTime = 0;  // tick count when the current wait began
  std::atomic<DWORD> m_dwHalfCycleMs{50};
  platform::Event m_LoopWake;              // cuts the loop's pause short for StopRun
  platform::Event m_LoopEnded{true, true};  // set while no state loop runs
};
