// The scheduled jobs' rules without a window: a stand-in host records what the jobs ask of the
// window. Which arrivals start, wait or are dropped, and what a job's end hands on.
#include <ctime>
#include <string>
#include <vector>

#include "app/JobExecution.h"
#include "foundation/system/MailboxWriter.h"
#include "platform/tasks/Tasks.h"
#include "tests/settings/CfgTestSupport.h"

namespace {

class StandInHost : public IJobHost {
 public:
  BOOL m_closed = FALSE, m_forUs = TRUE, m_recording = FALSE;
  int m_roomMade = 0, m_countDownRests = 0, m_afterAction = 0;
  std::vector<std::string> m_started, m_posted;  // service keys
  std::vector<int> m_stopped;                    // slots whose recording ended

  BOOL IsClosed() override { return m_closed; }
  BOOL IsForThisReceiver(const CCmdLineParams&) override { return m_forUs; }
  BOOL AnyGraphRecording() override { return m_recording; }
  void MakeRoomForJob() override { ++m_roomMade; }
  void StartJobAfterGuideUpdate(const CCmdLineParams& job) override {
    m_started.push_back(job.m_strServiceKey);
  }
  void PostStartJob(int stopPip, const CCmdLineParams& job) override {
    if (stopPip >= 1) m_stopped.push_back(stopPip);
    m_posted.push_back(job.m_strServiceKey);
  }
  void StopRecordingOf(int pip) override { m_stopped.push_back(pip); }
  void RestCountDown() override { ++m_countDownRests; }
  void CountDownToAfterAction() override { ++m_afterAction; }
};

class JobExecutionTest : public cfg_test::CfgTest {
 protected:
  static int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }
  static CCmdLineParams Job(const std::string& key, int64_t start, int minutes = 30) {
    CCmdLineParams job("010100");
    job.m_strProductKey = kProductTelvana;
    job.m_strServiceKey = key;
    job.m_strFile = "/rec/" + key + ".ts";
    job.m_tJobTime = start;
    job.m_nDuration = minutes;
    return job;
  }
  // The job as the mailbox reader hands it on: its mailbox command parsed.
  static CCmdLineParams Taken(const CCmdLineParams& job) {
    std::string command;
    EXPECT_TRUE(BuildMailboxCmdLine(&job, command));
    CCmdLineParams taken;
    EXPECT_TRUE(ParseCmdLine(command.c_str(), taken, FALSE, FALSE)) << command;
    return taken;
  }
  StandInHost m_host;
  CJobExecution m_jobs{m_host};
};

TEST_F(JobExecutionTest, ArrivalStartsWaitsOrIsDropped) {
  struct Case {
    const char* what;
    BOOL closed, forUs, recording;
    int64_t startOffset;  // seconds from now
    bool starts;
  };
  const Case cases[] = {
      {"an idle program starts it", FALSE, TRUE, FALSE, 0, true},
      {"a closed window drops it", TRUE, TRUE, FALSE, 0, false},
      {"another receiver's job is ignored", FALSE, FALSE, FALSE, 0, false},
      {"a job whose time is over is dropped", FALSE, TRUE, FALSE, -3 * 3600, false},
      {"a user's recording drops it", FALSE, TRUE, TRUE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInHost host;
    host.m_closed = c.closed;
    host.m_forUs = c.forUs;
    host.m_recording = c.recording;
    CJobExecution jobs(host);
    jobs.OnJobArrived(Job("service-a", Now() + c.startOffset), Now());
    EXPECT_EQ(host.m_started.size(), c.starts ? 1u : 0u);
    EXPECT_EQ(host.m_roomMade, c.starts ? 1 : 0) << "the slots are freed only for a start";
    EXPECT_EQ(jobs.CurrentJob().m_strServiceKey, c.starts ? "service-a" : "");
    EXPECT_TRUE(jobs.WaitingJobs().empty());
  }
}

TEST_F(JobExecutionTest, JobsWaitBehindTheRunningOneAndStartInTurn) {
  m_jobs.OnJobArrived(Job("service-a", Now()), Now());
  m_jobs.SetJobPip(2);
  m_jobs.OnJobArrived(Job("service-b", Now()), Now());
  m_jobs.OnJobArrived(Job("service-c", Now()), Now());
  EXPECT_EQ(m_jobs.WaitingJobs(), (std::vector<std::string>{"service-b", "service-c"}));
  EXPECT_EQ(m_host.m_started, std::vector<std::string>{"service-a"});

  // The first job's end: its own recording (slot 2) ends, the next one starts.
  EXPECT_EQ(m_jobs.CheckNextTimer(Now()), 5);
  EXPECT_EQ(m_host.m_stopped, std::vector<int>{2});
  EXPECT_EQ(m_host.m_posted, std::vector<std::string>{"service-b"});
  EXPECT_EQ(m_host.m_countDownRests, 1);
  EXPECT_EQ(m_jobs.CurrentJob().m_strServiceKey, "service-b");
  EXPECT_EQ(m_jobs.CurrentJob().m_nQueued, 0);
  EXPECT_EQ(m_jobs.WaitingJobs(), std::vector<std::string>{"service-c"});
  // A handling end while the next job is busy keeps it.
  m_jobs.EndJobHandling();
  EXPECT_EQ(m_jobs.CurrentJob().m_strServiceKey, "service-b");

  EXPECT_EQ(m_jobs.CheckNextTimer(Now()), 5);
  EXPECT_EQ(m_host.m_stopped.size(), 1u) << "service-b recorded in no slot";
  // The last job's end: the after-action follows (no job is due within five minutes).
  EXPECT_EQ(m_jobs.CheckNextTimer(Now()), 1);
  EXPECT_EQ(m_host.m_afterAction, 1);
  m_jobs.EndJobHandling();
  EXPECT_EQ(m_jobs.CurrentJob().m_strServiceKey, "");
  // A guide update's end hands on only while the guide update is the current job.
  EXPECT_EQ(m_jobs.CheckNextTimerAfterGuideUpdate(Now(), "guide"), 0);
  EXPECT_EQ(m_host.m_afterAction, 1);
}

// Kestrune starts the program with the job's mailbox command, and the program takes the job
// from the mailbox once it is up. However long that took, the job it was started for records,
// and a minute at least; any other job whose time has passed is dropped, and so is the start-up
// job when it comes a second time.
TEST_F(JobExecutionTest, TheJobTheProgramWasStartedForRecordsHoweverLongTheStartTook) {
  const int64_t now = Now();
  const CCmdLineParams late = Job("service-a", now - 10 * 60, 1);
  std::string command;
  ASSERT_TRUE(BuildMailboxCmdLine(&late, command));

  CJobExecution withoutStartup(m_host);
  withoutStartup.OnJobArrived(Taken(late), now);
  EXPECT_TRUE(m_host.m_started.empty()) << "an ordinary job this late is over";

  m_jobs.SetStartupCommand(command);
  m_jobs.SetStartupCommand(" 010100");  // only the first command line counts
  m_jobs.OnJobArrived(Taken(Job("service-b", now - 10 * 60, 1)), now);
  EXPECT_TRUE(m_host.m_started.empty()) << "another late job is still over";
  m_jobs.OnJobArrived(Taken(late), now);
  ASSERT_EQ(m_host.m_started, std::vector<std::string>{"service-a"});
  EXPECT_EQ(m_jobs.RecordSeconds(m_jobs.CurrentJob()), 60);

  // Its job ends; the same command once more (a copy left in the mailbox) is over.
  EXPECT_EQ(m_jobs.CheckNextTimer(now + 60), 1);
  m_jobs.EndJobHandling();
  m_jobs.OnJobArrived(Taken(late), now + 61);
  EXPECT_EQ(m_host.m_started.size(), 1u);
}

// A job records its duration from its recording's start: neither a late hand-over nor a wait
// behind another job shortens it. Only the start-up job records when its command has no
// duration.
TEST_F(JobExecutionTest, AJobRecordsItsDurationFromItsStart) {
  const int64_t now = Now();
  struct Case {
    const char* what;
    int64_t jobTime;  // 0: not known
    int minutes;
    bool startup;
    int64_t seconds;
  } cases[] = {
      {"taken at once", now, 30, false, 30 * 60},
      {"taken 20 minutes late", now - 20 * 60, 30, false, 30 * 60},
      {"without a job time", 0, 30, false, 30 * 60},
      {"without a duration", now, 0, false, 0},
      {"the start-up job", now - 20 * 60, 30, true, 30 * 60},
      {"the start-up job without a duration", now, 0, true, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInHost host;
    CJobExecution jobs(host);
    const CCmdLineParams job = Job("service-a", c.jobTime, c.minutes);
    std::string command;
    ASSERT_TRUE(BuildMailboxCmdLine(&job, command));
    if (c.startup) jobs.SetStartupCommand(command);
    jobs.OnJobArrived(Taken(job), now);
    ASSERT_EQ(host.m_started.size(), 1u);
    EXPECT_EQ(jobs.RecordSeconds(jobs.CurrentJob()), c.seconds);
  }
  // A job that waited behind another starts with its whole duration.
  m_jobs.OnJobArrived(Taken(Job("service-a", now, 1)), now);
  m_jobs.OnJobArrived(Taken(Job("service-b", now, 1)), now);
  ASSERT_EQ(m_jobs.CheckNextTimer(now + 61), 5);
  EXPECT_EQ(m_host.m_posted, std::vector<std::string>{"service-b"});
  EXPECT_EQ(m_jobs.RecordSeconds(m_jobs.CurrentJob()), 60);
}

// The job list shows a run as missed unless the program noted that it took the job: a job that
// starts or waits is noted in its stored job, a dropped one is not.
TEST_F(JobExecutionTest, OnlyAJobThatStartsOrWaitsIsNotedAsHandedOver) {
  platform::TaskStoreOptions options;
  options.folder = Dir("tasks");  // the test's own: later tests of the process list theirs
  options.managerPresent = false;
  options.wakeArmable = false;
  platform::TaskStore::SetDefaultOptions(options);
  platform::TaskStore store(options);
  const int64_t now = Now();
  auto storeJob = [&](const std::string& name, const CCmdLineParams& job) {
    platform::TaskJob stored;
    stored.application = "/usr/bin/kestrune";
    ASSERT_TRUE(BuildJobParameters(stored.parameters, job.m_nDuration, job.m_strDeviceCode,
                                   "/usr/bin/telvana", job.m_strProductKey, job.m_strServiceKey,
                                   job.m_strFile, job.m_nFM, job.m_nTO, job.m_nSO, job.m_nEO));
    stored.trigger.type = platform::kTaskDaily;
    stored.trigger.beginYear = 2020;
    stored.trigger.beginMonth = stored.trigger.beginDay = 1;
    ASSERT_EQ(store.Save(name, stored), 0);
  };
  auto handedOver = [&](const std::string& name) {
    platform::TaskJob stored;
    EXPECT_EQ(store.Load(name, stored), 0) << name;
    return int64_t(stored.handedOver);
  };
  const CCmdLineParams started = Job("service-a", now), waits = Job("service-b", now),
                       over = Job("service-c", now - 3 * 3600),
                       clash = Job("service-d", now), elsewhere = Job("service-e", now);
  storeJob("BDA_1", started);
  storeJob("BDA_2", waits);
  storeJob("BDA_3", over);
  storeJob("BDA_4", clash);
  storeJob("BDA_5", elsewhere);

  m_jobs.OnJobArrived(Taken(started), now);
  m_jobs.OnJobArrived(Taken(waits), now + 1);
  m_jobs.OnJobArrived(Taken(over), now + 2);
  EXPECT_EQ(handedOver("BDA_1"), now);
  EXPECT_EQ(handedOver("BDA_2"), now + 1);
  EXPECT_EQ(handedOver("BDA_3"), 0);

  StandInHost recording;
  recording.m_recording = TRUE;
  CJobExecution(recording).OnJobArrived(Taken(clash), now);
  StandInHost other;
  other.m_forUs = FALSE;
  CJobExecution(other).OnJobArrived(Taken(elsewhere), now);
  EXPECT_EQ(handedOver("BDA_4"), 0) << "dropped for the user's recording";
  EXPECT_EQ(handedOver("BDA_5"), 0) << "another receiver's";
  platform::TaskStore::SetDefaultOptions({});
}

}  // namespace
