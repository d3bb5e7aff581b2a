// The main window's power handling: the suspend query (refused while a graph records or power
// saving is off), the graphs stopped for a suspend and started again on resume, and logind's
// side of it: a block inhibitor held exactly while a query would be refused, a delay inhibitor
// that gives the graphs time to stop, and the sleep notices.
//
// Threads: GUI thread; the sleep notices arrive there.
#pragma once

#include "platform/power/Power.h"
#include "platform/core/Types.h"

class CGraphSlots;

class CPowerWatch {
 public:
  // The answer of a refused suspend query.
  static constexpr LONG kQueryDeny = 0x424D5144;

  // graphSlots: the graph slots whose graphs stop and start (may be null); must outlive the watch.
  explicit CPowerWatch(CGraphSlots* graphSlots) : m_pSlots(graphSlots) {}
  ~CPowerWatch() { Stop(); }
  CPowerWatch(const CPowerWatch&) = delete;
  CPowerWatch& operator=(const CPowerWatch&) = delete;

  // The suspend query (TRUE, or kQueryDeny), suspend and resume.
  LONG PowerSaveQuery();
  LONG PowerSaveBegin();
  LONG PowerSaveEnd();
  // -1 idle, 0 suspend refused, 1 suspend accepted, 2 graphs stopped.
  int GetPowerState() const { return m_nPowerState; }

  // Takes the inhibitors and watches the sleep notices; Stop releases them.
  void Start();
  void Stop();
  // The block inhibitor follows whether a suspend query would be refused now.
  void UpdateSleepBlock();
  BOOL IsSleepBlocked() const { return m_SleepBlock.Held() ? TRUE : FALSE; }

 private:
  void OnPrepareForSleep(bool beforeSleep);
  // Starts or stops the graphs of every slot.
  void RunGraphs(bool run);
  // Power saving off, or a graph records.
  bool RefusesSuspend() const;
  // The delay inhibitor that lets the graphs stop before a sleep (a failure is traced).
  void TakeSleepDelay();

  CGraphSlots* m_pSlots;
  int m_nPowerState = -1;
  platform::PowerInhibitor m_SleepBlock;
  platform::PowerInhibitor m_SleepDelay;
  bool m_bWatchingSleep = false;
};
