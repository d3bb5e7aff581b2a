// The main window's entry points that the rest of the program knows it by, handed over to the
// objects that own the work; and the info view's data.
#include "app/MainFrame.h"

#include "app/ColorBar.h"
#include "app/SignalWatch.h"
#include "channels/TreeItem.h"
#include "settings/EpgHelperApi.h"

// ----- Tuning and recording -----

void CMainFrame::CmdSetCurrItem(BOOL flag, CTreeItem* item) { m_tuning.CmdSetCurrItem(flag, item); }
// A null item, or one of a class other than CTreeItem, reaches CmdSetCurrItem as null, which
// stands for the tree's selected item, so a foreign item tunes the selection instead of being
// refused.
void CMainFrame::ExecCmdSetTreeItem(BOOL flag, ITreeItem* item) {
  // Only the channel tree's items are handed over; anything else is no item.
  m_tuning.CmdSetCurrItem(flag, dynamic_cast<CTreeItem*>(item));
}
void CMainFrame::ExecCmdSelTreeItem(const std::string& key, BOOL tune) {
  m_tuning.ExecCmdSelTreeItem(key, tune);
}
// Moves the tree's selection to the channel the graph is on by looking up that channel's key. It
// passes FALSE because the graph is already there and must not be tuned again; a null graph leaves
// the selection as it is.
void CMainFrame::ExecCmdSelTreeItem(CFilterGraph* graph) {
  ChannelInfo info{};
  // The key is read through the pointer GetChannelInfo returns, not from info itself, so info has
  // to stay in scope for the whole call.
  if (graph) ExecCmdSelTreeItem(graph->GetChannelInfo(&info)->szKey, FALSE);
}
BOOL CMainFrame::CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job) {
  return m_tuning.CmdRecordStart(graph, file, mode, job);
}
void CMainFrame::CmdRecordStop(CFilterGraph* graph) { m_tuning.CmdRecordStop(graph); }
void CMainFrame::ChangePIDs(int kind, CTreeItem* item, BOOL ac3) {
  m_tuning.ChangePIDs(kind, item, ac3);
}
// The counterpart of ChangePIDs for callers that only know ITreeItem. The cast gives null for an
// item of another class, and that null is passed on with kind and ac3 unchanged.
void CMainFrame::ChangeItemPIDs(int kind, ITreeItem* item, BOOL ac3) {
  m_tuning.ChangePIDs(kind, dynamic_cast<CTreeItem*>(item), ac3);
}
void CMainFrame::ChangeDolby(BOOL flag, BOOL on) { m_tuning.ChangeDolby(flag, on); }
void CMainFrame::PlayNextFile() { m_tuning.PlayNextFile(); }
BOOL CMainFrame::CmdSearchDlg() { return m_scans.CmdSearchDlg(); }

// ----- OSD and display state -----

void CMainFrame::ShowOsd(QWidget* window, DWORD milliseconds) {
  m_display.ShowOsd(window, milliseconds);
}
void CMainFrame::OnGraphStatus(const GraphStatus& status) { m_display.OnGraphStatus(status); }
void CMainFrame::ShowHideButtons(const GraphStatus& status) { m_display.ShowHideButtons(status); }
void CMainFrame::SetCamState(int state) { m_display.SetCamState(state); }
// This and ShowButton call static functions of CFrameDisplay, so they work on the bar passed in
// and need no display object.
BOOL CMainFrame::ChangeButtonIcon(CColorBar* bar, UINT id, UINT hoverPicture, UINT idlePicture) {
  return CFrameDisplay::ChangeButtonIcon(bar, id, hoverPicture, idlePicture);
}
BOOL CMainFrame::ShowButton(CColorBar* bar, UINT id, BOOL show) {
  return CFrameDisplay::ShowButton(bar, id, show);
}
// Goes to the graph commands, not to m_display like its neighbours.
void CMainFrame::SetVideoRenderState(CFilterGraph* graph, int state) {
  m_graphs.SetVideoRenderState(graph, state);
}

// ----- Keys and power -----

void CMainFrame::OnIRCommand(DWORD keyCode, int repeat) { m_input.OnIRCommand(keyCode, repeat); }
void CMainFrame::OnKeyboardCommand(WORD virtualKey, int count) {
  m_input.OnKeyboardCommand(virtualKey, count);
}
LONG CMainFrame::PowerSaveQuery() { return m_power.PowerSaveQuery(); }
LONG CMainFrame::PowerSaveBegin() { return m_power.PowerSaveBegin(); }
LONG CMainFrame::PowerSaveEnd() { return m_power.PowerSaveEnd(); }

// ----- Scheduled jobs -----

void CMainFrame::StartTimerRecord(const CCmdLineParams& job) { m_jobs.StartTimerRecord(job); }
// The path is handed on by reference, so whatever the job object writes into it comes back to the
// caller.
BOOL CMainFrame::ExecCmdStartRecord(std::string& file, int fileMode) {
  return m_jobs.ExecCmdStartRecord(file, fileMode);
}
int CMainFrame::CheckNextTimer() { return m_jobs.CheckNextTimer(); }
// May be called from any thread, so it touches no window state here and leaves the change of
// thread to m_jobs.
void CMainFrame::ExecuteTimerOption(int timerOption) { m_jobs.ExecuteTimerOption(timerOption); }
void CMainFrame::StartAutoEPGUpdate() { m_jobs.StartAutoEPGUpdate(); }
int CMainFrame::CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item) {
  return m_jobs.CmdTaskDlg(parent, mode, item);
}

// ----- Periodic checks -----

void CMainFrame::OnTEv_LockState() { m_periodic.OnTEv_LockState(); }
void CMainFrame::OnTEv_DrvStatus() { m_periodic.OnTEv_DrvStatus(); }

// ----- MHP -----

void CMainFrame::StopWorkerThread(DWORD timeoutMs) { m_periodic.StopWorker(timeoutMs); }
// Has to reach the same object as StopWorkerThread, since m_periodic owns the worker that both act
// on.
void CMainFrame::RestartWorkerThread() { m_periodic.RestartWorker(); }
void CMainFrame::OnMhpEnded() { m_mhp.OnEnded(); }

// ----- The info view's data -----

void CMainFrame::SetEpgInfoValid(BOOL valid) { m_signal.SetEpgInfoValid(valid); }

// Events that arrive while the EPG information is marked invalid are dropped, not kept, so they
// must be sent again once SetEpgInfoValid has marked it valid.
void CMainFrame::SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) {
  if (m_pInfoView && m_signal.IsEpgInfoValid()) (void)m_pInfoView->SetEpgEvents(events, count, repaint);
}

// Unlike the event list, this is not held back by the validity mark; info is passed on unchecked,
// null included.
void CMainFrame::SetInfoProgram(const PROGRAM_INFO* info) {
  if (m_pInfoView) m_pInfoView->SetProgramInfo(info, TRUE);
}

void CMainFrame::SetInfoStreamFormat(int pictureFormat, int audioMark) {
  if (m_pInfoView) m_pInfoView->SetStreamFormat(pictureFormat, audioMark, TRUE);
}

void CMainFrame::SetInfoChannel(const ChannelInfo& info) {
  if (m_pInfoView) m_pInfoView->SetChannel(info, TRUE);
}

// Only reads the validity mark and never changes it, so a caller that wants the no-signal display
// calls SetEpgInfoValid(FALSE) first.
void CMainFrame::ResetInfo() {
  // Comes before the view check so that the present and following events are cleared even when
  // there is no info view.
  if (IEpgHelper* helper = glbSettings->GetEpgHelper()) helper->ClearPresentFollowing();
  if (!m_pInfoView) return;
  // Valid information means the view is just emptied; otherwise it shows that there is no signal.
  if (m_signal.IsEpgInfoValid())
    m_pInfoView->ClearInfo(TRUE);
  else
    m_pInfoView->ShowNoSignal(TRUE);
}
