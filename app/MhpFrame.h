// The main window's side of the MHP browser: command 1050 starts the launcher, which hides the
// window, pauses the worker and releases the TV while the browser runs; jobs from the mailbox
// wait meanwhile and go on once the TV is back.
//
// Threads: the command on the GUI thread; HoldJob on the mailbox reader's thread; OnEnded on
// the launcher's. The lock is held alone, so it orders nothing across threads.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "epg/MhpLauncher.h"
#include "foundation/system/CmdLineProcess.h"
#include "settings/ProgramServices.h"

// What the MHP side needs of the main window.
class IMhpHost {
 public:
  virtual ~IMhpHost() = default;
  // A user's recording runs in some slot (releasing the graphs would end it).
  virtual BOOL AnyGraphRecording() = 0;
  // A refusal the user must confirm (GUI thread).
  virtual void Refuse(const char* textKey) = 0;
  // A job held during the browser goes on as if the mailbox reader had just taken it.
  virtual void HandOnJob(const CCmdLineParams& job) = 0;
};

class CMhpFrame {
 public:
  CMhpFrame(IMhpHost& host, CProgramServices& services)
      : m_host(host), m_pMhpLauncher(std::make_unique<CApplication>(services)) {}
  CMhpFrame(const CMhpFrame&) = delete;
  CMhpFrame& operator=(const CMhpFrame&) = delete;

  // Command 1050: refused while any graph records, else the browser's launcher starts.
  void CmdStartMhp();
  // TRUE while the launcher runs (from its start until it reported its end).
  BOOL IsActive();
  // Keeps a job that arrives while the launcher runs; TRUE when kept.
  BOOL HoldJob(const CCmdLineParams& job);
  // The launcher's end: the held jobs are handed on, oldest first.
  void OnEnded();

 private:
  IMhpHost& m_host;
  std::recursive_mutex m_MhpLock;
  bool m_bMhpActive = false;
  std::vector<CCmdLineParams> m_arrMhpJobs;
  // The last member: it goes first, so the launcher ends while every other member is there.
  std::unique_ptr<CApplication> m_pMhpLauncher;
};
