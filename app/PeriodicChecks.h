// The main window's periodic checks: its worker thread, whose 50 ms pass runs the start-up
// check, then alternates two passes (A: the record blink, the time shift and the count-down;
// B: the signal-lock check, the record timer, the OSD, the keep-awake inhibitors and the driver
// status log); the interval records of those checks; the sleep timer and the job count-down.
//
// The checks own their timing, the count-down state and the close count-down dialog; the other
// objects of the window add their own steps to the passes (AddStep); the work on the window is
// the host's (IPeriodicHost), the jobs' part the jobs' (IPeriodicJobs), the looks at the tuned
// graph the signal watch's (ISignalChecks), so the checks run without a window as well.
//
// Threads: the passes run on the worker, which only posts to the GUI thread (IGuiQueue::OnGui);
// the sleep timer's button, entry display and dialog run on the GUI thread. The count-down
// state is guarded by the count-down lock, which comes after the job lock and before the
// graph-slot lock (CMainFrame's lock order).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CommandDispatcher.h"
#include "app/SignalWatch.h"
#include "foundation/TickTimeout.h"
#include "foundation/WorkerThread.h"
#include "platform/power/Power.h"

class CAppCloseDlg;
class QTimer;

// What the periodic checks need of the main window.
class IPeriodicHost {
 public:
  // The start-up state's first pass, before its first check: the guide pages of earlier days go.
  virtual void StartUpBegins() = 0;
  // The start-up check: FALSE while the program's start is still going on; else the first
  // start's dialogs are posted and TRUE.
  virtual BOOL StartUpChecks() = 0;
  // The start has ended (once, on the worker).
  virtual void StartedUp() = 0;
  // GUI thread: the sleep button's state; the info view's timer state (state >= 0) or text.
  virtual void ShowSleepButton(BOOL on) = 0;
  virtual void ShowTimer(int state, const std::string& text) = 0;

 protected:
  ~IPeriodicHost() = default;
};

// What the periodic checks need of the scheduled jobs.
class IPeriodicJobs {
 public:
  // The record timer's mailbox look: FALSE to look again in 10 s (the CAM is not ready yet).
  virtual BOOL LookIntoMailbox() = 0;
  // The count-down's end: the job check (0 stay open, 1 the after-action follows, 5 the next
  // job starts), the current job's after-action, carrying it out, and the job's end.
  virtual int CheckNextTimer() = 0;
  virtual int CurrentTimerOption() = 0;
  virtual void ExecuteTimerOption(int timerOption) = 0;
  virtual void EndJobHandling() = 0;

 protected:
  ~IPeriodicJobs() = default;
};

class CPeriodicChecks {
 public:
  enum WorkerState : int { WORKER_WAIT_WINDOW = 0, WORKER_STARTUP, WORKER_STARTED, WORKER_A,
                           WORKER_B };
  // The worker's pass.
  static constexpr DWORD kWorkerPassMs = 50;

  // The passes' other steps: every pass, the A pass, the B pass.
  enum PassKind : int { EVERY_PASS = 0, PASS_A, PASS_B };

  CPeriodicChecks(IPeriodicHost& host, IPeriodicJobs& jobs, ISignalChecks& signal,
                  IGuiQueue& gui);
  // Stops and joins the worker before any member goes.
  ~CPeriodicChecks();
  CPeriodicChecks(const CPeriodicChecks&) = delete;
  CPeriodicChecks& operator=(const CPeriodicChecks&) = delete;

  // Adds a step of another object to the passes (before Start), run in the order added: every
  // pass the typed number and the CAM blink, the A pass the record blink and the time shift's
  // second half, the B pass the OSD. Steps run on the worker and only post to the GUI thread.
  void AddStep(PassKind pass, std::function<void()> step);
  // The close count-down dialog (owned; null without one).
  void SetCloseDlg(std::unique_ptr<CAppCloseDlg> dialog);
  CAppCloseDlg* CloseDlg() const { return m_pCloseDlg.get(); }

  // The window is there: the worker starts, the start-up and lock checks are switched on.
  void Start();
  // The window closes: the worker ends and is not started again. StopWorker stops it for a
  // while (the MHP browser); RestartWorker starts it again unless the window closes.
  void StopForGood(DWORD timeoutMs);
  // The same, then waits until a given-up pass has returned (the window's destructor).
  void StopAndWait(DWORD timeoutMs);
  void StopWorker(DWORD timeoutMs);
  void RestartWorker();
  int GetWorkerState() const { return m_nWorkerState.load(); }
  BOOL IsWorkerRunning() const { return m_worker.IsRunning(); }

  // One pass of the worker (its loop calls it every 50 ms).
  int Pass();
  BOOL OnTEv_StartUp();
  void StepA();
  void StepB();

  // The interval checks, each when due.
  void OnTEv_LockState();
  void OnTEv_DrvStatus();
  void OnTEv_RecordTimer();
  void KeepAwakeStep();
  // 1 the count-down goes on, 0 the after-action of the current job follows.
  int OnTEv_SleepTimer();

  // Switches of the interval records (a dialog or a tuning pauses the lock check; a recording
  // has the driver status logged; the start-up check arms the record timer).
  void EnableLockCheck(BOOL on) { m_LockCheck.Enable(on); }
  void EnableDriverStatus(BOOL on) { m_DrvStatus.Enable(on); }
  void EnableRecordTimer(BOOL on) { m_RecordTimer.Enable(on); }
  BOOL IsRecordTimerEnabled() const { return m_RecordTimer.IsEnabled(); }
  BOOL IsCountDownEnabled();

  // The sleep timer's entry (30 minutes more per press), its display every 500 ms, its start
  // (below 60 s it only switches off) and its end.
  void CmdSleepTimer();
  void OnSleepEntryTimer();
  void StartSleepTimer(int64_t seconds);
  void SleepTimerOff();
  // The count-down with no lower limit (0: it ends at the next check).
  void StartCountDown(int64_t seconds);
  // SleepTimerOff in two parts: the state (any thread) and the display (GUI thread).
  void SleepTimerOffState();
  void SleepTimerOffDisplay();
  // The count-down rests (a job's start or a guide update sets it again); with the count-down
  // record armed when `arm`. Clears the close-due flag too when `closeDue`.
  void RestCountDown(BOOL arm, BOOL closeDue);
  // The count-down record armed: its next check decides (the job's end).
  void ArmCountDown();
  int64_t CountDownSeconds();
  int64_t SleepEndTime();

 private:
  // The thread: a member declared last, so it is stopped and joined before the other members
  // go.
  class Worker : public CWorkerThread {
   public:
    explicit Worker(CPeriodicChecks& checks) : m_checks(checks) {}
    ~Worker() override { StopAndWait(300); }
    int Run() override { return m_checks.Pass(); }

   private:
    CPeriodicChecks& m_checks;
  };

  void SetInfoTimer(int state, const std::string& text);

  void RunSteps(PassKind pass);

  IPeriodicHost& m_host;
  IPeriodicJobs& m_jobs;
  ISignalChecks& m_signal;
  IGuiQueue& m_gui;
  std::vector<std::function<void()>> m_steps[3];
  std::unique_ptr<CAppCloseDlg> m_pCloseDlg;  // a window of its own, not a child
  std::atomic<int> m_bStopWorker{0};
  std::atomic<int> m_nWorkerState{WORKER_WAIT_WINDOW};
  std::atomic<int> m_bWindowCreated{0};
  bool m_bStartUpBegun = false;  // worker
  CTickTimeout m_StartUpCheck, m_LockCheck, m_RecordTimer, m_KeepAwake, m_DrvStatus;
  std::recursive_mutex m_CountDownLock;  // the count-down members and m_CountDown
  CTickTimeout m_CountDown;
  int64_t m_llCountDownSecs = 0;
  int64_t m_tSleepEnd = 0;
  DWORD m_dwSleepEntryDeadline = 0;
  DWORD m_dwCountDownStart = 0;
  std::unique_ptr<QTimer> m_pSleepEntryTimer;  // the sleep entry's 500 ms display, GUI thread
  platform::PowerInhibitor m_IdleInhibitor;    // worker
  std::unique_ptr<platform::ScreenSaverInhibitor> m_pSaverInhibit;  // GUI thread
  bool m_bKeepAwakeFailed = false;                                  // worker
  Worker m_worker{*this};
};
