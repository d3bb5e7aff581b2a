// The main window's scheduled jobs: the job being carried out, the slot its recording runs in
// and the jobs that wait behind it; a job's arrival (start, queue or drop) and its end (the next
// waiting job, a job due soon that keeps the program open, or the after-action).
//
// The jobs own their state; tuning, recording, the count-down and the guide are the host's
// (IJobHost), so the jobs' rules run without a window as well.
//
// Threads: arrivals on the GUI thread, CheckNextTimer on the worker (the count-down) or the GUI
// thread (the guide's end); the state is guarded by the job lock, which comes after the tuning
// lock and before the count-down lock (CMainFrame's lock order).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/system/CmdLineProcess.h"

// What the jobs need of the main window.
class IJobHost {
 public:
  virtual ~IJobHost() = default;
  // The window has closed: a job that arrives then is dropped.
  virtual BOOL IsClosed() = 0;
  // The job is meant for this program's receiver.
  virtual BOOL IsForThisReceiver(const CCmdLineParams& job) = 0;
  // A recording of the user's runs in some slot.
  virtual BOOL AnyGraphRecording() = 0;
  // The job's arrival frees the picture-in-picture slots, cancels a guide update and ends a
  // sleep timer or an earlier close count-down.
  virtual void MakeRoomForJob() = 0;
  // Starts the job once a cancelled guide update has ended (arrival).
  virtual void StartJobAfterGuideUpdate(const CCmdLineParams& job) = 0;
  // The next waiting job: the finished job's recording in the slot (0 none) ends, then the job
  // starts, both in one posted command.
  virtual void PostStartJob(int stopPip, const CCmdLineParams& job) = 0;
  // The recording of the slot ends (posted to the GUI thread).
  virtual void StopRecordingOf(int pip) = 0;
  // The count-down rests until the next job's start sets it again.
  virtual void RestCountDown() = 0;
  // The job is over: the sleep timer's state is off and the count-down is armed for the
  // after-action.
  virtual void CountDownToAfterAction() = 0;
};

class CJobExecution {
 public:
  explicit CJobExecution(IJobHost& host) : m_host(host) {}

  // The program's own command line (the arguments joined with blanks), once, before the first
  // job arrives: when it holds a whole job, that is the job the program was started for.
  void SetStartupCommand(const std::string& commandLine);
  // A job the mailbox reader took (GUI thread): dropped when the window has closed, when it is
  // for another receiver, when its time is over or while the user records; queued while a job
  // runs; else it becomes the current job and starts. `now`: seconds since 1970.
  //
  // The job the program was started for is never over: a slow start must not lose it. A job
  // that starts or waits is noted in the job store as handed over, one that is dropped is not,
  // so the job list shows it as missed.
  void OnJobArrived(CCmdLineParams job, int64_t now);
  // How long the job's recording runs, counted from its start: its duration, however late it
  // was handed over or long it waited; the job the program was started for at least
  // kLeastRecordSeconds. 0 for any other job without a duration (it ends at once).
  int64_t RecordSeconds(const CCmdLineParams& job) const;
  static constexpr int64_t kLeastRecordSeconds = 60;
  // After a job's time: 0 stay open (a job starts within five minutes), 1 the after-action
  // follows, 5 the next waiting job starts.
  int CheckNextTimer(int64_t now);
  // The job check at the end of a timed guide update: 0 when another job has taken over.
  int CheckNextTimerAfterGuideUpdate(int64_t now, const std::string& guideUpdateKey);
  // The job's handling is over: the current job goes back to its defaults (unless a newer job
  // is busy).
  void EndJobHandling();
  // The job's own recording ends; other recordings go on.
  void StopJobRecording();
  // The slot the job records in (0 none); whether a job is starting or recording.
  void SetJobPip(int pip);
  void SetBusy(bool busy);

  CCmdLineParams CurrentJob() const;
  std::vector<std::string> WaitingJobs() const;

 private:
  IJobHost& m_host;
  mutable std::recursive_mutex m_JobLock;
  CCmdLineParams m_CurrentJob;                // m_JobLock
  int m_nJobPip = 0;                          // m_JobLock
  bool m_bJobBusy = false;                    // m_JobLock: a job is starting or recording
  std::vector<CCmdLineParams> m_arrWaitingJobs;  // m_JobLock
  bool m_bStartupKnown = false;               // m_JobLock: the command line was looked at
  bool m_bStartupPending = false;             // m_JobLock: its job has not arrived yet
  bool m_bStartupTaken = false;               // m_JobLock: its job has arrived
  CCmdLineParams m_StartupJob;                // m_JobLock
};
