// The MHP side of the main window.
#include "app/MhpFrame.h"

#include "app/CommandTable.h"
#include "foundation/Trace.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"

void CMhpFrame::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_POWER, [this] { CmdStartMhp(); });
}

void CMhpFrame::CmdStartMhp() {
  // Releasing the graphs for the browser would end every recording.
  if (m_pSlots && m_pSlots->IsAnyGraphRecording()) {
    m_window.Attention("IDS_MB_REOCRDACTIVE_MHP");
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

BOOL CMhpFrame::IsActive() {
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  return m_bMhpActive ? TRUE : FALSE;
}

BOOL CMhpFrame::HoldJob(const CCmdLineParams& job) {
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  if (!m_bMhpActive) return FALSE;
  m_arrMhpJobs.push_back(job);
  TraceMsg("Info: job for %s waits for the end of the MHP browser", job.m_strServiceKey.c_str());
  return TRUE;
}

void CMhpFrame::OnEnded() {
  // Under the lock the reader's thread cannot slip a newer job in before the held ones.
  std::lock_guard<std::recursive_mutex> guard(m_MhpLock);
  m_bMhpActive = false;
  std::vector<CCmdLineParams> jobs;
  jobs.swap(m_arrMhpJobs);
  for (const CCmdLineParams& job : jobs) m_jobs.HandOnJob(job);
}
