// The main window's side of the MHP browser: command 1050 starts the launcher, which hides the
// window, pauses the worker and releases the TV while the browser runs; jobs from the mailbox
// wait meanwhile and go on once the TV is back.

#include "app/MainFrame.h"
#include "foundation/Trace.h"

void CMainFrame::CmdStartMhp() {
  // Releasing the graphs for the browser would end every recording.
  if (m_pApp && m_pApp->IsAnyGraphRecording()) {
    Attention("IDS_MB_REOCRDACTIVE_MHP");
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  if (m_bMhpActive) {
    TraceMsg("Info: CMainFrame::CmdStartMhp() the MHP browser runs already");
    return;
  }
  // The launcher's last pass may still be returning after it reported its end.
  (void)m_pMhpLauncher->Stop(300);
  if (!m_pMhpLauncher->Start()) {
    TraceErr("CMainFrame::CmdStartMhp() the MHP launcher cannot start");
    return;
  }
  m_bMhpActive = true;
}

BOOL CMainFrame::IsMhpActive() {
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  return m_bMhpActive ? TRUE : FALSE;
}

BOOL CMainFrame::HoldJobDuringMhp(const CCmdLineParams& job) {
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  if (!m_bMhpActive) return FALSE;
  m_arrMhpJobs.push_back(job);
  TraceMsg("Info: job for %s waits for the end of the MHP browser", job.m_strServiceKey.c_str());
  return TRUE;
}

void CMainFrame::StopWorkerThread(DWORD timeoutMs) { m_periodic.StopWorker(timeoutMs); }

void CMainFrame::RestartWorkerThread() { m_periodic.RestartWorker(); }

void CMainFrame::OnMhpEnded() {
  // Under the lock the reader's thread cannot slip a newer job in before the held ones.
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  m_bMhpActive = false;
  std::vector<CCmdLineParams> jobs;
  jobs.swap(m_arrMhpJobs);
  for (const CCmdLineParams& job : jobs) OnRegistryCallback(&job);
}
