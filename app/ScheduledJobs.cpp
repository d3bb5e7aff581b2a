#include "app/ScheduledJobs.h"

#include <QTimer>

#include <ctime>
#include <functional>

#include "app/CommandTable.h"
#include "app/GraphSlots.h"
#include "app/GuideCommands.h"
#include "app/TelvanaApp.h"
#include "app/TuningCommands.h"
#include "channels/TreeItem.h"
#include "epg/EpgViewDlg.h"
#include "foundation/PathHelpers.h"
#include "foundation/StartProcess.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "scheduler/FailedRuns.h"
#include "scheduler/TaskDlg.h"
#include "scheduler/TaskItem.h"
#include "scheduler/TaskSummary.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "si/BdaProgItem.h"

namespace {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The job launcher carries the action out after the program has closed; never while a graph
// records, as the program would not close and the machine would go down under the recording.
BOOL StartPowerAction(BOOL recording, int action, const char* command,
                      const std::function<void()>& prepare = {}) {
  if (recording) {
    TraceBeep();
    TraceMsg("Info: CMainFrame::%s: refused while recording!", command);
    return FALSE;
  }
  if (prepare) prepare();
  // The job launcher, beside the program (the folder ends with its separator).
  const std::string program = glbSettings->GetProgramFolder() + kLauncherFileName;
  DWORD exitCode = 0;
  const std::string argument = "-E;" + std::to_string(action);
  if (!StartProcessAndWait(program, {argument}, exitCode, FALSE, nullptr, TRUE)) {
    TraceErr("CMainFrame: %s %s cannot be started", program.c_str(), argument.c_str());
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CScheduledJobs::CScheduledJobs(IFrameWindow& window, CCommandDispatcher& commands,
                               CProgramServices& services, CGraphSlots* graphSlots,
                               CTuningCommands& tuning, CPeriodicChecks& checks,
                               CGuideCommands& guide)
    : m_window(window), m_commands(commands), m_services(services), m_pSlots(graphSlots),
      m_tuning(tuning), m_checks(checks), m_guide(guide) {}

void CScheduledJobs::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_AUTOEPGUPDATE, [this] { StartAutoEPGUpdate(); });
  table.Add(CMD_STANDBY, [this] { CmdStandby(); });
  table.Add(CMD_SHUTDOWN, [this] { CmdShutdown(); });
  table.Add(CMD_HIBERNATE, [this] { CmdHibernate(); });
  table.Add(CMD_TASKSUMMARY, [this] {
    CTaskSummary summary(m_services, m_window.DialogParent());
    (void)summary.DoModal();
  });
}

// ----- The mailbox -----

void CScheduledJobs::StartMailboxReader(void (*callback)(const CCmdLineParams*)) {
  std::string key, event;
  (void)CCmdLineProcess::SetRegistryCallback(callback);
  if (!CCmdLineProcess::GetRegistryKey("_BDA", key) || !CCmdLineProcess::Init("_BDA", event))
    return;
  CParamDevice* device = glbSettings->GetDevicePtr(1);
  if (!device) return;
  (void)m_CmdLineProcess.StartRegistryCheck(key.c_str(), event.c_str(),
                                            WORD(device->GetDeviceType()),
                                            WORD(device->GetDeviceIndex()));
}

void CScheduledJobs::StopRegistryCheck() { (void)m_CmdLineProcess.StopRegistryCheck(); }

void CScheduledJobs::OnMailboxJob(const CCmdLineParams& job) {
  // The record lives only during the reader's call; the GUI thread gets its own copy, one event
  // per job, so two jobs of one mailbox pass can neither overwrite nor lose each other.
  (void)m_commands.PostCommandToGui([this, job] { OnJobArrived(job); });
}

void CScheduledJobs::OnJobArrived(CCmdLineParams job) {
  if (auto* app = dynamic_cast<CTelvanaApp*>(m_pSlots))
    m_rules.SetStartupCommand(app->GetCommandLine());
  m_rules.OnJobArrived(std::move(job), Now());
}

BOOL CScheduledJobs::LookIntoMailbox() {
  if (glbSettings->IsStateFlag(STATE_CI_OPEN, 0)) {
    const DWORD now = platform::TickCount();
    // Without the CAM dialog the module cannot be ready either.
    const BOOL ready = m_services.m_pCamDlg.load() && glbSettings->IsCamReady() != 0;
    // Without a known opening time the 30 s count from the first look, so a job waits for
    // a missing module no longer than it would otherwise.
    DWORD opened = glbSettings->m_dwCIOpenTick;
    if (opened == 0) {
      if (m_dwCIWaitStart == 0) m_dwCIWaitStart = now ? now : 1;
      opened = m_dwCIWaitStart;
    }
    if (!ready && !platform::TickReached(now, opened + 30001)) return FALSE;
    if (!ready) TraceMsg("Info: OnTEv_RecordTimer() CI - Timout! Module not insert or ready!");
    if (IMainFrame* frame = m_services.m_pMainFrame.load())
      (void)frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_CAMSTATE, 5);
  }
  (void)m_CmdLineProcess.TriggerRegistryCheck();
  return TRUE;
}

// ----- Start -----

void CScheduledJobs::StartJobAfterGuideUpdate(const CCmdLineParams& job, bool waited) {
  QWidget* window = m_window.DialogParent();
  if (m_guide.IsUpdateRunning()) {
    QTimer::singleShot(50, window, [this, job] { StartJobAfterGuideUpdate(job, true); });
    return;
  }
  if (waited)
    QTimer::singleShot(200, window, [this, job] { StartJob(job); });
  else
    (void)m_commands.PostCommandToGui([this, job] { StartJob(job); });  // after the update's cancel
}

int CScheduledJobs::CheckNextTimerAfterGuideUpdate() {
  return m_rules.CheckNextTimerAfterGuideUpdate(Now(), kTaskEpgUpdateKey);
}

void CScheduledJobs::StartJob(const CCmdLineParams& job) {
  if (job.m_strServiceKey == kTaskEpgUpdateKey)
    StartAutoEPGUpdate();
  else
    StartTimerRecord(job);
}

void CScheduledJobs::StartTimerRecord(const CCmdLineParams& job) {
  TraceMsg("CMainFrame::StartTimerRecord()");
  CTreeItem* item = m_tuning.FindHiddenItem(job.m_strServiceKey);
  if (!item) {
    if (m_pTree) TraceMsg("CMainFrame::StartTimerRecord() Could't find Program");
    TraceMsg("CMainFrame::StartTimerRecord() pCmdLineParams == NULL");
    EndJobAtOnce();
    return;
  }
  TraceMsg("CMainFrame::StartTimerRecord() Step 1/3 ExecCmdSetTreeItem");
  m_tuning.CmdSetCurrItem(FALSE, item);
  // Only the job's own service is recorded: a tuning that failed or was refused leaves another
  // service (or none) in the current graph.
  CFilterGraph* graph = EngineGraph(m_services.GetCurrentGraph(FALSE));
  ChannelInfo info{};
  if (!graph || job.m_strServiceKey != graph->GetChannelInfo(&info)->szKey) {
    TraceErr("CMainFrame::StartTimerRecord() %s is not tuned, the job ends",
             job.m_strServiceKey.c_str());
    EndJobAtOnce();
    return;
  }
  TraceMsg("CMainFrame::StartTimerRecord() Step 2/3 ExecCmdStartRecord");
  std::string file = job.m_strFile;
  if (!ExecCmdStartRecord(file, job.m_nFM)) {
    TraceErr("CMainFrame::StartTimerRecord() the recording did not start, the job ends");
    // The job list shows the run as not recorded.
    (void)NoteFailedRun(job, Now());
    EndJobAtOnce();
    return;
  }
  TraceMsg("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer");
  m_rules.SetJobPip(graph->GetPipIndex());
  m_checks.StartCountDown(m_rules.RecordSeconds(job));
  glbSettings->SetStateFlags(STATE_USER_RECORDING, 0, FALSE);
}

BOOL CScheduledJobs::ExecCmdStartRecord(std::string& file, int fileMode) {
  return m_tuning.CmdRecordStart(EngineGraph(m_services.GetCurrentGraph(FALSE)), file, fileMode,
                                 TRUE);
}

void CScheduledJobs::EndJobAtOnce() {
  // The after-job check follows at the count-down's next step: the next job, or the
  // after-action, so a machine woken for this job does not stay on.
  m_checks.StartCountDown(0);
}

int CScheduledJobs::CheckNextTimer() { return m_rules.CheckNextTimer(Now()); }

void CScheduledJobs::ExecuteTimerOption(int timerOption) {
  switch (timerOption) {
    case 0: break;
    case 1: m_commands.OnGui([this] { (void)m_commands.DispatchCommand(CMD_POWEROFF); }); break;
    case 2: m_commands.OnGui([this] { CmdStandby(); }); break;
    case 3: m_commands.OnGui([this] { CmdShutdown(); }); break;
    case 4: m_commands.OnGui([this] { CmdHibernate(); }); break;
    default: TraceMsg("CMainFrame::ExecuteTimerOption() Invalid TimerOption!");
  }
}

void CScheduledJobs::OnCloseDlgCancel() {
  // The user keeps the program open: the job's after-action is dropped with it.
  m_checks.SleepTimerOff();
  EndJobHandling();
}

// ----- Power actions -----

void CScheduledJobs::CloseAfterPowerAction() {
  m_commands.OnGui([this] { m_window.CloseWindow(); });
}

void CScheduledJobs::CmdStandby() {
  // Standby leaves the session running: its screen saver works again meanwhile.
  if (StartPowerAction(AnyGraphRecording(), 2, "CmdStandby", [] { glbSettings->RestoreScreenSaver(); }))
    CloseAfterPowerAction();
}

void CScheduledJobs::CmdShutdown() {
  if (StartPowerAction(AnyGraphRecording(), 3, "CmdShutdown")) CloseAfterPowerAction();
}

void CScheduledJobs::CmdHibernate() {
  if (StartPowerAction(AnyGraphRecording(), 4, "CmdHibernate")) CloseAfterPowerAction();
}

// ----- Guide update, job dialog -----

void CScheduledJobs::StartAutoEPGUpdate() {
  // A job without favourites ends as any job does, so a waiting job still starts.
  if (glbSettings->m_arrEpgFavorites.empty()) {
    TraceMsg("CMainFrame::StartAutoEPGUpdate() no EPG Favorites available!");
    EndJobAtOnce();
    return;
  }
  (void)m_commands.DispatchCommand(CMD_EPG_PAPER_ON);
  if (!m_guide.GuideWindow()) {
    TraceErr("CMainFrame::StartAutoEPGUpdate() no guide window, the job ends");
    EndJobAtOnce();
    return;
  }
  // The count-down rests while the update runs; its end sets the close due when nothing else
  // follows, and the count-down then closes with the job's after-action.
  m_checks.RestCountDown(TRUE, TRUE);
  // A job that arrives meanwhile cancels the update instead of waiting for its end.
  m_rules.SetBusy(false);
  QPointer<CEpgViewDlg> view = m_guide.GuideWindow();
  (void)m_commands.PostToGui([view] {
    if (view)
      (void)view->WindowProc(glbSettings->m_uMsgExecCmdEpg.load(), CEpgViewDlg::EPGMSG_AUTOUPDATE,
                             0);
  });
}

BOOL CScheduledJobs::TuneGuideService(const std::string& key, BOOL withStreams) {
  CTreeItem* item = m_tuning.FindHiddenItem(key);
  if (!item || item->IsFolder()) return FALSE;
  CBdaProgItem* record = withStreams ? nullptr : item->GetDigitalRecord();
  if (!record) return m_tuning.PlayOnSlotGraph(*item, ChannelInfo{});
  // The PIDs are the item's own again as soon as the graph has taken them.
  const WORD video = record->m_wVideoPID;
  const WORD audio = record->m_wAudioPID;
  record->m_wVideoPID = 0;
  record->m_wAudioPID = 0;
  const BOOL tuned = m_tuning.PlayOnSlotGraph(*item, ChannelInfo{});
  record->m_wVideoPID = video;
  record->m_wAudioPID = audio;
  return tuned;
}

int CScheduledJobs::CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item) {
  m_checks.EnableLockCheck(FALSE);
  CTaskDlg dialog(m_services, parent ? parent : m_window.DialogParent(), mode, item);
  const int result = dialog.DoModal();
  m_checks.EnableLockCheck(TRUE);
  return result;
}

// ----- The rules' needs -----

BOOL CScheduledJobs::IsClosed() { return m_window.IsClosed() ? TRUE : FALSE; }

BOOL CScheduledJobs::IsForThisReceiver(const CCmdLineParams& job) {
  CParamDevice* device = glbSettings->GetDevicePtr(1);
  if (!device) {
    TraceMsg("CMainFrame::OnRegistryCallback() pDevice = NULL GetDevicePtr");
    return FALSE;
  }
  CCmdLineParams fields = job;  // its device fields are read through non-const getters
  const int jobType = fields.GetDeviceType(0), jobIndex = fields.GetDeviceIndex(0);
  if (device->GetDeviceType() == jobType && device->GetDeviceIndex() == jobIndex) return TRUE;
  TraceMsg("CMainFrame::OnRegistryCallback() Warning!!! Invalid Hardware!! Don't start "
           "RecordTimer! FOR: --> Type: %i Idx: %i  IS:-> Type: %i Idx: %i)",
           jobType, jobIndex, device->GetDeviceType(), device->GetDeviceIndex());
  return FALSE;
}

BOOL CScheduledJobs::AnyGraphRecording() {
  return m_pSlots && m_pSlots->IsAnyGraphRecording() ? TRUE : FALSE;
}

void CScheduledJobs::MakeRoomForJob() {
  if (m_pSlots && m_pSlots->HasSeveralGraphs()) {
    m_pSlots->StopPipMode();
    TraceMsg("CMainFrame::OnRegistryCallback() After StopPipMode.");
  }
  (void)m_commands.DispatchCommand(CMD_EPGCANCELUPDATE);
  // A close count-down of an earlier job or a sleep timer gives way to the job.
  m_checks.SleepTimerOff();
  glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
}

void CScheduledJobs::StartJobAfterGuideUpdate(const CCmdLineParams& job) {
  StartJobAfterGuideUpdate(job, false);
}

void CScheduledJobs::PostStartJob(int stopPip, const CCmdLineParams& job) {
  // One command: the stop lets window events in while the graph's work ends, and a start
  // posted on its own would tune (and rebuild the graph) under the stop.
  (void)m_commands.PostCommandToGui([this, stopPip, job] {
    StopRecordingNow(stopPip);
    StartJob(job);
  });
}

void CScheduledJobs::StopRecordingNow(int pip) {
  CFilterGraph* graph = m_pSlots && pip >= 1 ? m_pSlots->GetPipGraph(pip) : nullptr;
  if (graph && graph->IsRecording()) m_tuning.CmdRecordStop(graph);
}

void CScheduledJobs::StopRecordingOf(int pip) {
  m_commands.OnGuiAsCommand([this, pip] { StopRecordingNow(pip); });
}

void CScheduledJobs::RestCountDown() { m_checks.RestCountDown(FALSE, FALSE); }

void CScheduledJobs::CountDownToAfterAction() {
  // The state part here, so the count-down armed after it is not switched off by a later
  // reset; only the display is posted.
  m_checks.SleepTimerOffState();
  m_commands.OnGui([this] { m_checks.SleepTimerOffDisplay(); });
  m_checks.ArmCountDown();
}
