// The scheduled jobs' rules without a window: a stand-in host records what the jobs ask of the
// window. Which arrivals start, wait or are dropped, and what a job's end hands on.
#include <ctime>
#include <string>
#include <vector>

#include "app/JobExecution.h"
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
  void PostStartJob(const CCmdLineParams& job) override { m_posted.push_back(job.m_strServiceKey); }
  void StopRecordingOf(int pip) override { m_stopped.push_back(pip); }
  void RestCountDown() override { ++m_countDownRests; }
  void CountDownToAfterAction() override { ++m_afterAction; }
};

class JobExecutionTest : public cfg_test::CfgTest {
 protected:
  static int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }
  static CCmdLineParams Job(const std::string& key, int64_t start, int minutes = 30) {
    CCmdLineParams job;
    job.m_strServiceKey = key;
    job.m_tJobTime = start;
    job.m_nDuration = minutes;
    return job;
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

}  // namespace
