// The main window's side of the MHP browser: CMD_POWER with a stand-in starter that runs
// until the test releases it; the window hidden and the TV released meanwhile, a mailbox job
// held until the TV is back; the refusal while a graph records.

#include <filesystem>
#include <fstream>

#include "foundation/LangMaster.h"
#include "foundation/system/MailboxWriter.h"
#include "platform/registry/Registry.h"
#include "seams/CommandCodes.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// A tree whose channel list export is one line.
class ExportTree : public ListTree {
 public:
  BOOL ExportChannellsit(const std::string& path) override {
    std::ofstream out(path);
    out << "Version 005\n";
    return out.good() ? TRUE : FALSE;
  }
};

class MhpFrameTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddReceiver(1);
    AddReceiver(1);
    m_browser = Dir("Browser");
    fs::create_directories(m_browser + "Cfg");
    fs::create_directories(m_browser + "fileio/persistent");
    // Runs until the test lets it end (at most 20 s).
    const std::string starter = m_browser + "MHPStarter.exe";
    std::ofstream(starter) << "#!/bin/sh\ntouch started\ni=0\n"
                              "while [ ! -e release ] && [ $i -lt 400 ]; do sleep 0.05; "
                              "i=$((i+1)); done\n";
    fs::permissions(starter, fs::perms::owner_all);
    platform::RegKey key;
    ASSERT_EQ(
        platform::RegKey::Create(platform::RegRoot::LocalMachine, CApplication::kRegistryKey, key),
        platform::REG_OK);
    ASSERT_EQ(
        key.SetValue("Path", platform::REG_TYPE_SZ, m_browser.c_str(), DWORD(m_browser.size() + 1)),
        platform::REG_OK);
    MakeFrame();
    glbSettings->ProgramServices().m_pTreeView = &m_exportTree;
    m_main->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    std::ofstream(m_browser + "release");
    if (m_main) {
      EXPECT_TRUE(graph_test::WaitUntil([&] { return !m_main->Mhp().IsActive(); }));
    }
    ShellTest::TearDown();
    platform::RegKey key;
    if (platform::RegKey::Open(platform::RegRoot::LocalMachine, CApplication::kRegistryKey, key) ==
        platform::REG_OK)
      (void)key.DeleteValue("Path");
  }
  // The TV commands the frame ran, in their order, from its trace.
  static std::vector<UINT> TvCommands(const testing_support::TraceCapture& trace) {
    std::vector<UINT> tv;
    for (const std::string& line : trace.Lines()) {
      if (line.find("CMainFrame: the TV stops") != std::string::npos) tv.push_back(CMD_STOPTV);
      if (line.find("CMainFrame: the TV starts again") != std::string::npos)
        tv.push_back(CMD_RESTARTTV);
    }
    return tv;
  }

  std::string m_browser;
  ExportTree m_exportTree;
};

TEST_F(MhpFrameTest, JobArrivingWhileTheBrowserRunsWaitsForTheTv) {
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_MHP_AVAILABLE, 0));
  testing_support::TraceCapture trace;
  m_main->ExecCommand(CMD_POWER);
  ASSERT_TRUE(graph_test::WaitUntil([&] { return fs::exists(m_browser + "started"); }));
  EXPECT_FALSE(m_main->isVisible());
  EXPECT_FALSE(m_main->Checks().IsWorkerRunning()) << "the worker rests";
  EXPECT_EQ(TvCommands(trace), std::vector<UINT>{CMD_STOPTV});

  CCmdLineParams job("010100");  // receiver family 1, index 0
  job.m_strProductKey = "_BDA";
  job.m_strServiceKey = "00010002000300000130";
  ASSERT_EQ(PostMailboxJob(job), MailboxWrite::Written);
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return trace.Contains("waits for the end of the MHP browser"); }));
  QApplication::processEvents();
  EXPECT_TRUE(m_main->Jobs().WaitingJobs().empty());

  std::ofstream(m_browser + "release");
  ASSERT_TRUE(graph_test::WaitUntil([&] { return !m_main->Mhp().IsActive(); }));
  EXPECT_TRUE(m_main->isVisible());
  EXPECT_TRUE(m_main->Checks().IsWorkerRunning());
  EXPECT_EQ(TvCommands(trace), (std::vector<UINT>{CMD_STOPTV, CMD_RESTARTTV}));
  // Handed on to the job handling, which takes it as the current job.
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return m_main->Jobs().CurrentJob().m_strServiceKey == job.m_strServiceKey; }));
}

TEST_F(MhpFrameTest, RefusedWhileAnyGraphRecords) {
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
  Demo(2)->MarkRecordStarted("/tmp/recording.ts");
  testing_support::TraceCapture trace;
  m_main->ExecCommand(CMD_POWER);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find(glbLangMaster.LocalizeString("IDS_MB_REOCRDACTIVE_MHP")),
            std::string::npos);
  EXPECT_FALSE(m_main->Mhp().IsActive());
  EXPECT_TRUE(m_main->isVisible());
  EXPECT_TRUE(TvCommands(trace).empty());
  Demo(2)->MarkRecordStopped();
}

}  // namespace
}  // namespace shell_test
