// The worker's periodic steps: the start-up check with the first-start settings and search, the
// signal-lock check, the record timer, the driver status log of recordings, the keep-awake
// inhibitors, the sleep timer with the job count-down and the close count-down.
//
// Threads: the steps run on the worker and post their user-interface work to the GUI thread;
// the sleep timer's button, entry display and settings dialog run there. The count-down state
// is shared and guarded by m_CountDownLock.
#include <QTimer>

#include <cinttypes>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/AppCloseDlg.h"
#include "app/GraphSlots.h"
#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "channels/ChannelTree.h"
#include "channels/ItemTree.h"
#include "channels/TreeItem.h"
#include "driver/BdaApi.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/TickClock.h"
#include "settings/ParamDevice.h"
#include "settings/pages/CfgDlg.h"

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

BOOL CMainFrame::PostToGui(std::function<void()> work) {
  return QMetaObject::invokeMethod(this, platform::HandedOver(std::move(work)),
                                   Qt::QueuedConnection)
             ? TRUE
             : FALSE;
}

void CMainFrame::OnGui(std::function<void()> work) {
  if (OnGuiThread())
    work();
  else
    (void)PostToGui(std::move(work));
}

BOOL CMainFrame::PostCommandToGui(std::function<void()> work) {
  return PostToGui([this, work = std::move(work)] { RunAsCommand(work); });
}

void CMainFrame::OnGuiAsCommand(std::function<void()> work) {
  OnGui([this, work = std::move(work)] { RunAsCommand(work); });
}

// ----- The worker's steps -----

void CMainFrame::WorkerStepAlways() {
  if (DigitTimeoutElapsed()) OnTEv_DigitTimeout();
  OnTEv_CamBlink();
}

void CMainFrame::WorkerStepA() {
  OnTEv_RecordBlink();
  // The time shift's second half, once its recording has run for a while.
  if (TakeTimeShiftDue()) (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_TIMESHIFT, 0);
  BOOL elapsed = FALSE;
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    elapsed = m_CountDown.IsElapsed();
  }
  if (!elapsed) return;
  if (OnTEv_SleepTimer() == 1) {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    m_CountDown.Restart();
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    m_CountDown.Enable(FALSE);
  }
  const int timerOption = CurrentJob().m_nTO;
  ExecuteTimerOption(timerOption);
  EndJobHandling();
}

void CMainFrame::WorkerStepB() {
  OnTEv_LockState();
  OnTEv_RecordTimer();
  // Without the slot lock: the OSD step uses no graph here (its work is posted to the GUI
  // thread), and the GUI thread holds the OSD lock while it waits for the slot lock.
  OnTEv_Osd();
  OnTEv_KeepAwake();
  OnTEv_DrvStatus();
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

BOOL CMainFrame::OnTEv_StartUp() {
  if (!m_pApp || !m_pApp->m_bInitDone.load() || !m_StartUpCheck.IsElapsed()) return FALSE;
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
  m_StartUpCheck.Enable(FALSE);
  glbSettings->FirstStart = 0;
  m_RecordTimer.Enable(TRUE);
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
  m_LockCheck.Enable(FALSE);
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, TRUE);
  m_keyPages = {};
  CCfgDlg dialog(this);
  dialog.m_nStartPageID = page;
  const int result = CfgRunDialog(&dialog);
  m_keyPages = {};
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, FALSE);
  m_LockCheck.Enable(TRUE);
  if (dialog.m_bSortListChanged)
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_UPDATETREEVIEW, 0);
  if (dialog.m_bRecordPathChanged)
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_MEDIARESCAN, 0);
  return result == QDialog::Accepted ? TRUE : FALSE;
}

// ----- Signal lock -----

void CMainFrame::OnTEv_LockState() {
  if (glbSettings->GetLockState != 1 || !m_LockCheck.IsElapsed()) return;
  TraceMsg("Info: CMainFrame::OnTEv_LockState: Lock!");
  std::unique_lock<std::recursive_mutex> tuning(m_TuningLock);
  bool lost = false;
  bool readable = false;
  std::string key;
  {
    GraphSlotLock slotLock(m_pApp);
    CFilterGraph* graph = EngineGraph(glbSettings->GetCurrentGraph(FALSE));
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
      m_LockCheck.Restart();
      return;
    }
    TraceMsg("CMainFrame::OnTEv_LockState() pTreeItem = NULL");
  }
  m_LockCheck.Restart();
  tuning.unlock();
  if (m_bEpgInfoValid.exchange(1) == 0) {
    OnGui([this] {
      SetEpgInfoValid(TRUE);
      if (IBDAInfoView* view = glbSettings->GetInfoView()) view->ClearSignalLines(TRUE);
    });
  }
  TraceMsg("Info: CMainFrame::OnTEv_LockState: Unlock!");
}

// ----- Driver status log -----

void CMainFrame::OnTEv_DrvStatus() {
  if (!glbSettings->WriteDrvStatus || !m_DrvStatus.IsElapsed()) return;
  std::lock_guard<std::recursive_mutex> tuning(m_TuningLock);
  GraphSlotLock slotLock(m_pApp);
  CFilterGraph* graph = EngineGraph(glbSettings->GetCurrentGraph(FALSE));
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
  m_DrvStatus.Restart();
}

// ----- Keep-awake -----

void CMainFrame::OnTEv_KeepAwake() {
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
  OnGui([this] {
    if (!m_pSaverInhibit) m_pSaverInhibit = std::make_unique<platform::ScreenSaverInhibitor>();
    if (!m_pSaverInhibit->Held()) (void)m_pSaverInhibit->Take(kKeepAwakeReason);
  });
  TraceMsg("Info: Not allowed ScreenSaver!");
  m_KeepAwake.Restart();
}

// ----- Sleep timer and count-downs -----

int64_t CMainFrame::CountDownSeconds() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  return m_llCountDownSecs;
}

int64_t CMainFrame::SleepEndTime() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  return m_tSleepEnd;
}

void CMainFrame::SetInfoTimer(int state, const std::string& text) {
  OnGui([state, text] {
    IBDAInfoView* view = glbSettings->GetInfoView();
    if (!view) return;
    if (state >= 0)
      view->SetTimerState(state);
    else
      view->SetTimerText(text.c_str());
  });
}

void CMainFrame::CmdSleepTimer() {
  // A new sleep timer ends with its own after-action, not with that of a finished job whose
  // close count-down it replaces (taken before the count-down lock: job lock first).
  if (!glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) EndJobHandling();
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  if (glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) {
    m_llCountDownSecs += kSleepStepSeconds;
    m_tSleepEnd += kSleepStepSeconds;
  } else {
    SleepTimerOff();
    glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, TRUE);
    if (!m_pSleepEntryTimer) {
      m_pSleepEntryTimer = new QTimer(this);
      m_pSleepEntryTimer->setInterval(kSleepEntryTimerMs);
      connect(m_pSleepEntryTimer, &QTimer::timeout, this, [this] { OnSleepEntryTimer(); });
    }
    m_pSleepEntryTimer->start();
    m_llCountDownSecs = kSleepStepSeconds;
    m_tSleepEnd = Now() + kSleepStepSeconds;
    SetInfoTimer(1, {});
  }
  m_dwSleepEntryDeadline = platform::TickCount() + kSleepEntryMs;
}

void CMainFrame::OnSleepEntryTimer() {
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

void CMainFrame::StartSleepTimer(int64_t seconds) {
  if (seconds < 60) {
    SleepTimerOff();
    return;
  }
  StartCountDown(seconds);
}

void CMainFrame::StartCountDown(int64_t seconds) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    m_llCountDownSecs = seconds;
    m_dwCountDownStart = platform::TickCount();
    glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
    glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, TRUE);
    m_CountDown.Enable(FALSE);
    m_CountDown.Enable(TRUE);
  }
  OnGui([this] {
    if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_SLEEP, TRUE);
  });
  SetInfoTimer(1, {});
}

void CMainFrame::SleepTimerOffState() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, FALSE);
  m_CountDown.Enable(FALSE);
  if (m_pCloseDlg) m_pCloseDlg->Stop();
}

void CMainFrame::SleepTimerOffDisplay() {
  if (m_pSleepEntryTimer && !glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0))
    m_pSleepEntryTimer->stop();
  SetInfoTimer(0, {});
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_SLEEP, FALSE);
}

void CMainFrame::SleepTimerOff() {
  SleepTimerOffState();
  OnGui([this] { SleepTimerOffDisplay(); });
}

void CMainFrame::OnCloseDlgCancel() {
  // The user keeps the program open: the job's after-action is dropped with it.
  SleepTimerOff();
  EndJobHandling();
}

int CMainFrame::OnTEv_SleepTimer() {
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
    int result = CheckNextTimer();
    if (result == 1) result = CurrentJob().m_nTO;
    if (result == 0) {
      {
        std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
        m_CountDown.Enable(FALSE);
      }
      EndJobHandling();
      return 1;
    }
    if (result != 5) {
      std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
      glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, TRUE);
      glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, FALSE);
    }
  }
  if (!m_pCloseDlg) return 1;
  if (glbSettings->IsStateFlag(STATE_CLOSE_DUE, 0) && m_pCloseDlg->Start(now))
    glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
  switch (m_pCloseDlg->Step(now)) {
    case CAppCloseDlg::CountdownState::Counting: return 1;
    case CAppCloseDlg::CountdownState::Close:
      OnGui([this] {
        if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_SLEEP, FALSE);
      });
      return 0;
    case CAppCloseDlg::CountdownState::Idle: break;
  }
  return 1;
}
