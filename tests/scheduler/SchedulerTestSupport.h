// What the scheduler tests share: the settings dialog tests' base (Qt application, settings
// object, shipped language files, prompts answered by the test), a job store in the test's
// folder with or without a user manager whose systemctl the test plays, a fixed "now", and
// jobs made as the job dialog makes them.
#pragma once

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CmdLineParams.h"
#include "platform/core/Path.h"
#include "platform/tasks/Tasks.h"
#include "scheduler/TaskItem.h"
#include "scheduler/TaskScheduler.h"
#include "tests/settings/CfgTestSupport.h"

namespace scheduler_test {

inline std::time_t Local(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

inline constexpr const char* kKeyA = "00010002000300000000";
inline constexpr const char* kKeyB = "00010002000400000000";

class SchedulerTest : public cfg_test::CfgTest {
 protected:
  // 2031-05-05 is a Monday.
  static constexpr int kYear = 2031, kMonth = 5, kDay = 5;

  void SetUp() override {
    CfgTest::SetUp();
    m_now = Local(kYear, kMonth, kDay, 12, 0, 0);
    SetTaskClock([this] { return m_now; });
    glbSettings->OstrelOffset = 3;
    UseStore(false);
  }
  void TearDown() override {
    platform::TaskStore::SetDefaultOptions({});
    SetTaskClock({});
    CfgTest::TearDown();
  }

  // Default-made stores use the test's folder; with `manager` a user manager arms the jobs
  // through the test's systemctl, which fails every call that contains m_failOn.
  void UseStore(bool manager) { platform::TaskStore::SetDefaultOptions(StoreOptions(manager)); }
  platform::TaskStoreOptions StoreOptions(bool manager) {
    platform::TaskStoreOptions options;
    options.folder = Folder("tasks");
    options.unitFolder = Folder("units");
    options.managerPresent = manager;
    options.wakeArmable = true;
    options.systemctl = [this](const std::vector<std::string>& args) {
      std::string call;
      for (const auto& a : args) call += (call.empty() ? "" : " ") + a;
      m_calls.push_back(call);
      return !m_failOn.empty() && call.find(m_failOn) != std::string::npos ? EIO : 0;
    };
    return options;
  }
  platform::TaskStore Store() { return platform::TaskStore(); }

  // The names the store lists, without ".job".
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    Store().List(names);
    for (auto& n : names) n = platform::TaskJobName(n);
    return names;
  }
  platform::TaskJob StoredJob(const std::string& name) {
    platform::TaskJob job;
    EXPECT_EQ(Store().Load(name, job), 0) << name;
    return job;
  }
  std::string ReadTaskFile(const std::string& name) { return ReadFile(Store().JobPath(name)); }
  // The trigger's start as a local time.
  static std::time_t TriggerStart(const platform::TaskJob& job) {
    const auto& t = job.trigger;
    return Local(t.beginYear, t.beginMonth, t.beginDay, t.startHour, t.startMinute);
  }

  // A new job as the job dialog makes it: receiver category 1 index 0, recording prefix.
  static std::unique_ptr<CTaskItem> NewJob(std::time_t start, int duration, int lead = 0,
                                           int followUp = 0, int trigger = TASK_ONCE,
                                           WORD weekdays = 0, const char* key = kKeyA) {
    auto item = std::make_unique<CTaskItem>();
    item->SetStart(start);
    item->m_dwDuration = DWORD(duration);
    item->m_dwStartOffset = DWORD(lead);
    item->m_nEndOffset = followUp;
    item->m_nTriggerType = trigger;
    item->m_wWeekdays = weekdays;
    item->m_strServiceKey = key;
    item->m_strDeviceCode = "010100";
    item->m_strProductKey = kProductTelvana;
    item->m_strPrefix = kTaskPrefixRecord;
    item->m_strFile = "/rec/news.mpg";
    item->m_byState = TASK_STATE_NEW;
    BuildCmdLine(item->m_strCmdLine, duration, item->m_strDeviceCode, "/opt/tv/kestrune",
                 "/opt/tv/telvana", kProductTelvana, key, item->m_strFile, 1, 1, lead, followUp);
    return item;
  }

  std::time_t m_now = 0;
  std::vector<std::string> m_calls;
  std::string m_failOn;
};

}  // namespace scheduler_test
