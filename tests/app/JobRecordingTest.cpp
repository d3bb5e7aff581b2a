// Scheduled jobs that record: a job tunes its service in the frame's channel tree and records it
// for its duration; a second job waits for the first and records right after it; a job's end
// stops only its own recording. Ticks are injected; the worker's steps are driven by the test.
#include <filesystem>
#include <memory>
#include <string>

#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "foundation/system/MailboxWriter.h"
#include "platform/threads/TickClock.h"
#include "tests/app/JobsTestAccess.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/TraceCapture.h"


namespace shell_test {
namespace {

std::atomic<uint32_t> g_recordTick{5000000};
uint32_t RecordTick() { return g_recordTick.load(); }

std::shared_ptr<CDigitalItem> MakeTvService(const char* name, WORD serviceId) {
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
  record.m_eServiceType = CBdaProgItem::SERVICE_TV;
  record.m_DVBParam.lONID = 1;
  record.m_DVBParam.lTSID = 2;
  record.m_wServiceID = serviceId;
  auto item = std::make_shared<CDigitalItem>(BMP_DIGITAL_TV, record);
  item->SetName(name);
  return item;
}

class JobRecordingTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    platform::SetTickSource(&RecordTick);
    glbSettings->Video = Dir("video");
    glbSettings->Audio = Dir("audio");
    AddReceiver(1);
    glbSettings->AddPlayDevices();
    MakeFrame();
    m_main->show();
    m_channels = dynamic_cast<CChannelTree*>(m_main->GetBDATreeView());
    ASSERT_NE(m_channels, nullptr);
    CTreeNode* digital = m_channels->NewDigitalRootHidden();
    m_first = MakeTvService("News 24", 0x101);
    m_second = MakeTvService("Sport HD", 0x102);
    m_channels->InsertHidden(digital, m_first);
    m_channels->InsertHidden(digital, m_second);
    m_channels->RefreshVisibleTree(FALSE);
  }
  void TearDown() override {
    for (int pip = 1; pip <= 4; ++pip)
      if (graph_test::DemoGraph* graph = Demo(pip)) graph->MarkRecordStopped();
    ShellTest::TearDown();
    platform::SetTickSource(nullptr);
  }
  CCmdLineParams Job(const CDigitalItem& item, const std::string& file, int minutes) {
    CCmdLineParams job("010100");
    job.m_strProductKey = "_BDA";
    job.m_strServiceKey = item.GetKey();
    job.m_strFile = file;
    job.m_nDuration = minutes;
    job.m_nTO = 0;
    return job;
  }
  void PassSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      g_recordTick += 1000;
      JobsTestAccess::StepA(*m_main);
      QApplication::processEvents();
    }
  }
  // The file the current graph records to.
  std::string RecordedFile() {
    CFilterGraph* graph = EngineGraph(glbSettings->ProgramServices().GetCurrentGraph(FALSE));
    return graph && graph->IsRecording() ? graph->GetRecordFileName() : "";
  }
  // The key of the service the current graph records, empty when it does not record.
  std::string RecordedKey() {
    CFilterGraph* graph = EngineGraph(glbSettings->ProgramServices().GetCurrentGraph(FALSE));
    ChannelInfo info{};
    return graph && graph->IsRecording() ? graph->GetChannelInfo(&info)->szKey : "";
  }

  CChannelTree* m_channels = nullptr;
  std::shared_ptr<CDigitalItem> m_first, m_second;
};

TEST_F(JobRecordingTest, JobWrittenByTheLauncherRecordsItsServiceForItsDuration) {
  const std::string file = Dir("rec") + "news.ts";
  ASSERT_EQ(PostMailboxJob(Job(*m_first, file, 2)), MailboxWrite::Written);
  ASSERT_TRUE(graph_test::WaitUntil([&] { return !RecordedKey().empty(); }));
  EXPECT_EQ(RecordedKey(), m_first->GetKey());
  EXPECT_EQ(RecordedFile(), file);
  PassSeconds(120);
  EXPECT_EQ(RecordedKey(), m_first->GetKey()) << "two minutes are not over yet";
  PassSeconds(1);
  EXPECT_EQ(RecordedKey(), "");
  EXPECT_TRUE(m_main->Jobs().CurrentJob().m_strServiceKey.empty());
}

TEST_F(JobRecordingTest, TwoJobsBackToBack) {
  const std::string first = Dir("rec") + "news.ts", second = Dir("rec") + "sport.ts";
  m_main->Jobs().OnJobArrived(Job(*m_first, first, 1));
  m_main->Jobs().OnJobArrived(Job(*m_second, second, 1));
  QApplication::processEvents();
  EXPECT_EQ(RecordedKey(), m_first->GetKey());
  EXPECT_EQ(RecordedFile(), first);
  EXPECT_EQ(m_main->Jobs().WaitingJobs(), std::vector<std::string>{m_second->GetKey()});
  PassSeconds(61);
  EXPECT_EQ(RecordedKey(), m_second->GetKey()) << "the second starts as the first ends";
  EXPECT_EQ(RecordedFile(), second);
  EXPECT_TRUE(m_main->Jobs().WaitingJobs().empty());
  PassSeconds(61);
  EXPECT_EQ(RecordedKey(), "");
}

TEST_F(JobRecordingTest, JobEndStopsOnlyItsOwnRecording) {
  m_main->Jobs().OnJobArrived(Job(*m_first, Dir("rec") + "news.ts", 1));
  QApplication::processEvents();
  ASSERT_EQ(RecordedKey(), m_first->GetKey());
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
  Demo(2)->MarkRecordStarted(Dir("rec") + "user.ts");  // the user records in another slot
  PassSeconds(61);
  EXPECT_EQ(RecordedKey(), "");
  EXPECT_TRUE(Demo(2)->IsRecording());
}

// The job's end stops its recording and sets the graph going again; a close request that the
// stop's waits let in is held back until the stop has returned, and is carried out then.
TEST_F(JobRecordingTest, ACloseDuringTheJobsStopWaitsUntilTheStopHasReturned) {
  m_doc->SetSaveQuestion([] { return CTelvanaDoc::Answer::Discard; });
  m_main->Jobs().OnJobArrived(Job(*m_first, Dir("rec") + "news.ts", 1));
  QApplication::processEvents();
  ASSERT_EQ(RecordedKey(), m_first->GetKey());
  auto* graph = dynamic_cast<SlotGraph*>(glbSettings->ProgramServices().GetCurrentGraph(FALSE));
  ASSERT_NE(graph, nullptr);
  bool closedInside = true, graphKept = false;
  graph->m_afterRecordSwitch = [&] {
    closedInside = m_main->close();
    graphKept = m_slots->GetPipGraph(1) == graph && !glbSettings->m_bClosing;
  };
  PassSeconds(61);
  EXPECT_FALSE(closedInside);
  EXPECT_TRUE(graphKept);
  EXPECT_EQ(RecordedKey(), "");
  ASSERT_TRUE(graph_test::WaitUntil([&] {
    QApplication::processEvents();
    return m_main->IsClosed();
  }));
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
}

}  // namespace
}  // namespace shell_test
