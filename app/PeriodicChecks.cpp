// The periodic checks: the worker's passes, the start-up check, the signal-lock check, the record
// timer, the driver status log, the keep-awake inhibitors, the sleep timer with the job
// count-down and the close count-down.
//
// Threads: the passes run on the worker and post their user-interface work to the GUI thread;
// the sleep timer's button, entry display and settings dialog run there. The count-down state
// is shared and guarded by m_CountDownLock.
#include "app/PeriodicChecks.h"

#include <QTimer>

#include <cinttypes>
#include <ctime>
#include <string>
#include <utility>

#include "app/AppCloseDlg.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "settings/BDASettings.h"

namespace {

constexpr int64_t kSleepStepSeconds = 1800;
// Twelve steps of 1800 s reach this limit exactly and are still accepted; the thirteenth press
// (23400 s) switches the sleep timer off.
constexpr int64_t kSleepLimitSeconds = 21600;
constexpr DWORD kSleepEntryMs = 5000;
constexpr int kSleepEntryTimerMs = 500;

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

// Hours are not wrapped at 24. Example: 5025 s gives 5025 / 3600 = 1, 83 % 60 = 23 and 5025 % 60 =
// 45, so "01:23:45".
std::string DurationText(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace

// ===== The checks =====

CPeriodicChecks::CPeriodicChecks(IPeriodicHost& host, IPeriodicJobs& jobs, ISignalChecks& signal,
                                 IGuiQueue& gui)
    : m_host(host), m_jobs(jobs), m_signal(signal), m_gui(gui) {
  const std::pair<CTickTimeout*, DWORD> periods[] = {
      {&m_StartUpCheck, 1000}, {&m_CountDown, 1000},  {&m_LockCheck, 7000},
      {&m_RecordTimer, 10000}, {&m_KeepAwake, 30000}, {&m_DrvStatus, 300000}};
  for (auto& [record, period] : periods) {
    record->SetTimeout(period);
    record->Enable(FALSE);
  }
  // The other records stay off until their part begins: Start, OnTEv_StartUp, the count-down
  // methods or the Enable switches turn them on.
  m_KeepAwake.Enable(TRUE);
}

CPeriodicChecks::~CPeriodicChecks() { StopAndWait(300); }

// The step lists have no lock and the worker iterates over them, so adding a step while it runs
// could invalidate its iterators.
void CPeriodicChecks::AddStep(PassKind pass, std::function<void()> step) {
  m_steps[pass].push_back(std::move(step));
}

void CPeriodicChecks::RunSteps(PassKind pass) {
  for (const auto& step : m_steps[pass]) step();
}

void CPeriodicChecks::SetCloseDlg(std::unique_ptr<CAppCloseDlg> dialog) {
  m_pCloseDlg = std::move(dialog);
}

void CPeriodicChecks::Start() {
  // Set before the worker starts, so its first pass can already leave WORKER_WAIT_WINDOW.
  m_bWindowCreated = 1;
  if (!m_worker.Start(THREAD_PRIORITY_NORMAL)) TraceErr("CMainFrame: the worker cannot start");
  m_StartUpCheck.Enable(TRUE);
  m_LockCheck.Enable(TRUE);
}

void CPeriodicChecks::StopForGood(DWORD timeoutMs) {
  // Nothing clears this flag again, which is what makes the stop final: Pass returns 0 and
  // RestartWorker does nothing. StopWorker leaves it alone so that a restart stays possible.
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
  RunSteps(EVERY_PASS);
  // A pass handles one state and then sleeps, so A and B each run on every second pass, at least
  // 100 ms apart. Neither runs before the start-up check has succeeded.
  switch (m_nWorkerState.load()) {
    case WORKER_WAIT_WINDOW:
      if (m_bWindowCreated) m_nWorkerState = WORKER_STARTUP;
      break;
    case WORKER_STARTUP:
      // This state repeats until OnTEv_StartUp returns TRUE; the exchange lets StartUpBegins run
      // on the first of those passes alone.
      if (!std::exchange(m_bStartUpBegun, true)) m_host.StartUpBegins();
      if (OnTEv_StartUp()) m_nWorkerState = WORKER_STARTED;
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

BOOL CPeriodicChecks::OnTEv_StartUp() {
  // The interval is tested first, so the host is not asked before the first second is over. The
  // record timer is armed on success, which keeps the mailbox unread during the start.
  if (!m_StartUpCheck.IsElapsed() || !m_host.StartUpChecks()) return FALSE;
  m_StartUpCheck.Enable(FALSE);
  m_RecordTimer.Enable(TRUE);
  return TRUE;
}

void CPeriodicChecks::StepA() {
  RunSteps(PASS_A);
  BOOL elapsed = FALSE;
  {
    // Held just for the look at the record. OnTEv_SleepTimer and the job calls below run without
    // it, because the job lock has to be taken before the count-down lock.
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
  // Reached when OnTEv_SleepTimer returned 0. The record is off by now, so the after-action is not
  // carried out again by the next A pass. The option is read before EndJobHandling ends the job it
  // belongs to.
  m_jobs.ExecuteTimerOption(m_jobs.CurrentTimerOption());
  m_jobs.EndJobHandling();
}

void CPeriodicChecks::StepB() {
  OnTEv_LockState();
  OnTEv_RecordTimer();
  // Without the slot lock: the OSD step uses no graph here (its work is posted to the GUI
  // thread), and the GUI thread holds the OSD lock while it waits for the slot lock.
  RunSteps(PASS_B);
  KeepAwakeStep();
  OnTEv_DrvStatus();
}

// ----- Interval checks -----

void CPeriodicChecks::OnTEv_LockState() {
  if (glbSettings->GetLockState != 1 || !m_LockCheck.IsElapsed()) return;
  m_signal.CheckSignalLock();
  m_LockCheck.Restart();
}

void CPeriodicChecks::OnTEv_DrvStatus() {
  if (!glbSettings->WriteDrvStatus || !m_DrvStatus.IsElapsed()) return;
  m_signal.LogDriverStatus();
  m_DrvStatus.Restart();
}

void CPeriodicChecks::OnTEv_RecordTimer() {
  if (!m_RecordTimer.IsElapsed()) return;
  // TRUE ends the polling until EnableRecordTimer switches the record on again.
  if (m_jobs.LookIntoMailbox()) {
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
    // A failed attempt is repeated at each keep-awake check, but traced for the first failure in a
    // row; a success resets the flag.
    if (!result.ok && !m_bKeepAwakeFailed)
      TraceErr("CMainFrame: the idle inhibitor cannot be taken: %s", result.error.c_str());
    m_bKeepAwakeFailed = !result.ok;
  }
  // The screen saver inhibitor is created, tested and taken inside the posted call, so the worker
  // never touches m_pSaverInhibit.
  m_gui.OnGui([this] {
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
  // The text is captured by value because the call may run after this method has returned.
  m_gui.OnGui([this, state, text] { m_host.ShowTimer(state, text); });
}

// With the running flag cleared, an armed record makes OnTEv_SleepTimer skip the remaining time
// and go straight to the close dialog. A close that is due stays due unless closeDue is set.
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
  if (!glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) m_jobs.EndJobHandling();
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  // STATE_SLEEP_RUNNING marks the entry phase, not the count-down that follows. Two presses within
  // 5 s give 3600 s; a press after the entry has ended starts over with 1800 s.
  if (glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) {
    m_llCountDownSecs += kSleepStepSeconds;
    m_tSleepEnd += kSleepStepSeconds;
  } else {
    // Comes before the flag is set, since it clears the same flag. It also switches m_CountDown
    // off, so a count-down under way does not go on during the entry.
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
  // Each press grants a further 5 s, measured from that press, before the entry is taken over.
  m_dwSleepEntryDeadline = platform::TickCount() + kSleepEntryMs;
}

void CPeriodicChecks::OnSleepEntryTimer() {
  std::unique_lock<std::recursive_mutex> guard(m_CountDownLock);
  if (!glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0)) return;  // switched off meanwhile
  const std::string text = ClockText(m_tSleepEnd);
  // Tested before the limit and the blinking, so the entry display is not updated again once the
  // count-down takes over.
  if (platform::TickReached(platform::TickCount(), m_dwSleepEntryDeadline)) {
    glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, FALSE);
    if (m_pSleepEntryTimer) m_pSleepEntryTimer->stop();
    // One press at 20:00:00 sets the end to 20:30:00. When the entry ends 5 s later, 1795 + 60 =
    // 1855 s are passed on, so the count-down runs a minute past the clock time shown.
    // StartCountDown takes the lock again, which the recursive mutex allows.
    StartSleepTimer(m_tSleepEnd - Now() + 60);
    return;
  }
  if (m_llCountDownSecs > kSleepLimitSeconds) {
    SleepTimerOff();
    return;
  }
  // The flag flips at each tick, so the end time and an empty text alternate every 500 ms.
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
    // Stays the full length during the count-down; OnTEv_SleepTimer subtracts the time since
    // m_dwCountDownStart from it. Both are therefore set under one lock.
    m_llCountDownSecs = seconds;
    m_dwCountDownStart = platform::TickCount();
    glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
    glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, TRUE);
    m_CountDown.Enable(FALSE);
    m_CountDown.Enable(TRUE);
  }
  m_gui.OnGui([this] { m_host.ShowSleepButton(TRUE); });
  SetInfoTimer(1, {});
}

void CPeriodicChecks::SleepTimerOffState() {
  std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
  glbSettings->SetStateFlags(STATE_SLEEP_RUNNING, 0, FALSE);
  m_CountDown.Enable(FALSE);
  if (CAppCloseDlg* dialog = m_pCloseDlg.get()) dialog->Stop();
}

void CPeriodicChecks::SleepTimerOffDisplay() {
  // This part may run after a new entry has begun; the flag is set again then, and the timer of
  // that entry must go on.
  if (m_pSleepEntryTimer && !glbSettings->IsStateFlag(STATE_SLEEP_RUNNING, 0))
    m_pSleepEntryTimer->stop();
  SetInfoTimer(0, {});
  m_host.ShowSleepButton(FALSE);
}

void CPeriodicChecks::SleepTimerOff() {
  // The state changes at once on the caller's thread, so the worker sees it without waiting for
  // the GUI thread to update the display.
  SleepTimerOffState();
  m_gui.OnGui([this] { SleepTimerOffDisplay(); });
}

int CPeriodicChecks::OnTEv_SleepTimer() {
  const DWORD now = platform::TickCount();
  bool over = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFC00 to 0x00000400
    // it is 2048 ms, so 2 s.
    const int64_t elapsed = int64_t(DWORD(now - m_dwCountDownStart) / 1000);
    if (glbSettings->IsStateFlag(STATE_COUNTDOWN_RUNNING, 0) && elapsed >= 1) {
      const int64_t remaining = m_llCountDownSecs - elapsed;
      // Zero still counts as running and shows 00:00:00. A count-down of 60 s is over at 61 s
      // elapsed, one of 0 s at the first check after a full second.
      if (remaining >= 0)
        SetInfoTimer(-1, DurationText(remaining));
      else
        over = true;
    }
  }
  // The result was carried out of the locked block because CheckNextTimer and the other job calls
  // must not run under the count-down lock.
  if (over) {
    int result = m_jobs.CheckNextTimer();
    // A 1 is replaced by the job's own option, which may itself be 0 or 5 and is then treated like
    // those answers below.
    if (result == 1) result = m_jobs.CurrentTimerOption();
    if (result == 0) {
      {
        std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
        m_CountDown.Enable(FALSE);
      }
      m_jobs.EndJobHandling();
      return 1;
    }
    // For 5 the flags stay as they are, as the next job takes over. Otherwise the close becomes
    // due and the running flag goes, so the next check does not find the same count-down over
    // again.
    if (result != 5) {
      std::lock_guard<std::recursive_mutex> guard(m_CountDownLock);
      glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, TRUE);
      glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, FALSE);
    }
  }
  CAppCloseDlg* dialog = m_pCloseDlg.get();
  if (!dialog) return 1;
  // The flag is cleared when the dialog has started; if Start returns false it stays set and the
  // next check tries again.
  if (glbSettings->IsStateFlag(STATE_CLOSE_DUE, 0) && dialog->Start(now))
    glbSettings->SetStateFlags(STATE_CLOSE_DUE, 0, FALSE);
  switch (dialog->Step(now)) {
    case CAppCloseDlg::CountdownState::Counting: return 1;
    // The 0 makes StepA switch the record off and carry out the after-action; Counting and Idle
    // keep the checks going.
    case CAppCloseDlg::CountdownState::Close:
      m_gui.OnGui([this] { m_host.ShowSleepButton(FALSE); });
      return 0;
    case CAppCloseDlg::CountdownState::Idle: break;
  }
  return 1;
}
