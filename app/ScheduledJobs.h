// The main window's scheduled jobs: a job from the command mailbox checked and handed to the
// job rules (CJobExecution), a recording job tuned and recorded for its duration, a guide-update
// job started in the paper guide, the after-action through the job launcher, the job dialog and
// the job list, and the record timer's first look into the mailbox.
//
// The rules' needs (IJobHost) are met here with the window's siblings: the graph slots, the
// tuning, the periodic checks' count-down and the guide window.
//
// Threads: the mailbox callback copies the job on the reader's thread and hands it to the GUI
// thread, which does everything else but CheckNextTimer and LookIntoMailbox (the worker).
#pragma once

#include <string>
#include <vector>

#include "app/CommandDispatcher.h"
#include "app/FrameWindow.h"
#include "app/JobExecution.h"
#include "app/MhpFrame.h"
#include "app/PeriodicChecks.h"
#include "foundation/system/CmdLineProcess.h"

class CChannelTree;
class CCommandTable;
class CGraphSlots;
class CGuideCommands;
class CProgramServices;
class CTaskItem;
class CTuningCommands;
class QWidget;

class CScheduledJobs : public IJobHost, public IPeriodicJobs, public IHeldJobs {
 public:
  // graphSlots may be null; everything must outlive the jobs.
  CScheduledJobs(IFrameWindow& window, CCommandDispatcher& commands, CProgramServices& services,
                 CGraphSlots* graphSlots, CTuningCommands& tuning, CPeriodicChecks& checks,
                 CGuideCommands& guide);
  CScheduledJobs(const CScheduledJobs&) = delete;
  CScheduledJobs& operator=(const CScheduledJobs&) = delete;

  // The tree pane's channel tree, once made.
  void SetTree(CChannelTree* tree) { m_pTree = tree; }
  // 1035 (guide update), 1052 to 1054 (power actions) and 1056 (the job list).
  void RegisterCommands(CCommandTable& table);

  // The mailbox reader: started with the window, stopped when it closes; a job written after
  // that stays in the mailbox.
  void StartMailboxReader(void (*callback)(const CCmdLineParams*));
  void StopRegistryCheck();
  BOOL IsMailboxReaderRunning() const { return m_CmdLineProcess.IsRunning(); }

  // Any thread (the mailbox reader's): the job goes to the GUI thread, one event per job.
  void OnMailboxJob(const CCmdLineParams& job);
  // Steps of a job the mailbox reader took, on the GUI thread: the receiver check, then start,
  // queue or drop; the program's own command line tells the job it was started for.
  void OnJobArrived(CCmdLineParams job);
  // The start-timer-record message: tunes the job's service and records it for its duration,
  // counted from the recording's start; a job whose service cannot be tuned or recorded ends at
  // once.
  void StartTimerRecord(const CCmdLineParams& job);
  // Records the current graph for a job into the file (file mode: 1 keep existing files).
  BOOL ExecCmdStartRecord(std::string& file, int fileMode);
  // The job check at the end of a timed guide update: 0 when another job has taken over.
  int CheckNextTimerAfterGuideUpdate();
  // CMD_STANDBY, CMD_SHUTDOWN, CMD_HIBERNATE: the job launcher does the power action after the program closed.
  void CmdStandby();
  void CmdShutdown();
  void CmdHibernate();
  // CMD_AUTOEPGUPDATE: a guide-update job.
  void StartAutoEPGUpdate();
  // The guide update's tuning: the service of the key in the current slot, without its video
  // and audio unless withStreams. TRUE when tuned.
  BOOL TuneGuideService(const std::string& key, BOOL withStreams);
  // The job dialog, modal, with the lock check paused (no parent: the window). Its result.
  int CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item);
  // The close count-down dialog's cancel: the job's after-action is dropped with it.
  void OnCloseDlgCancel();

  // The job being carried out (its defaults when none), the service keys of the jobs that wait,
  // oldest first.
  CCmdLineParams CurrentJob() const { return m_rules.CurrentJob(); }
  std::vector<std::string> WaitingJobs() const { return m_rules.WaitingJobs(); }

  // --- IPeriodicJobs (the worker) ---
  BOOL LookIntoMailbox() override;
  // After a job's time: 0 stay open, 1 the after-action follows, 5 the next waiting job starts.
  int CheckNextTimer() override;
  int CurrentTimerOption() override { return CurrentJob().m_nTO; }
  // The after-action: 0 nothing, 1 close, 2 standby, 3 shut down, 4 hibernate. Any thread.
  void ExecuteTimerOption(int timerOption) override;
  // The job's handling is over: the current job goes back to its defaults.
  void EndJobHandling() override { m_rules.EndJobHandling(); }

  // --- IHeldJobs (the MHP launcher's end) ---
  void HandOnJob(const CCmdLineParams& job) override { OnMailboxJob(job); }

  // --- IJobHost (the rules) ---
  BOOL IsClosed() override;
  BOOL IsForThisReceiver(const CCmdLineParams& job) override;
  BOOL AnyGraphRecording() override;
  void MakeRoomForJob() override;
  void StartJobAfterGuideUpdate(const CCmdLineParams& job) override;
  void PostStartJob(int stopPip, const CCmdLineParams& job) override;
  void StopRecordingOf(int pip) override;
  void RestCountDown() override;
  void CountDownToAfterAction() override;

 private:
  void StartJob(const CCmdLineParams& job);
  // Starts the job once a cancelled guide update has ended (polled every 50 ms, then 200 ms
  // more), so the update neither tunes under the job nor ends it.
  void StartJobAfterGuideUpdate(const CCmdLineParams& job, bool waited);
  void EndJobAtOnce();
  // GUI thread: the slot's recording ends, when it records.
  void StopRecordingNow(int pip);
  // Runs the work on the GUI thread after the window closed, as the window's close would.
  void CloseAfterPowerAction();

  IFrameWindow& m_window;
  CCommandDispatcher& m_commands;
  CProgramServices& m_services;
  CGraphSlots* m_pSlots;
  CTuningCommands& m_tuning;
  CPeriodicChecks& m_checks;
  CGuideCommands& m_guide;
  CJobExecution m_rules{*this};
  CCmdLineProcess m_CmdLineProcess;
  CChannelTree* m_pTree = nullptr;
  DWORD m_dwCIWaitStart = 0;  // worker: the record timer's CAM wait without an open tick
};
