// The main window's side of the MHP browser: CMD_POWER starts the launcher, which hides the
// window, pauses the worker and releases the TV while the browser runs; jobs from the mailbox
// wait meanwhile and go on once the TV is back.
//
// Threads: the command on the GUI thread; HoldJob on the mailbox reader's thread; OnEnded on
// the launcher's. The lock is held alone, so it orders nothing across threads.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "app/FrameWindow.h"
#include "epg/MhpLauncher.h"
#include "foundation/system/CmdLineProcess.h"
#include "settings/ProgramServices.h"

class CCommandTable;
class ITelvanaApp;

// Where a job held during the browser goes on, as if the mailbox reader had just taken it (the
// scheduled jobs).
class IHeldJobs {
 public:
  virtual void HandOnJob(const CCmdLineParams& job) = 0;

 protected:
  ~IHeldJobs() = default;
};

class CMhpFrame {
 public:
  // window: where a refusal shows; graphSlots: whether a user's recording runs (may be null).
  CMhpFrame(IFrameWindow& window, IHeldJobs& jobs, ITelvanaApp* graphSlots,
            CProgramServices& services)
      : m_window(window), m_jobs(jobs), m_pSlots(graphSlots),
        m_pMhpLauncher(std::make_unique<CApplication>(services)) {}
  CMhpFrame(const CMhpFrame&) = delete;
  CMhpFrame& operator=(const CMhpFrame&) = delete;

  // CMD_POWER: refused while any graph records, else the browser's launcher starts.
  void RegisterCommands(CCommandTable& table);
  void CmdStartMhp();
  // TRUE while the launcher runs (from its start until it reported its end).
  BOOL IsActive();
  // Keeps a job that arrives while the launcher runs; TRUE when kept.
  BOOL HoldJob(const CCmdLineParams& job);
  // The launcher's end: the held jobs are handed on, oldest first.
  void OnEnded();

 private:
  IFrameWindow& m_window;
  IHeldJobs& m_jobs;
  ITelvanaApp* m_pSlots;
  std::recursive_mutex m_MhpLock;
  bool m_bMhpActive = false;
  std::vector<CCmdLineParams> m_arrMhpJobs;
  // The last member: it goes first, so the launcher ends while every other member is there.
  std::unique_ptr<CApplication> m_pMhpLauncher;
};
