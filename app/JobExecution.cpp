// Scheduled jobs (CJobExecution and the main window's side of them): a job from the command
// mailbox is checked, started, queued behind a running job or dropped; it records its service for
// what is left of its window; at its end the next job starts, or the program stays open for a job
// that follows soon, or the job's after-action runs through the job launcher.
//
// Threads: the mailbox callback copies the job on the reader's thread and hands it to the GUI
// thread, which does everything else but CheckNextTimer (the worker's count-down). The job
// members are guarded by the job lock.
#include <QTimer>

#include <algorithm>
#include <cinttypes>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/JobExecution.h"

#include "app/GraphSlots.h"
#include "app/MainFrame.h"
#include "app/TelvanaApp.h"
#include "channels/ChannelTree.h"
#include "channels/TreeItem.h"
#include "epg/EpgViewDlg.h"
#include "foundation/StartProcess.h"
#include "foundation/system/JobHandOver.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "scheduler/FailedRuns.h"
#include "scheduler/TaskDlg.h"
#include "scheduler/TaskScheduler.h"
#include "seams/CommandCodes.h"
#include "settings/ProgramServices.h"
#include "si/BdaProgItem.h"
#include "settings/ParamDevice.h"

namespace {

constexpr const char* kGuideUpdateKey = "00000000000000000000";
// The job launcher, beside the program.
constexpr const char* kLauncherName = "kestrune";
// A job starting within this many whole minutes (or less than a minute ago) keeps the program
// open after a job.
constexpr int64_t kKeepOpenMinutes = 5;

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

// ----- Arrival -----

void CMainFrame::OnRegistryCallback(const CCmdLineParams* params) {
  auto* frame = glbSettings ? dynamic_cast<CMainFrame*>(glbSettings->ProgramServices().m_pMainFrame.load()) : nullptr;
  if (!frame || !params) {
    TraceMsg("CMainFrame::OnRegistryCallback()  pMainWnd = NULL");
    return;
  }
  // While the browser's launcher runs, the job waits there; its end hands it back here.
  if (frame->HoldJobDuringMhp(*params)) return;
  // The record lives only during this call; the GUI thread gets its own copy, one event per
  // job, so two jobs of one mailbox pass can neither overwrite nor lose each other.
  CCmdLineParams job = *params;
  (void)frame->PostCommandToGui([frame, job] { frame->OnJobArrived(job); });
}

void CMainFrame::OnJobArrived(CCmdLineParams job) {
  if (auto* app = dynamic_cast<CTelvanaApp*>(m_pApp))
    m_jobs.SetStartupCommand(app->GetCommandLine());
  m_jobs.OnJobArrived(std::move(job), Now());
}

void CMainFrame::StartJobAfterGuideUpdate(const CCmdLineParams& job, bool waited) {
  if (m_pEpgView && m_pEpgView->IsUpdateRunning()) {
    QTimer::singleShot(50, this, [this, job] { StartJobAfterGuideUpdate(job, true); });
    return;
  }
  if (waited)
    QTimer::singleShot(200, this, [this, job] { StartJob(job); });
  else
    (void)PostCommandToGui([this, job] { StartJob(job); });  // after the update's cancel
}

int CMainFrame::CheckNextTimerAfterGuideUpdate() {
  return m_jobs.CheckNextTimerAfterGuideUpdate(Now(), kGuideUpdateKey);
}

void CMainFrame::StartJob(const CCmdLineParams& job) {
  if (job.m_strServiceKey == kGuideUpdateKey)
    StartAutoEPGUpdate();
  else
    StartTimerRecord(job);
}

std::vector<std::string> CMainFrame::WaitingJobs() const { return m_jobs.WaitingJobs(); }
CCmdLineParams CMainFrame::CurrentJob() const { return m_jobs.CurrentJob(); }
int CMainFrame::JobPip() const { return m_jobs.JobPip(); }

// ----- Start -----

void CMainFrame::StartTimerRecord(const CCmdLineParams& job) {
  TraceMsg("CMainFrame::StartTimerRecord()");
  CTreeItem* item = FindHiddenItem(job.m_strServiceKey);
  if (!item) {
    if (ChannelTree()) TraceMsg("CMainFrame::StartTimerRecord() Could't find Program");
    TraceMsg("CMainFrame::StartTimerRecord() pCmdLineParams == NULL");
    EndJobAtOnce();
    return;
  }
  TraceMsg("CMainFrame::StartTimerRecord() Step 1/3 ExecCmdSetTreeItem");
  CmdSetCurrItem(FALSE, item);
  // Only the job's own service is recorded: a tuning that failed or was refused leaves another
  // service (or none) in the current graph.
  CFilterGraph* graph = CurrentGraph();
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
  m_jobs.SetJobPip(graph->GetPipIndex());
  m_periodic.StartCountDown(CJobExecution::RecordSeconds(job, Now()));
  glbSettings->SetStateFlags(STATE_USER_RECORDING, 0, FALSE);
}

BOOL CMainFrame::ExecCmdStartRecord(std::string& file, int fileMode) {
  return CmdRecordStart(CurrentGraph(), file, fileMode, TRUE);
}

void CMainFrame::EndJobAtOnce() {
  // The after-job check follows at the count-down's next step: the next job, or the
  // after-action, so a machine woken for this job does not stay on.
  m_periodic.StartCountDown(0);
}

void CMainFrame::EndJobHandling() { m_jobs.EndJobHandling(); }

int CMainFrame::CheckNextTimer() { return m_jobs.CheckNextTimer(Now()); }

void CMainFrame::ExecuteTimerOption(int timerOption) {
  switch (timerOption) {
    case 0: break;
    case 1: OnGui([this] { ExecCommand(CMD_POWEROFF); }); break;
    case 2: OnGui([this] { CmdStandby(); }); break;
    case 3: OnGui([this] { CmdShutdown(); }); break;
    case 4: OnGui([this] { CmdHibernate(); }); break;
    default: TraceMsg("CMainFrame::ExecuteTimerOption() Invalid TimerOption!");
  }
}

// ----- Power actions -----

namespace {

// The job launcher carries the action out after the program has closed; never while a graph
// records, as the program would not close and the machine would go down under the recording.
BOOL StartPowerAction(ITelvanaApp* app, int action, const char* command,
                      const std::function<void()>& prepare = {}) {
  if (app && app->IsAnyGraphRecording()) {
    TraceBeep();
    TraceMsg("Info: CMainFrame::%s: refused while recording!", command);
    return FALSE;
  }
  if (prepare) prepare();
  std::string program = glbSettings->GetProgramFolder();
  if (!program.empty() && program.back() != '/') program += '/';
  program += kLauncherName;
  DWORD exitCode = 0;
  const std::string argument = "-E;" + std::to_string(action);
  if (!StartProcessAndWait(program, {argument}, exitCode, FALSE, nullptr, TRUE)) {
    TraceErr("CMainFrame: %s %s cannot be started", program.c_str(), argument.c_str());
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void CMainFrame::CmdStandby() {
  // Standby leaves the session running: its screen saver works again meanwhile.
  if (StartPowerAction(m_pApp, 2, "CmdStandby", [] { glbSettings->RestoreScreenSaver(); }))
    OnGui([this] { close(); });
}

void CMainFrame::CmdShutdown() {
  if (StartPowerAction(m_pApp, 3, "CmdShutdown")) OnGui([this] { close(); });
}

void CMainFrame::CmdHibernate() {
  if (StartPowerAction(m_pApp, 4, "CmdHibernate")) OnGui([this] { close(); });
}

// ----- Guide update, job dialog, first mailbox look -----

void CMainFrame::StartAutoEPGUpdate() {
  // A job without favourites ends as any job does, so a waiting job still starts.
  if (glbSettings->m_arrEpgFavorites.empty()) {
    TraceMsg("CMainFrame::StartAutoEPGUpdate() no EPG Favorites available!");
    EndJobAtOnce();
    return;
  }
  ExecCommand(CMD_EPG_PAPER_ON);
  if (!m_pEpgView) {
    TraceErr("CMainFrame::StartAutoEPGUpdate() no guide window, the job ends");
    EndJobAtOnce();
    return;
  }
  // The count-down rests while the update runs; its end sets the close due when nothing else
  // follows, and the count-down then closes with the job's after-action.
  m_periodic.RestCountDown(TRUE, TRUE);
  // A job that arrives meanwhile cancels the update instead of waiting for its end.
  m_jobs.SetBusy(false);
  QPointer<CEpgViewDlg> view = m_pEpgView;
  (void)PostToGui([view] {
    if (view)
      (void)view->WindowProc(glbSettings->m_uMsgExecCmdEpg.load(), CEpgViewDlg::EPGMSG_AUTOUPDATE,
                             0);
  });
}

BOOL CMainFrame::TuneGuideService(const std::string& key, BOOL withStreams) {
  CTreeItem* item = FindHiddenItem(key);
  if (!item || item->IsFolder()) return FALSE;
  CBdaProgItem* record = withStreams ? nullptr : item->GetDigitalRecord();
  if (!record) return item->SelChanged(ChannelInfo{});
  // The PIDs are the item's own again as soon as the graph has taken them.
  const WORD video = record->m_wVideoPID;
  const WORD audio = record->m_wAudioPID;
  record->m_wVideoPID = 0;
  record->m_wAudioPID = 0;
  const BOOL tuned = item->SelChanged(ChannelInfo{});
  record->m_wVideoPID = video;
  record->m_wAudioPID = audio;
  return tuned;
}

int CMainFrame::CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item) {
  m_periodic.EnableLockCheck(FALSE);
  CTaskDlg dialog(m_services, parent ? parent : this, mode, item);
  const int result = dialog.DoModal();
  m_periodic.EnableLockCheck(TRUE);
  return result;
}

void CMainFrame::OnTEv_RecordTimer() { m_periodic.RecordTimerStep(); }

BOOL CMainFrame::LookIntoMailbox() {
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
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_CAMSTATE, 5);
  }
  (void)m_CmdLineProcess.TriggerRegistryCheck();
  return TRUE;
}

// ===== The jobs =====

void CJobExecution::SetStartupCommand(const std::string& commandLine) {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  if (m_bStartupKnown) return;
  m_bStartupKnown = true;
  // A launcher's start names the receiver only; Kestrune's carries the whole job.
  m_bStartupPending = ParseCmdLine(commandLine.c_str(), m_StartupJob, FALSE, FALSE) != FALSE;
}

int64_t CJobExecution::RecordSeconds(const CCmdLineParams& job, int64_t now) {
  if (job.m_nDuration <= 0) return 0;
  if (job.m_tRecordEnd <= 0) return int64_t(job.m_nDuration) * 60;
  return std::max<int64_t>(job.m_tRecordEnd - now, 0);
}

void CJobExecution::OnJobArrived(CCmdLineParams job, int64_t now) {
  if (m_host.IsClosed()) {
    TraceMsg("CMainFrame::OnRegistryCallback() the program closes, the job %s is dropped",
             job.m_strServiceKey.c_str());
    return;
  }
  TraceMsg("CMainFrame::OnRegistryCallback() Before Lock");
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  TraceMsg("CMainFrame::OnRegistryCallback() After Lock");
  if (!m_host.IsForThisReceiver(job)) return;
  job.m_tReceiveTime = now;
  const bool startup = m_bStartupPending && job.IsSameJob(m_StartupJob, true);
  if (startup) m_bStartupPending = false;
  if (!startup && job.IsJobOver(job.m_tReceiveTime)) {
    // Left in the mailbox by a hand-over that was cut: recording it now would be wrong.
    TraceMsg("CMainFrame::OnRegistryCallback() job %s of %" PRId64 " for %i min is over; dropped",
             job.m_strServiceKey.c_str(), job.m_tJobTime, job.m_nDuration);
    return;
  }
  job.m_tRecordEnd = job.WindowEnd();
  if (startup && job.m_tRecordEnd > 0) {
    // However long the start took, the job it was for records.
    job.m_tRecordEnd = std::max(job.m_tRecordEnd, now + kLeastRecordSeconds);
    TraceMsg("CMainFrame::OnRegistryCallback() the start-up job %s records until %" PRId64,
             job.m_strServiceKey.c_str(), job.m_tRecordEnd);
  }
  if (m_bJobBusy) {
    // A job is starting or records: this one waits for its end.
    TraceMsg("CMainFrame::OnRegistryCallback() B");
    job.m_nQueued = 1;
    m_arrWaitingJobs.push_back(job);
    (void)NoteJobTaken(job, std::time_t(now));
    return;
  }
  if (m_host.AnyGraphRecording()) {
    TraceMsg("CMainFrame::OnRegistryCallback() Eigentlich sollte jetzt der Timer zuschlagen!");
    return;
  }
  TraceMsg("CMainFrame::OnRegistryCallback() A");
  m_host.MakeRoomForJob();
  m_CurrentJob = job;
  m_nJobPip = 0;
  m_bJobBusy = true;
  TraceMsg(job.m_strServiceKey == kGuideUpdateKey
               ? "CMainFrame::OnRegistryCallback() Send a msg: CMD_StartAutoEPGUpdate"
               : "CMainFrame::OnRegistryCallback() Send a msg: MsgStartTimerRecord_RT");
  (void)NoteJobTaken(job, std::time_t(now));
  m_host.StartJobAfterGuideUpdate(job);
}

int CJobExecution::CheckNextTimerAfterGuideUpdate(int64_t now,
                                                  const std::string& guideUpdateKey) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_JobLock);
    if (m_CurrentJob.m_strServiceKey != guideUpdateKey) return 0;
  }
  return CheckNextTimer(now);
}

std::vector<std::string> CJobExecution::WaitingJobs() const {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  std::vector<std::string> keys;
  for (const CCmdLineParams& job : m_arrWaitingJobs) keys.push_back(job.m_strServiceKey);
  return keys;
}

CCmdLineParams CJobExecution::CurrentJob() const {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  return m_CurrentJob;
}

int CJobExecution::JobPip() const {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  return m_nJobPip;
}

void CJobExecution::SetJobPip(int pip) {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  m_nJobPip = pip;
}

void CJobExecution::SetBusy(bool busy) {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  m_bJobBusy = busy;
}

void CJobExecution::EndJobHandling() {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  if (m_bJobBusy) return;  // a newer job has started meanwhile
  m_CurrentJob = CCmdLineParams();
  m_nJobPip = 0;
}

void CJobExecution::StopJobRecording() {
  int pip = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_JobLock);
    pip = m_nJobPip;
    m_nJobPip = 0;
  }
  // Only the job's own recording ends; the user's recordings in other slots go on.
  if (pip >= 1) m_host.StopRecordingOf(pip);
}

int CJobExecution::CheckNextTimer(int64_t now) {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  if (!m_arrWaitingJobs.empty()) {
    TraceMsg("Start a new Timer!");
    StopJobRecording();
    CCmdLineParams next = m_arrWaitingJobs.front();
    m_arrWaitingJobs.erase(m_arrWaitingJobs.begin());
    next.m_nQueued = 0;
    m_CurrentJob = next;
    m_bJobBusy = true;
    m_host.RestCountDown();
    m_host.PostStartJob(next);
    return 5;
  }
  TraceMsg("No New Timer Task on Stack!");
  StopJobRecording();
  // The job is over; its after-action may follow.
  m_bJobBusy = false;
  m_host.CountDownToAfterAction();
  CTaskScheduler scheduler;
  (void)scheduler.LoadJobs();
  for (int i = 0; i < scheduler.GetCount(); ++i) {
    const CTaskItem* task = scheduler.GetAt(i);
    if (!task) continue;
    const int64_t minutes = (int64_t(task->GetStartTime()) - now) / 60;
    if (minutes >= 0 && minutes <= kKeepOpenMinutes) {
      TraceMsg("Don't Close App, a new timer is available!!!");
      return 0;
    }
  }
  return 1;
}

// ===== The main window's side =====

BOOL CMainFrame::JobHost::IsClosed() { return m_frame.m_bClosed ? TRUE : FALSE; }

BOOL CMainFrame::JobHost::IsForThisReceiver(const CCmdLineParams& job) {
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

BOOL CMainFrame::JobHost::AnyGraphRecording() {
  return m_frame.m_pApp && m_frame.m_pApp->IsAnyGraphRecording() ? TRUE : FALSE;
}

void CMainFrame::JobHost::MakeRoomForJob() {
  CGraphSlots* graphSlots = m_frame.m_pApp;
  if (graphSlots && graphSlots->HasSeveralGraphs()) {
    graphSlots->StopPipMode();
    TraceMsg("CMainFrame::OnRegistryCallback() After StopPipMode.");
  }
  m_frame.ExecCommand(CMD_EPGCANCELUPDATE);
  // A close count-down of an earlier job or a sleep timer gives way to the job.
  m_frame.m_periodic.SleepTimerOff();
  glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
}

void CMainFrame::JobHost::StartJobAfterGuideUpdate(const CCmdLineParams& job) {
  m_frame.StartJobAfterGuideUpdate(job, false);
}

void CMainFrame::JobHost::PostStartJob(const CCmdLineParams& job) {
  (void)m_frame.PostCommandToGui([frame = &m_frame, job] { frame->StartJob(job); });
}

void CMainFrame::JobHost::StopRecordingOf(int pip) {
  m_frame.OnGuiAsCommand([frame = &m_frame, pip] {
    CFilterGraph* graph = frame->m_pApp ? frame->m_pApp->GetPipGraph(pip) : nullptr;
    if (graph && graph->IsRecording()) frame->CmdRecordStop(graph);
  });
}

void CMainFrame::JobHost::RestCountDown() { m_frame.m_periodic.RestCountDown(FALSE, FALSE); }

void CMainFrame::JobHost::CountDownToAfterAction() {
  // The state part here, so the count-down armed after it is not switched off by a later
  // reset; only the display is posted.
  CPeriodicChecks& checks = m_frame.m_periodic;
  checks.SleepTimerOffState();
  m_frame.OnGui([&checks] { checks.SleepTimerOffDisplay(); });
  checks.ArmCountDown();
}
