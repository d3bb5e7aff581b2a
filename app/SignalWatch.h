// The worker's looks at the tuned graph: the signal-lock check, which tunes the graph's service
// again when its lock is lost, and the driver status log written beside a recording (".drv").
// Also the guide-info-valid flag: present and following may be shown while it is set (the
// tuning sets it, a lost lock clears it).
//
// Threads: the checks on the worker, with the tuning lock and then the slot lock held while
// they look at the graph; what they change on the screen is handed to the GUI thread.
#pragma once

#include <atomic>

#include "app/CommandDispatcher.h"
#include "platform/core/Types.h"

class CGraphSlots;
class CProgramServices;
class CTuningCommands;

// The periodic checks' looks at the tuned graph.
class ISignalChecks {
 public:
  virtual void CheckSignalLock() = 0;
  virtual void LogDriverStatus() = 0;

 protected:
  ~ISignalChecks() = default;
};

class CSignalWatch : public ISignalChecks {
 public:
  // graphSlots may be null; everything must outlive the watch.
  CSignalWatch(CTuningCommands& tuning, IGuiQueue& gui, CProgramServices& services,
               CGraphSlots* graphSlots)
      : m_tuning(tuning), m_gui(gui), m_services(services), m_pSlots(graphSlots) {}
  CSignalWatch(const CSignalWatch&) = delete;
  CSignalWatch& operator=(const CSignalWatch&) = delete;

  // --- ISignalChecks (the worker) ---
  // A current graph without lock whose statistics say so is tuned again (past the recording
  // refusal); otherwise the info view's signal lines are cleared once the lock is back.
  void CheckSignalLock() override;
  // One line of the driver's counters in the current recording's ".drv" file.
  void LogDriverStatus() override;

  // Any thread.
  void SetEpgInfoValid(BOOL valid) { m_bEpgInfoValid = valid; }
  BOOL IsEpgInfoValid() const { return m_bEpgInfoValid.load(); }

 private:
  CTuningCommands& m_tuning;
  IGuiQueue& m_gui;
  CProgramServices& m_services;
  CGraphSlots* m_pSlots;
  std::atomic<int> m_bEpgInfoValid{0};
};
