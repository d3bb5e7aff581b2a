// The main window's entry points that the rest of the program knows it by, handed over to the
// objects that own the work; and the info view's data.
#include "app/MainFrame.h"

#include "app/LeftBar.h"
#include "app/SignalWatch.h"
#include "channels/TreeItem.h"
#include "settings/EpgHelperApi.h"

// ----- Tuning and recording -----

void CMainFrame::CmdSetCurrItem(BOOL flag, CTreeItem* item) { m_tuning.CmdSetCurrItem(flag, item); }
void CMainFrame::ExecCmdSetTreeItem(BOOL flag, CTreeItem* item) { CmdSetCurrItem(flag, item); }
void CMainFrame::ExecCmdSelTreeItem(const std::string& key, BOOL tune) {
  m_tuning.ExecCmdSelTreeItem(key, tune);
}
void CMainFrame::ExecCmdSelTreeItem(CFilterGraph* graph) {
  ChannelInfo info{};
  if (graph) ExecCmdSelTreeItem(graph->GetChannelInfo(&info)->szKey, FALSE);
}
BOOL CMainFrame::CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job) {
  return m_tuning.CmdRecordStart(graph, file, mode, job);
}
void CMainFrame::CmdRecordStop(CFilterGraph* graph) { m_tuning.CmdRecordStop(graph); }
void CMainFrame::CmdTimeShift() { m_tuning.CmdTimeShift(); }
void CMainFrame::StopTimeShift(int recordPip, int playPip) {
  m_tuning.StopTimeShift(recordPip, playPip);
}
void CMainFrame::CmdSeekFw() { m_tuning.CmdSeekFw(); }
void CMainFrame::CmdSeekRw() { m_tuning.CmdSeekRw(); }
void CMainFrame::ChangePIDs(int kind, CTreeItem* item, BOOL ac3) {
  m_tuning.ChangePIDs(kind, item, ac3);
}
void CMainFrame::ChangeItemPIDs(int kind, ITreeItem* item, BOOL ac3) {
  m_tuning.ChangePIDs(kind, dynamic_cast<CTreeItem*>(item), ac3);
}
void CMainFrame::ChangeDolby(BOOL flag, BOOL on) { m_tuning.ChangeDolby(flag, on); }
void CMainFrame::PlayNextFile() { m_tuning.PlayNextFile(); }
void CMainFrame::OnTEv_DigitTimeout() { m_tuning.OnTEv_DigitTimeout(); }

// ----- OSD and display state -----

void CMainFrame::ShowOsd(QWidget* window, DWORD milliseconds) {
  m_display.ShowOsd(window, milliseconds);
}
void CMainFrame::OnOsdDelayed(int64_t lParam) { m_display.OnOsdDelayed(lParam); }
void CMainFrame::OnOsdInfo(int64_t lParam) { m_display.OnOsdInfo(lParam); }
void CMainFrame::OnTEv_Osd() { m_display.OnTEv_Osd(); }
void CMainFrame::CmdInfoOnOff() { m_display.CmdInfoOnOff(); }
void CMainFrame::CmdTreeOnOff() { m_display.CmdTreeOnOff(); }
void CMainFrame::OnGraphStatus(const GraphStatus& status) { m_display.OnGraphStatus(status); }
void CMainFrame::ShowHideButtons(const GraphStatus& status) { m_display.ShowHideButtons(status); }
void CMainFrame::SetPipButtonImage(int pip, BOOL hasGraph) {
  m_display.SetPipButtonImage(pip, hasGraph);
}
void CMainFrame::SetCamState(int state) { m_display.SetCamState(state); }
BOOL CMainFrame::ChangeButtonIcon(CColorBar* bar, UINT id, UINT hoverPicture, UINT idlePicture) {
  return CFrameDisplay::ChangeButtonIcon(bar, id, hoverPicture, idlePicture);
}
BOOL CMainFrame::ShowButton(CColorBar* bar, UINT id, BOOL show) {
  return CFrameDisplay::ShowButton(bar, id, show);
}
void CMainFrame::SetVideoRenderState(int state) { m_graphs.SetVideoRenderState(state); }
void CMainFrame::SetVideoRenderState(CFilterGraph* graph, int state) {
  m_graphs.SetVideoRenderState(graph, state);
}

// ----- Tree filters -----

void CMainFrame::CmdTVOn(BOOL refresh) {
  m_filters.SetTreeFilter(&CBDASettings::ShowTV, CFilterCommands::kTvButton, TRUE, refresh);
}
void CMainFrame::CmdTVOff(BOOL refresh) {
  m_filters.SetTreeFilter(&CBDASettings::ShowTV, CFilterCommands::kTvButton, FALSE, refresh);
}
void CMainFrame::CmdRadioOn(BOOL refresh) {
  m_filters.SetTreeFilter(&CBDASettings::ShowRadio, CFilterCommands::kRadio, TRUE, refresh);
}
void CMainFrame::CmdRadioOff(BOOL refresh) {
  m_filters.SetTreeFilter(&CBDASettings::ShowRadio, CFilterCommands::kRadio, FALSE, refresh);
}
void CMainFrame::CmdHeartOn(BOOL refresh) {
  m_filters.SetTreeFilter(&CBDASettings::ShowHeart, CFilterCommands::kHeart, TRUE, refresh);
}
void CMainFrame::CmdHeartOff(BOOL refresh) {
  m_filters.SetTreeFilter(&CBDASettings::ShowHeart, CFilterCommands::kHeart, FALSE, refresh);
}

// ----- Keys and power -----

void CMainFrame::OnIRCommand(DWORD keyCode, int repeat) { m_input.OnIRCommand(keyCode, repeat); }
void CMainFrame::OnKeyboardCommand(WORD virtualKey, int count) {
  m_input.OnKeyboardCommand(virtualKey, count);
}
int CMainFrame::GetLayoutID() { return m_input.GetLayoutID(); }
LONG CMainFrame::PowerSaveQuery() { return m_power.PowerSaveQuery(); }
LONG CMainFrame::PowerSaveBegin() { return m_power.PowerSaveBegin(); }
LONG CMainFrame::PowerSaveEnd() { return m_power.PowerSaveEnd(); }

// ----- Scheduled jobs -----

void CMainFrame::StartTimerRecord(const CCmdLineParams& job) { m_jobs.StartTimerRecord(job); }
BOOL CMainFrame::ExecCmdStartRecord(std::string& file, int fileMode) {
  return m_jobs.ExecCmdStartRecord(file, fileMode);
}
int CMainFrame::CheckNextTimer() { return m_jobs.CheckNextTimer(); }
void CMainFrame::ExecuteTimerOption(int timerOption) { m_jobs.ExecuteTimerOption(timerOption); }
void CMainFrame::CmdStandby() { m_jobs.CmdStandby(); }
void CMainFrame::CmdShutdown() { m_jobs.CmdShutdown(); }
void CMainFrame::CmdHibernate() { m_jobs.CmdHibernate(); }
void CMainFrame::StartAutoEPGUpdate() { m_jobs.StartAutoEPGUpdate(); }
int CMainFrame::CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item) {
  return m_jobs.CmdTaskDlg(parent, mode, item);
}
void CMainFrame::OnTEv_RecordTimer() { m_periodic.RecordTimerStep(); }

// ----- Periodic checks -----

void CMainFrame::OnTEv_LockState() { m_periodic.LockCheckStep(); }
void CMainFrame::OnTEv_DrvStatus() { m_periodic.DriverStatusStep(); }
int CMainFrame::OnTEv_SleepTimer() { return m_periodic.SleepTimerStep(); }
void CMainFrame::CmdSleepTimer() { m_periodic.CmdSleepTimer(); }
void CMainFrame::StartSleepTimer(int64_t seconds) { m_periodic.StartSleepTimer(seconds); }
void CMainFrame::SleepTimerOff() { m_periodic.SleepTimerOff(); }
void CMainFrame::OnSleepEntryTimer() { m_periodic.OnSleepEntryTimer(); }

// ----- MHP -----

void CMainFrame::StopWorkerThread(DWORD timeoutMs) { m_periodic.StopWorker(timeoutMs); }
void CMainFrame::RestartWorkerThread() { m_periodic.RestartWorker(); }
void CMainFrame::OnMhpEnded() { m_mhp.OnEnded(); }

// ----- The info view's data -----

void CMainFrame::SetEpgInfoValid(BOOL valid) { m_signal.SetEpgInfoValid(valid); }

void CMainFrame::SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) {
  if (m_pInfoView && m_signal.IsEpgInfoValid()) (void)m_pInfoView->SetEpgEvents(events, count, repaint);
}

void CMainFrame::SetInfoProgram(const PROGRAM_INFO* info) {
  if (m_pInfoView) m_pInfoView->SetProgramInfo(info, TRUE);
}

void CMainFrame::SetInfoStreamFormat(int pictureFormat, int audioMark) {
  if (m_pInfoView) m_pInfoView->SetStreamFormat(pictureFormat, audioMark, TRUE);
}

void CMainFrame::SetInfoChannel(const ChannelInfo& info) {
  if (m_pInfoView) m_pInfoView->SetChannel(info, TRUE);
}

void CMainFrame::ResetInfo() {
  if (IEpgHelper* helper = glbSettings->GetEpgHelper()) helper->ClearPresentFollowing();
  if (!m_pInfoView) return;
  if (m_signal.IsEpgInfoValid())
    m_pInfoView->ClearInfo(TRUE);
  else
    m_pInfoView->ShowNoSignal(TRUE);
}
