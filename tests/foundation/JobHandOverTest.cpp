// The note of a taken job in the job store: which stored job a job from the mailbox came from,
// seen in the job files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/system/JobHandOver.h"
#include "platform/tasks/Tasks.h"

namespace {

constexpr const char* kKey = "00010002000300000192";

class JobHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_options.folder = std::string(std::getenv("LUMIVOX_ROOT")) + "/tasks";
    m_options.managerPresent = false;
    m_options.wakeArmable = false;
    platform::TaskStore::SetDefaultOptions(m_options);
  }
  void TearDown() override { platform::TaskStore::SetDefaultOptions({}); }

  // A job stored with the parameters of a recording into `file`, at the local time of day.
  void Store(const std::string& name, const std::string& file, int type, int hour,
             bool wake = false) {
    platform::TaskJob job;
    job.application = "/usr/bin/kestrune";
    ASSERT_TRUE(BuildJobParameters(job.parameters, 30, "010100", "/usr/bin/telvana", "_BDA", kKey,
                                   file, 1, 2, 0, 0));
    job.wake = wake;
    platform::TaskTrigger& t = job.trigger;
    t.type = type;
    t.beginYear = 2030;
    t.beginMonth = t.beginDay = 1;
    if (type == platform::kTaskOnce) {
      t.endYear = 2030;
      t.endMonth = t.endDay = 1;
    }
    t.startHour = hour;
    ASSERT_EQ(platform::TaskStore(m_options).Save(name, job), 0);
  }
  std::time_t HandedOver(const std::string& name) {
    platform::TaskJob job;
    EXPECT_EQ(platform::TaskStore(m_options).Load(name, job), 0) << name;
    return job.handedOver;
  }
  // The job as the mailbox brings it, handed over at the local time on 2030-01-05.
  static CCmdLineParams Taken(const std::string& file, int hour) {
    CCmdLineParams job(" 010100");
    job.m_strProductKey = "_BDA";
    job.m_nDuration = 30;
    job.m_strServiceKey = kKey;
    job.m_strFile = file;
    job.m_nTO = 2;
    job.m_tJobTime = At(hour);
    return job;
  }
  static std::time_t At(int hour) {
    std::tm t{};
    t.tm_year = 2030 - 1900;
    t.tm_mday = 5;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
  }

  platform::TaskStoreOptions m_options;
};

TEST_F(JobHandOverTest, TheStoredJobOfTheTakenOneIsMarkedAndNoOther) {
  Store("BDA_1", "/rec/news.ts", platform::kTaskDaily, 20);
  Store("BDA_2", "/rec/film.ts", platform::kTaskDaily, 20);
  Store("BDA_3", "/rec/news.ts", platform::kTaskDaily, 20, true);  // a wake-up: never meant
  const std::time_t now = At(20) + 40;
  EXPECT_EQ(NoteJobTaken(Taken("/rec/news.ts", 20), now), "BDA_1");
  EXPECT_EQ(HandedOver("BDA_1"), now);
  EXPECT_EQ(HandedOver("BDA_2"), 0);
  EXPECT_EQ(HandedOver("BDA_3"), 0);
}

// Two stored jobs with the same parameters: the one whose run is the job's (the latest at the
// job's time) was taken.
TEST_F(JobHandOverTest, OfTwoJobsWithTheSameParametersTheOneDueIsMarked) {
  Store("BDA_1", "/rec/news.ts", platform::kTaskDaily, 8);
  Store("BDA_2", "/rec/news.ts", platform::kTaskDaily, 20);
  Store("BDA_3", "/rec/news.ts", platform::kTaskOnce, 21);  // on 2030-01-01 only
  EXPECT_EQ(NoteJobTaken(Taken("/rec/news.ts", 8), At(8)), "BDA_1");
  EXPECT_EQ(HandedOver("BDA_2"), 0);
  EXPECT_EQ(NoteJobTaken(Taken("/rec/news.ts", 20), At(20)), "BDA_2");
  EXPECT_EQ(HandedOver("BDA_3"), 0);
}

TEST_F(JobHandOverTest, AJobNoStoredJobDescribesIsNotedNowhere) {
  Store("BDA_1", "/rec/news.ts", platform::kTaskDaily, 20);
  CCmdLineParams other = Taken("/rec/news.ts", 20);
  other.m_nSO = 5;
  EXPECT_EQ(NoteJobTaken(other, At(20)), "");
  EXPECT_EQ(NoteJobTaken(Taken("/rec/other.ts", 20), At(20)), "");
  EXPECT_EQ(HandedOver("BDA_1"), 0);
  // Without a store there is nothing to mark.
  m_options.folder += "/none";
  platform::TaskStore::SetDefaultOptions(m_options);
  EXPECT_EQ(NoteJobTaken(Taken("/rec/news.ts", 20), At(20)), "");
}

}  // namespace
