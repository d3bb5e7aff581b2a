// What the scheduler tests share: the settings dialog tests' base (Qt application, settings
// object, shipped language files, prompts answered by the test), a job store in the test's
// folder with or without a user manager whose systemctl the test plays, a fixed "now", and
// jobs made as the job dialog makes them.
#pragma once

#include <cerrno>
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CmdLineParams.h"
#include "platform/core/Path.h"
#include "platform/tasks/Tasks.h"
#include "scheduler/TaskItem.h"
#include "scheduler/TaskScheduler.h"
#include "seams/NullSeams.h"
#include "tests/platform/tasks/TaskStoreDouble.h"
#include "tests/settings/CfgTestSupport.h"

namespace scheduler_test {

using testing_support::LocalTime;


inline constexpr const char* kKeyA = "00010002000300000000";
inline constexpr const char* kKeyB = "00010002000400000000";

// A channel of the fake tree.
class FakeChannel final : public CNullTreeItem {
 public:
  FakeChannel(std::string name, std::string key, int root, BOOL video = TRUE, BOOL h264 = FALSE)
      : m_name(std::move(name)), m_key(std::move(key)), m_root(root), m_video(video), m_h264(h264) {}
  std::string GetName() const override { return m_name; }
  std::string GetKey() const override { return m_key; }
  int GetEPGFavorite() const override { return 0; }
  void SetEPGFavorite(int) override {}
  BOOL HasVideo() const override { return m_video; }
  BOOL IsH264() const override { return m_h264; }
  int GetItemType() const override { return m_root; }

  std::string m_name, m_key;
  int m_root;
  BOOL m_video, m_h264;
};

// The channel tree: TV and radio services below the digital root, an analog channel, a network
// stream and the composite input (found by key only). The list filler honours the TV and radio
// filters.
class FakeChannelTree final : public CNullTreeView {
 public:
  FakeChannelTree() {
    m_channels.push_back(std::make_unique<FakeChannel>("Alpha TV", kKeyA, 1));
    m_channels.push_back(std::make_unique<FakeChannel>("Beta HD", kKeyB, 1, TRUE, TRUE));
    m_channels.push_back(
        std::make_unique<FakeChannel>("Gamma Radio", "00010002000500000000", 1, FALSE));
    m_channels.push_back(std::make_unique<FakeChannel>("Kanal 5", "C005", 2));
    m_channels.push_back(std::make_unique<FakeChannel>("Stream", "00010002000600000000", 5));
    m_channels.push_back(std::make_unique<FakeChannel>("Composite", "Composite", 3));
  }
  ITreeItem* GetHiddenRoot(int type) override {
    return type == 1 || type == 2 || type == 5 ? &m_roots[size_t(type)] : nullptr;
  }
  ITreeItem* FindTreeItemByKey(int, const std::string& key) override {
    for (auto& c : m_channels)
      if (c->m_key == key) return c.get();
    return nullptr;
  }
  ITreeItem* GetCurrSelTreeItem() override { return m_selected; }
  BOOL FillListWithItems(ITreeItem* node, std::vector<TreeListRow>& rows,
                         const ListFilter& filter) override {
    if (!node) return FALSE;
    for (auto& c : m_channels) {
      if (&m_roots[size_t(c->m_root)] != node) continue;
      if (c->m_root == 1 && !(c->m_video ? filter[0] == 1 : filter[2] == 1)) continue;
      rows.push_back({c.get(), c->m_name});
    }
    return TRUE;
  }
  FakeChannel* Channel(const std::string& name) {
    for (auto& c : m_channels)
      if (c->m_name == name) return c.get();
    return nullptr;
  }

  std::array<FakeChannel, 6> m_roots{FakeChannel("", "", 0), FakeChannel("", "", 0),
                                     FakeChannel("", "", 0), FakeChannel("", "", 0),
                                     FakeChannel("", "", 0), FakeChannel("", "", 0)};
  std::vector<std::unique_ptr<FakeChannel>> m_channels;
  ITreeItem* m_selected = nullptr;
};

class SchedulerTest : public cfg_test::CfgTest {
 protected:
  // 2031-05-05 is a Monday.
  static constexpr int kYear = 2031, kMonth = 5, kDay = 5;

  void SetUp() override {
    CfgTest::SetUp();
    m_now = LocalTime(kYear, kMonth, kDay, 12, 0, 0);
    SetTaskClock([this] { return m_now; });
    glbSettings->OstrelOffset = 3;
    glbSettings->Video = Dir("video");
    glbSettings->Audio = Dir("audio");
    glbSettings->VideoInput = 1;
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
    m_tree.m_selected = m_tree.Channel("Beta HD");
    UseStore(false);
  }
  void TearDown() override {
    glbSettings->ProgramServices().m_pTreeView = nullptr;
    platform::TaskStore::SetDefaultOptions({});
    SetTaskClock({});
    CfgTest::TearDown();
  }

  // Default-made stores use the test's folder; with `manager` a user manager arms the jobs
  // through the test's systemctl, which fails every call that contains m_failOn.
  void UseStore(bool manager) { platform::TaskStore::SetDefaultOptions(StoreOptions(manager)); }
  platform::TaskStoreOptions StoreOptions(bool manager) {
    return m_systemctl.Options(Folder("store"), manager);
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
    return LocalTime(t.beginYear, t.beginMonth, t.beginDay, t.startHour, t.startMinute);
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
    Rebuild(*item);
    return item;
  }
  // The job's command line made again from its fields.
  static void Rebuild(CTaskItem& item) {
    EXPECT_TRUE(BuildCmdLine(item.m_strCmdLine, int(item.m_dwDuration), item.m_strDeviceCode,
                             "/opt/tv/kestrune", "/opt/tv/telvana", kProductTelvana,
                             item.m_strServiceKey, item.m_strFile, item.m_nFileOption,
                             item.m_nTimerOption, int(item.m_dwStartOffset), item.m_nEndOffset));
  }

  FakeChannelTree m_tree;
  std::time_t m_now = 0;
  testing_support::SystemctlDouble m_systemctl;
  std::string& m_failOn = m_systemctl.failOn;
};

}  // namespace scheduler_test
