// The periodic checks (CPeriodicChecks): the worker's passes, the start-up check, the signal-lock
// check, the record timer, the driver status log, the keep-awake inhibitors, the sleep timer
// with the job count-down and the close count-down; and the main window's side of them
// (CMainFrame::PeriodicHost and the checks' work on the window and the graphs).
//
// Threads: the passes run on the worker and post their user-interface work to the GUI thread;
// the sleep timer's button, entry display and settings dialog run there. The count-down state
// is shared and guarded by m_CountDownLock.
#include "app/PeriodicChecks.h"

#include <QTimer>

#include <cinttypes>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "app/AppCloseDlg.h"
#include "app/GraphSlots.h"
#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/WindowBar.h"
#include "channels/ChannelTree.h"
#include "channels/ItemTree.h"
#include "channels/TreeItem.h"
#include "driver/BdaApi.h"
#include "epg/EpgFiles.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/CommandCodes.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "settings/pages/CfgDlg.h"
#include "ui/WinXPButton.h"

namespace {

// Settings dialog pages of the first start.
constexpr int kPageSatellite = 1062;
constexpr int kPageRegion = 322;

constexpr int64_t kSleepStepSeconds = 1800;
constexpr int64_t kSleepLimitSeconds = 21600;
constexpr DWORD kSleepEntryMs = 5000;
constexpr int kSleepEntryTimerMs = 500;

constexpr const char* kDrvHeader =
    "Pakete (OUT):\tFehler (OUT):\tTotal Frames:\tDroppedFrames:\tFifoFullErr:\tPakete "
    "(IN):\tFehler (IN):";
constexpr const char* kKeepAwakeReason = "Watching and recording television";

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string ClockText(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string DurationText(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace

// ===== The checks =====

CPeriodicChecks::CPeriodicChecks(IPeriodicHost& host) : m_host(host) {
  const std::pair<CTickTimeout*, DWORD> periods[] = {
      {&m_StartUpCheck, 1000}, {&m_CountDown, 1000},  {&m_LockCheck, 7000},
      {&m_RecordTimer, 10000}, {&m_KeepAwake, 30000}, {&m_DrvStatus, 300000}};
  for (auto& [record, period] : periods) {
    record->SetTimeout(period);
    record->Enable(FALSE);
  }
  m_KeepAwake.Enable(TRUE);
}

CPeriodicChecks::~CPeriodicChecks() { StopAndWait(300); }

void CPeriodicChecks::Start() {
  m_bWindowCreated = 1;
  if (!m_worker.Start(THREAD_PRIORITY_NORMAL)) TraceErr("CMainFrame: the worker cannot start");
  m_StartUpCheck.Enable(TRUE);
  m_LockCheck.Enable(TRUE);
}

void CPeriodicChecks::StopForGood(DWORD timeoutMs) {
  m_bStopWorker = 1;
  (void)m_worker.Stop(timeoutMs);
}

void CPeriodicChecks::StopAndWait(DWORD timeoutMs) {
  m_bStopWorker = 1;
  m_worker.StopAndWait(timeoutMs);
}

void CPeriodicChecks::StopWorker(DWORD timeoutMs) { (void)m_worker.Stop(timeoutMs); }

void CPeriodicChecks::RestartWorker() {
  // A frame that is closing keeps its worker stopped.
  if (!m_bStopWorker && !m_worker.Start(THREAD_PRIORITY_NORMAL))
    TraceErr("CMainFrame: the worker cannot start");
}

// ----- The worker's passes -----

int CPeriodicChecks::Pass() {
  if (m_bStopWorker) return 0;
  m_host.EveryPassSteps();
  switch (m_nWorkerState.load()) {
    case WORKER_WAIT_WINDOW:
      if (m_bWindowCreated) m_nWorkerState = WORKER_STARTUP;
      break;
    case WORKER_STARTUP:
      if (!std::exchange(m_bStartUpBegun, true)) m_host.StartUpBegins();
      if (StartUpStep()) m_nWorkerState = WORKER_STARTED;
      break;
    case WORKER_STARTED:
      m_host.StartedUp();
      m_nWorkerState = WORKER_A;
      break;
    case WORKER_A:
      StepA();
      m_nWorkerState = WORKER_B;
      break;
    case WORKER_B:
      // Each step takes the slot lock while it uses the current graph (after the tuning lock).
      StepB();
      m_nWorkerState = WORKER_A;
      break;
    default: TraceErr("Unknow Thread State!!!");
  }
  (void)platform::Sleep(kWorkerPassMs);
  return m_bStopWorker ? 0 : 1;
}

BOOL CPeriodicChecks::StartUpStep() {
  if (!m_StartUpCheck.IsElapsed() || !m_host.StartUpChecks()) return FALSE;
  m_StartUpCheck.Enable(FALSE);
  m_RecordTimer.Enable(TRUE);
  return TRUE;
}

void CPeriodicChecks::StepA() {
  m_host.PassASteps();
  BOOL elapsed = FALSE;
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    elapsed = m_CountDown.IsElapsed();
  }
  if (!elapsed) return;
  if (SleepTimerStep() == 1) {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    m_CountDown.Restart();
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    m_CountDown.Enable(FALSE);
  }
  m_host.ExecuteTimerOption(m_host.CurrentTimerOption());
  m_host.EndJobHandling();
}

void CPeriodicChecks::StepB() {
  LockCheckStep();
  RecordTimerStep();
  // Without the slot lock: the OSD step uses no graph here (its work is posted to the GUI
  // thread), and the GUI thread holds the OSD lock while it waits for the slot lock.
  m_host.PassBSteps();
  KeepAwakeStep();
  DriverStatusStep();
}

// ----- Interval checks -----

void CPeriodicChecks::LockCheckStep() {
  if (glbSettings->GetLockState != 1 || !m_LockCheck.IsElapsed()) return;
  m_host.CheckSignalLock();
  m_LockCheck.Restart();
}

void CPeriodicChecks::DriverStatusStep() {
  if (!glbSettings->WriteDrvStatus || !m_DrvStatus.IsElapsed()) return;
  m_host.LogDriverStatus();
  m_DrvStatus.Restart();
}

void CPeriodicChecks::RecordTimerStep() {
  if (!m_RecordTimer.IsElapsed()) return;
  if (m_host.LookIntoMailbox()) {
    m_RecordTimer.Enable(FALSE);
    return;
  }
  m_RecordTimer.SetTimeout(10000);
  m_RecordTimer.Restart();
}

void CPeriodicChecks::KeepAwakeStep() {
  if (!m_KeepAwake.IsElapsed()) return;
  // Held for the run: an idle block keeps the machine from sleeping by itself but leaves an
  // explicit suspend alone; the session's inhibit keeps the screen on.
  if (!m_IdleInhibitor.Held()) {
    const platform::PowerResult result = platform::TakeInhibitor(
        platform::InhibitWhat::Idle, platform::InhibitMode::Block, kKeepAwakeReason,
        m_IdleInhibitor);
    if (!result.ok && !m_bKeepAwakeFailed)
      TraceErr("CMainFrame: the idle inhibitor cannot be taken: %s", result.error.c_str());
    m_bKeepAwakeFailed = !result.ok;
  }
  m_host.OnGui([this] {
    if (!m_pSaverInhibit) m_pSaverInhibit = std::make_unique<platform::ScreenSaverInhibitor>();
    if (!m_pSaverInhibit->Held()) (void)m_pSaverInhibit->Take(kKeepAwakeReason);
  });
  TraceMsg("Info: Not allowed ScreenSaver!");
  m_KeepAwake.Restart();
}

// ----- Sleep timer and count-downs -----

BOOL CPeriodicChecks::IsCountDownEnabled() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  return m_CountDown.IsEnabled();
}

int64_t CPeriodicChecks::CountDownSeconds() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  return m_llCountDownSecs;
}

int64_t CPeriodicChecks::SleepEndTime() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  return m_tSleepEnd;
}

void CPeriodicChecks::SetInfoTimer(int state, const std::string& text) {
  m_host.OnGui([this, state, text] { m_host.ShowTimer(state, text); });
}

void CPeriodicChecks::RestCountDown(BOOL arm, BOOL closeDue) {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, FALSE);
  if (closeDue) glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
  if (arm) m_CountDown.Enable(TRUE);
}

void CPeriodicChecks::ArmCountDown() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  m_CountDown.Enable(TRUE);
}

void CPeriodicChecks::CmdSleepTimer() {
  // A new sleep timer ends with its own after-action, not with that of a finished job whose
  // close count-down it replaces (taken before the count-down lock: job lock first).
  if (!glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) m_host.EndJobHandling();
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  if (glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) {
    m_llCountDownSecs += kSleepStepSeconds;
    m_tSleepEnd += kSleepStepSeconds;
  } else {
    SleepTimerOff();
    glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, TRUE);
    if (!m_pSleepEntryTimer) {
      m_pSleepEntryTimer = std::make_unique<QTimer>();
      m_pSleepEntryTimer->setInterval(kSleepEntryTimerMs);
      QObject::connect(m_pSleepEntryTimer.get(), &QTimer::timeout, m_pSleepEntryTimer.get(),
                       [this] { OnSleepEntryTimer(); });
    }
    m_pSleepEntryTimer->start();
    m_llCountDownSecs = kSleepStepSeconds;
    m_tSleepEnd = Now() + kSleepStepSeconds;
    SetInfoTimer(1, {});
  }
  m_dwSleepEntryDeadline = platform::TickCount() + kSleepEntryMs;
}

void CPeriodicChecks::OnSleepEntryTimer() {
  std::unique_lock<std::recursive_mutex> guard(m_CountDownLock);
  if (!glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) return;  // switched off meanwhile
  const std::string text = ClockText(m_tSleepEnd);
  if (platform::TickReached(platform::TickCount(), m_dwSleepEntryDeadline)) {
    glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, FALSE);
    if (m_pSleepEntryTimer) m_pSleepEntryTimer->stop();
    StartSleepTimer(m_tSleepEnd - Now() + 60);
    return;
  }
  if (m_llCountDownSecs > kSleepLimitSeconds) {
    SleepTimerOff();
    return;
  }
  const BOOL shown = glbSettings->IsStateFlag(STATE_SLEEP_BLINK, 0);
  glbSettings->SetStateFlags(STATE_SLEEP_BLINK, 0, shown ? FALSE : TRUE);
  SetInfoTimer(-1, shown ? std::string() : text);
}

void CPeriodicChecks::StartSleepTimer(int64_t seconds) {
  if (seconds < 60) {
    SleepTimerOff();
    return;
  }
  StartCountDown(seconds);
}

void CPeriodicChecks::StartCountDown(int64_t seconds) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    m_llCountDownSecs = seconds;
    m_dwCountDownStart = platform::TickCount();
    glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
    glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, TRUE);
    m_CountDown.Enable(FALSE);
    m_CountDown.Enable(TRUE);
  }
  m_host.OnGui([this] { m_host.ShowSleepButton(TRUE); });
  SetInfoTimer(1, {});
}

void CPeriodicChecks::SleepTimerOffState() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, FALSE);
  m_CountDown.Enable(FALSE);
  if (CAppCloseDlg* dialog = m_host.CloseDlg()) dialog->Stop();
}

void CPeriodicChecks::SleepTimerOffDisplay() {
  if (m_pSleepEntryTimer && !glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0))
    m_pSleepEntryTimer->stop();
  SetInfoTimer(0, {});
  m_host.ShowSleepButton(FALSE);
}

void CPeriodicChecks::SleepTimerOff() {
  SleepTimerOffState();
  m_host.OnGui([this] { SleepTimerOffDisplay(); });
}

int CPeriodicChecks::SleepTimerStep() {
  const DWORD now = platform::TickCount();
  bool over = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    const int64_t elapsed = int64_t(DWORD(now - m_dwCountDownStart) / 1000);
    if (glbSettings->IsStateFlag(STATE_COUNTDOWN_RUNNING, 0) && elapsed >= 1) {
      const int64_t remaining = m_llCountDownSecs - elapsed;
      if (remaining >= 0)
        SetInfoTimer(-1, DurationText(remaining));
      else
        over = true;
    }
  }
  if (over) {
    int result = m_host.CheckNextTimer();
    if (result == 1) result = m_host.CurrentTimerOption();
    if (result == 0) {
      {
        std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
        m_CountDown.Enable(FALSE);
      }
      m_host.EndJobHandling();
      return 1;
    }
    if (result != 5) {
      std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
      glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, TRUE);
      glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, FALSE);
    }
  }
  CAppCloseDlg* dialog = m_host.CloseDlg();
  if (!dialog) return 1;
  if (glbSettings->IsStateFlag(STATE_CLOSE_DUE, 0) && dialog->Start(now))
    glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
  switch (dialog->Step(now)) {
    case CAppCloseDlg::CountdownState::Counting: return 1;
    case CAppCloseDlg::CountdownState::Close:
      m_host.OnGui([this] { m_host.ShowSleepButton(FALSE); });
      return 0;
    case CAppCloseDlg::CountdownState::Idle: break;
  }
  return 1;
}

// ===== The main window's side =====

void CMainFrame::PeriodicHost::OnGui(std::function<void()> work) { m_frame.OnGui(std::move(work)); }

void CMainFrame::PeriodicHost::EveryPassSteps() {
  m_frame.OnTEv_VolumeRepeat();
  if (m_frame.DigitTimeoutElapsed()) m_frame.OnTEv_DigitTimeout();
  m_frame.OnTEv_CamBlink();
}

void CMainFrame::OnTEv_VolumeRepeat() {
  if (!m_VolumeRepeat.IsElapsed()) return;
  m_VolumeRepeat.Restart();
  // The bar and its buttons are made before the worker starts and outlive it.
  const int step = m_pWindowBar ? m_pWindowBar->HeldVolumeStep() : 0;
  if (step == 0) return;
  (void)PostCommand(step > 0 ? CMD_VOLUMEUP : CMD_VOLUMEDOWN);
  (void)PostToGui([this] {
    if (m_pWindowBar) m_pWindowBar->ActivateLiveTip(TRUE);
  });
}

void CMainFrame::PeriodicHost::PassASteps() {
  m_frame.OnTEv_RecordBlink();
  // The time shift's second half, once its recording has run for a while.
  if (m_frame.TakeTimeShiftDue())
    (void)m_frame.PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_TIMESHIFT, 0);
}

void CMainFrame::PeriodicHost::PassBSteps() { m_frame.OnTEv_Osd(); }

void CMainFrame::PeriodicHost::StartUpBegins() {
  // Pages of earlier days would stay listed in the guide until its next update.
  if (glbSettings) DeleteOldEPGFiles(glbSettings->m_strEpgPath);
}

BOOL CMainFrame::PeriodicHost::StartUpChecks() { return m_frame.StartUpChecks(); }

void CMainFrame::PeriodicHost::StartedUp() {
  (void)m_frame.PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_STARTUPDONE, 0);
  (void)m_frame.PostToGui([frame = &m_frame] { frame->RecalcLayout(); });
}

void CMainFrame::PeriodicHost::CheckSignalLock() { m_frame.CheckSignalLock(); }
void CMainFrame::PeriodicHost::LogDriverStatus() { m_frame.LogDriverStatus(); }
BOOL CMainFrame::PeriodicHost::LookIntoMailbox() { return m_frame.LookIntoMailbox(); }
int CMainFrame::PeriodicHost::CheckNextTimer() { return m_frame.CheckNextTimer(); }
int CMainFrame::PeriodicHost::CurrentTimerOption() { return m_frame.CurrentJob().m_nTO; }

void CMainFrame::PeriodicHost::ExecuteTimerOption(int timerOption) {
  m_frame.ExecuteTimerOption(timerOption);
}

void CMainFrame::PeriodicHost::EndJobHandling() { m_frame.EndJobHandling(); }
CAppCloseDlg* CMainFrame::PeriodicHost::CloseDlg() { return m_frame.m_pCloseDlg.get(); }

void CMainFrame::PeriodicHost::ShowSleepButton(BOOL on) {
  if (m_frame.m_pLeftBar) m_frame.m_pLeftBar->SetButtonState(CLeftBar::IDC_SLEEP, on);
}

void CMainFrame::PeriodicHost::ShowTimer(int state, const std::string& text) {
  IBDAInfoView* view = m_frame.m_services.GetInfoView();
  if (!view) return;
  if (state >= 0)
    view->SetTimerState(state);
  else
    view->SetTimerText(text.c_str());
}

// ----- Start-up -----

BOOL CMainFrame::TreeHoldsNoItem() {
  CChannelTree* tree = ChannelTree();
  if (!tree) return TRUE;
  // The roots are always there: only what lies below them counts.
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_NETWORK}) {
    const CTreeNode* root = tree->GetNodeHidden(type);
    if (root && root->HasChildren()) return FALSE;
  }
  return TRUE;
}

BOOL CMainFrame::StartUpChecks() {
  if (!m_pApp || !m_pApp->m_bInitDone.load()) return FALSE;
  if (glbSettings->FirstStart) {
    int others = 0, digital = 0, hybrid = 0, network = 0;
    glbSettings->CountDevices(others, digital, hybrid, network);
    if (digital + hybrid > 0) {
      OnGui([this] {
        ShowFirstStartSettings();
        if (TreeHoldsNoItem())
          (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_SEARCHDLG_FIRSTSTART, 0);
      });
    }
  }
  glbSettings->FirstStart = 0;
  return TRUE;
}

void CMainFrame::ShowFirstStartSettings() {
  switch (glbSettings->m_nNetworkType) {
    case 1:
      if (glbSettings->GetLnbCount() <= 1) (void)CmdCfgDlg(kPageSatellite);
      break;
    case 2:
    case 3: (void)CmdCfgDlg(kPageRegion); break;
    default: break;
  }
}

BOOL CMainFrame::CmdCfgDlg(int page) {
  m_periodic.EnableLockCheck(FALSE);
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, TRUE);
  m_keyPages = {};
  CCfgDlg dialog(m_services, this);
  dialog.m_nStartPageID = page;
  const int result = CfgRunDialog(&dialog);
  m_keyPages = {};
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, FALSE);
  m_periodic.EnableLockCheck(TRUE);
  if (dialog.m_bSortListChanged)
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_UPDATETREEVIEW, 0);
  if (dialog.m_bRecordPathChanged)
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_MEDIARESCAN, 0);
  return result == QDialog::Accepted ? TRUE : FALSE;
}

// ----- Signal lock -----

void CMainFrame::OnTEv_LockState() { m_periodic.LockCheckStep(); }

void CMainFrame::CheckSignalLock() {
  TraceMsg("Info: CMainFrame::OnTEv_LockState: Lock!");
  std::unique_lock<std::recursive_mutex> tuning(m_tuning.TuningLock());
  bool lost = false;
  bool readable = false;
  std::string key;
  {
    GraphSlotLock slotLock(m_pApp);
    CFilterGraph* graph = CurrentGraph();
    if (graph && !graph->IsSignalLocked()) {
      lost = true;
      LONG strength = 0, quality = 0;
      BOOL locked = TRUE;
      if (graph->GetSignalStatistics(strength, quality, locked) && !locked) {
        readable = true;
        ChannelInfo info{};
        key = graph->GetChannelInfo(&info)->szKey;
      }
    }
  }
  if (lost && m_bEpgInfoValid.exchange(0) != 0)
    OnGui([this] { SetEpgInfoValid(FALSE); });
  if (readable) {
    if (!key.empty()) {
      // The service the graph carries is tuned again, whatever the tree's selection shows: a
      // recording stays on its own service.
      TraceMsg("CMainFrame::OnTEv_LockState() Tune now");
      tuning.unlock();
      TraceMsg("Info: CMainFrame::OnTEv_LockState: Unlock!");
      PostTuneItemByKey(key, TRUE);
      return;
    }
    TraceMsg("CMainFrame::OnTEv_LockState() pTreeItem = NULL");
  }
  tuning.unlock();
  if (m_bEpgInfoValid.exchange(1) == 0) {
    OnGui([this] {
      SetEpgInfoValid(TRUE);
      if (IBDAInfoView* view = m_services.GetInfoView()) view->ClearSignalLines(TRUE);
    });
  }
  TraceMsg("Info: CMainFrame::OnTEv_LockState: Unlock!");
}

// ----- Driver status log -----

void CMainFrame::OnTEv_DrvStatus() { m_periodic.DriverStatusStep(); }

void CMainFrame::LogDriverStatus() {
  std::lock_guard<std::recursive_mutex> tuning(m_tuning.TuningLock());
  GraphSlotLock slotLock(m_pApp);
  CFilterGraph* graph = CurrentGraph();
  std::string path = graph ? graph->GetRecordFileName() : std::string();
  if (!path.empty()) {
    path += ".drv";
    std::error_code error;
    if (!std::filesystem::exists(path, error))
      (void)WriteFileLogLine(path.c_str(), 1, "%s", kDrvHeader);
  }
  CParamDevice* device = graph ? graph->GetDevice() : nullptr;
  const BDAAPI_HANDLE handle = device ? device->GetDeviceHandle() : BDAAPI_INVALID_HANDLE;
  if (!graph) {
    TraceMsg("CMainFrame::OnTEv_DrvStatus: Inavlid pointer pCurrentGraph!");
  } else if (!device) {
    TraceMsg("CMainFrame::OnTEv_DrvStatus: Inavlid pointer pDevice!");
  } else if (handle == BDAAPI_INVALID_HANDLE) {
    TraceMsg("CMainFrame::OnTEv_DrvStatus: Inavlid device handle!");
  } else {
    int32_t c[7] = {};
    if (bdaapiGetDriverStatus(handle, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]) ==
            BDAAPI_OK &&
        !path.empty())
      (void)WriteFileLogLine(path.c_str(), 1, "%d\t%d\t%d\t%d\t%d\t%d\t%d", c[0], c[1], c[2],
                             c[3], c[4], c[5], c[6]);
  }
  TraceMsg("Logging Driver Status");
}

// ----- Entry points of the checks -----

void CMainFrame::OnTEv_KeepAwake() { m_periodic.KeepAwakeStep(); }
int CMainFrame::OnTEv_SleepTimer() { return m_periodic.SleepTimerStep(); }
void CMainFrame::CmdSleepTimer() { m_periodic.CmdSleepTimer(); }
void CMainFrame::StartSleepTimer(int64_t seconds) { m_periodic.StartSleepTimer(seconds); }
void CMainFrame::SleepTimerOff() { m_periodic.SleepTimerOff(); }
void CMainFrame::OnSleepEntryTimer() { m_periodic.OnSleepEntryTimer(); }
int64_t CMainFrame::CountDownSeconds() { return m_periodic.CountDownSeconds(); }
int64_t CMainFrame::SleepEndTime() { return m_periodic.SleepEndTime(); }

void CMainFrame::OnCloseDlgCancel() {
  // The user keeps the program open: the job's after-action is dropped with it.
  SleepTimerOff();
  EndJobHandling();
}
