// The scheduled jobs' rules (CJobExecution): a job from the command mailbox is started, queued
// behind a running job or dropped; it records for its duration; at its end the next job starts,
// or the program stays open for a job that follows soon, or the job's after-action follows.
//
// Threads: arrivals on the GUI thread, CheckNextTimer on the worker; the job members are guarded
// by the job lock.
#include "app/JobExecution.h"

#include <algorithm>
#include <cinttypes>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system/JobHandOver.h"
#include "foundation/Trace.h"
#include "scheduler/TaskItem.h"
#include "scheduler/TaskScheduler.h"

namespace {

// A job starting within this many whole minutes (or less than a minute ago) keeps the program
// open after a job.
constexpr int64_t kKeepOpenMinutes = 5;

}  // namespace

void CJobExecution::SetStartupCommand(const std::string& commandLine) {
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  if (m_bStartupKnown) return;
  m_bStartupKnown = true;
  // A launcher's start names the receiver only; Kestrune's carries the whole job.
  m_bStartupPending = ParseCmdLine(commandLine.c_str(), m_StartupJob, FALSE, FALSE) != FALSE;
}

int64_t CJobExecution::RecordSeconds(const CCmdLineParams& job) const {
  const int64_t seconds = int64_t(std::max(job.m_nDuration, 0)) * 60;
  std::lock_guard<std::recursive_mutex> guard(m_JobLock);
  // However short its command says, the job the program was started for records.
  if (m_bStartupTaken && job.IsSameJob(m_StartupJob, true))
    return std::max(seconds, kLeastRecordSeconds);
  return seconds;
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
  if (startup) {
    m_bStartupPending = false;
    m_bStartupTaken = true;
  }
  if (!startup && job.IsJobOver(job.m_tReceiveTime)) {
    // Left in the mailbox by a hand-over that was cut: recording it now would be wrong.
    TraceMsg("CMainFrame::OnRegistryCallback() job %s of %" PRId64 " for %i min is over; dropped",
             job.m_strServiceKey.c_str(), job.m_tJobTime, job.m_nDuration);
    return;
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
  TraceMsg(job.m_strServiceKey == kTaskEpgUpdateKey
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
    const int pip = std::exchange(m_nJobPip, 0);
    CCmdLineParams next = m_arrWaitingJobs.front();
    m_arrWaitingJobs.erase(m_arrWaitingJobs.begin());
    next.m_nQueued = 0;
    m_CurrentJob = next;
    m_bJobBusy = true;
    m_host.RestCountDown();
    m_host.PostStartJob(pip, next);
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
