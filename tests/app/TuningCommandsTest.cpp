// The main window's tuning command, channel-number entry, recordings, time shift and seeking:
// on demo graphs for the commands themselves, on the virtual receivers for the files written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/GraphKinds.h"
#include "app/VideoWnd.h"
#include "graph/ChannelTreeRefresh.h"
#include "graph/DigitalGraph.h"
#include "platform/tasks/Tasks.h"
#include "scheduler/TaskSummary.h"
#include "ui/ColorListCtrl.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "channels/PlayItem.h"
#include "platform/threads/TickClock.h"
#include "seams/CommandCodes.h"
#include "seams/NullSeams.h"
#include "si/BdaProgItem.h"
#include "teletext/DVBVideoTextDlg.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/platform/media/support/ReceiverGraph.h"
#include "tests/teletext/TeletextRecords.h"

namespace {

using graph_test::WaitUntil;

// The demo graph, with the seeks asked of it and a recording that may be made to fail.
class TrackGraph : public shell_test::SlotGraph {
 public:
  using SlotGraph::SlotGraph;
  BOOL SeekGraph(int direction, int speed) override {
    m_seeks.emplace_back(direction, speed);
    return TRUE;
  }
  BOOL StartStopRecord(const char* file) override {
    if (m_failRecord && file && *file) return FALSE;
    return SlotGraph::StartStopRecord(file);
  }
  LONG ChangePIDs(LONG sid, LONG pmt, LONG video, LONG h264, LONG audio, LONG ac3,
                  LONG dolby) override {
    m_pids.push_back({sid, pmt, video, h264, audio, ac3, dolby});
    return 0;
  }
  LONG ChangeDolby(LONG dolby) override {
    m_dolby.push_back(dolby);
    return 0;
  }
  std::vector<std::pair<int, int>> m_seeks;
  std::vector<std::vector<LONG>> m_pids;
  std::vector<LONG> m_dolby;
  bool m_failRecord = false;
};

// The info view's status line.
class StatusView : public CNullInfoView {
 public:
  void SetStatusText(const char* text, BOOL) override { m_texts.push_back(text); }
  std::vector<std::string> m_texts;
};

std::atomic<uint32_t> g_tick{100000};
uint32_t FakeTick() { return g_tick.load(); }

std::vector<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return {names.begin(), names.end()};
}

class TuningTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    glbSettings->Video = Dir("video");
    glbSettings->Audio = Dir("audio");
    MakeSlots();
  }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    glbSettings->ProgramServices().m_pInfoView = nullptr;
    ShellTest::TearDown();
  }

  virtual void MakeSlots() {
    m_slots->SetGraphFactory([this](const GraphRequest& request) {
      m_requests.push_back(request);
      return std::make_unique<TrackGraph>(graph_test::kMpeg2Service, m_registry, request.type,
                                          request.playArgument);
    });
    AddReceiver(1);
    glbSettings->AddPlayDevices();
  }

  // The frame with its channel tree; the info view is the test's.
  void MakeFrameAndTree() {
    MakeFrame();
    m_channels = dynamic_cast<CChannelTree*>(m_main->GetBDATreeView());
    ASSERT_NE(m_channels, nullptr);
    glbSettings->ProgramServices().m_pInfoView = &m_status;
  }

  // A service under the digital root, the visible tree rebuilt.
  CTreeItem* AddService(const CBdaProgItem& record, int favorite,
                        CBdaProgItem::ServiceType type = CBdaProgItem::SERVICE_TV) {
    auto item = std::make_shared<CDigitalItem>(
        type == CBdaProgItem::SERVICE_TV ? BMP_DIGITAL_TV : BMP_DIGITAL_RADIO, record);
    item->GetRecord().m_eServiceType = type;
    item->SetName(("Service " + std::to_string(record.m_wServiceID)).c_str());
    item->SetFavoriteID(favorite);
    (void)m_channels->InsertHidden(m_channels->NewDigitalRootHidden(), item);
    m_channels->RefreshVisibleTree(FALSE);
    return item.get();
  }
  CTreeItem* AddService(WORD sid, int favorite = 0,
                        CBdaProgItem::ServiceType type = CBdaProgItem::SERVICE_TV) {
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
    record.m_DVBParam.lONID = 1;
    record.m_DVBParam.lTSID = 2;
    record.m_wServiceID = sid;
    return AddService(record, favorite, type);
  }

  // The service key the graph of the slot was tuned to.
  std::string Key(int pip = 1) {
    ChannelInfo info{};
    CFilterGraph* graph = m_slots->GetPipGraph(pip);
    return graph ? graph->GetChannelInfo(&info)->szKey : "";
  }
  TrackGraph* Graph(int pip = 1) { return dynamic_cast<TrackGraph*>(m_slots->GetPipGraph(pip)); }
  static BOOL UserRecording() { return glbSettings->IsStateFlag(STATE_USER_RECORDING, 0); }

  CChannelTree* m_channels = nullptr;
  StatusView m_status;
};

TEST_F(TuningTest, ARecordingRefusesTuningButTheLockChecksRetunePasses) {
  MakeFrameAndTree();
  CTreeItem* first = AddService(0x101);
  CTreeItem* second = AddService(0x102);
  m_main->CmdSetCurrItem(FALSE, first);
  ASSERT_EQ(Key(), first->GetKey());
  EXPECT_EQ(glbSettings->LastProg, first->GetKey());
  EXPECT_EQ(glbSettings->LastProg1, first->GetKey());
  ASSERT_TRUE(Graph()->StartStopRecord("recording.ts"));

  m_main->CmdSetCurrItem(FALSE, second);
  EXPECT_EQ(Key(), first->GetKey());
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Question("IDS_MB_REOCRDACTIVE"));
  EXPECT_EQ(m_channels->GetCurrTreeItem(), first);

  // The lock check asks from the frame's worker; the tuning runs on the GUI thread.
  std::thread([&] { m_main->Tuning().PostTuneItemByKey(second->GetKey(), TRUE); }).join();
  ASSERT_TRUE(WaitUntil([&] { return Key() == second->GetKey(); }));
  EXPECT_TRUE(Graph()->IsRecording());
  EXPECT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(glbSettings->LastProg, second->GetKey());

  // The pass was for that one tuning only.
  m_main->CmdSetCurrItem(FALSE, first);
  EXPECT_EQ(Key(), second->GetKey());
  EXPECT_EQ(m_messages.size(), 2u);
  EXPECT_FALSE(m_main->Display().IsTuningInProgress());
}

TEST_F(TuningTest, TheItemGivenBecomesCurrentEvenWhenAnotherIsSelected) {
  MakeFrameAndTree();
  CTreeItem* shown = AddService(0x101);
  CTreeItem* given = AddService(0x102);
  glbSettings->ShowRadio = 0;
  CTreeItem* hidden = AddService(0x103, 0, CBdaProgItem::SERVICE_RADIO);
  ASSERT_FALSE(m_channels->FindVisibleByItem(hidden).isValid());
  m_channels->Select(m_channels->FindVisibleByItem(shown));

  m_main->CmdSetCurrItem(FALSE, given);
  EXPECT_EQ(Key(), given->GetKey());
  EXPECT_EQ(m_channels->GetCurrTreeItem(), given);
  EXPECT_EQ(m_channels->GetCurrSelTreeItem(), given);

  // A job's service that the filters hide: tuned, and no other node is marked current.
  m_main->CmdSetCurrItem(FALSE, hidden);
  EXPECT_EQ(Key(), hidden->GetKey());
  EXPECT_EQ(m_channels->GetCurrTreeItem(), nullptr);
  EXPECT_EQ(m_channels->GetLastTreeItem(), given);
}

// A click in the tree hands its item to the tuning, which asks the application once for a graph
// of the item's type in the current slot and tunes that graph to the item's service.
TEST_F(TuningTest, AClickTunesItsItemOnTheOneGraphTheTuningMakesInTheCurrentSlot) {
  MakeFrameAndTree();
  m_main->show();
  CTreeItem* news = AddService(0x101);
  CTreeItem* sport = AddService(0x102);
  auto* view = dynamic_cast<QTreeView*>(m_channels);
  ASSERT_NE(view, nullptr);
  auto click = [&](CTreeItem* item) {
    const QModelIndex node = m_channels->FindVisibleByItem(item);
    ASSERT_TRUE(node.isValid());
    view->scrollTo(node);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(node).center());
  };
  for (int pip : {1, 2}) {
    SCOPED_TRACE(pip);
    glbSettings->LastPIP = pip;
    m_requests.clear();
    click(news);
    EXPECT_EQ(Key(pip), news->GetKey());
    click(sport);
    EXPECT_EQ(Key(pip), sport->GetKey());
    // One graph made for the slot; the second service retuned it.
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].type, GRAPH_DIGITAL);
    ASSERT_NE(Graph(pip), nullptr);
    ASSERT_EQ(Graph(pip)->m_pids.size(), 2u);
    EXPECT_EQ(Graph(pip)->m_pids.back()[0], 0x102);
    EXPECT_EQ(m_channels->GetCurrTreeItem(), sport);
  }
  EXPECT_EQ(Graph(1)->m_pids.size(), 2u) << "the other slot's graph is left alone";
}

// A play item whose file is gone is not played: no graph is made and the current one stays.
TEST_F(TuningTest, APlayItemWithoutItsFileMakesNoGraph) {
  MakeFrameAndTree();
  CTreeItem* service = AddService(0x101);
  m_main->CmdSetCurrItem(FALSE, service);
  CFilterGraph* before = Graph();
  ASSERT_NE(before, nullptr);
  auto gone = std::make_shared<CPlayItem>(BMP_PLAY_FILE, "gone.mpg",
                                          (Dir("media") + "gone.mpg").c_str(), TRUE, TRUE);
  (void)m_channels->InsertHidden(m_channels->NewPlayRootHidden(), gone);
  m_channels->RefreshVisibleTree(FALSE);
  m_requests.clear();
  m_main->CmdSetCurrItem(FALSE, gone.get());
  EXPECT_TRUE(m_requests.empty());
  EXPECT_EQ(Graph(), before);
  EXPECT_EQ(Key(), service->GetKey());
  EXPECT_EQ(glbSettings->LastProg, service->GetKey());
}

TEST_F(TuningTest, TheSameItemAgainRebuildsTheGraphOnlyWhenSetTo) {
  MakeFrameAndTree();
  CTreeItem* item = AddService(0x101);
  for (int rebuild : {0, 1}) {
    SCOPED_TRACE(rebuild);
    glbSettings->RebuildGraph = rebuild;
    m_main->CmdSetCurrItem(FALSE, item);
    const size_t made = m_requests.size();
    m_main->CmdSetCurrItem(FALSE, item);
    EXPECT_EQ(m_requests.size(), made + size_t(rebuild));
    EXPECT_EQ(Key(), item->GetKey());
  }
}

// The demo graph in the place of a receiver's digital graph, whose teletext the frame follows.
class DigitalTrackGraph : public TrackGraph {
 public:
  using TrackGraph::TrackGraph;
  BOOL IsDigital() override { return TRUE; }
};

TEST_F(TuningTest, TeletextStartsOverWhenAnotherServiceIsTuned) {
  m_slots->SetGraphFactory([this](const GraphRequest& request) {
    return std::make_unique<DigitalTrackGraph>(graph_test::kMpeg2Service, m_registry,
                                               request.type, request.playArgument);
  });
  MakeFrameAndTree();
  CTreeItem* first = AddService(0x101);
  CTreeItem* second = AddService(0x102);
  m_main->CmdSetCurrItem(FALSE, first);
  m_main->ExecCommand(CMD_TELETEXT_ON);
  CDVBVideoTextDlg* window = m_main->findChild<CDVBVideoTextDlg*>();
  ASSERT_NE(window, nullptr);
  const std::string station = window->GetStation();
  const teletext_test::Record page = teletext_test::MakeRecord(0x100);
  m_main->OnTeletextPage(page.data(), WORD(page.size()));
  ASSERT_TRUE(window->Store().HasPage(0x01000000));
  // The same service tuned again keeps its pages.
  m_main->CmdSetCurrItem(FALSE, first);
  EXPECT_TRUE(window->Store().HasPage(0x01000000));
  EXPECT_EQ(window->GetStation(), station);
  // Another one: its pages only, under its own name.
  m_main->CmdSetCurrItem(FALSE, second);
  ASSERT_EQ(Key(), second->GetKey());
  EXPECT_FALSE(window->Store().HasPage(0x01000000));
  ChannelInfo info{};
  EXPECT_EQ(window->GetStation(), std::string(Graph()->GetChannelInfo(&info)->szName));
  EXPECT_NE(window->GetStation(), station);
  m_main->ExecCommand(CMD_TELETEXT_OFF);
}

TEST_F(TuningTest, TheChannelNumberIsTakenElevenHundredMillisecondsAfterItsFirstDigit) {
  platform::SetTickSource(&FakeTick);
  MakeFrameAndTree();
  CTreeItem* start = AddService(0x101, FAVORITE_FIRST + 7);
  CTreeItem* wanted = AddService(0x102, 126);
  m_main->CmdSetCurrItem(FALSE, start);
  m_status.m_texts.clear();

  m_main->Tuning().OnDigit(0);  // a leading zero is no number
  g_tick += 5000;
  EXPECT_FALSE(m_main->Tuning().DigitTimeoutElapsed());
  EXPECT_TRUE(m_status.m_texts.empty());

  const uint32_t first = g_tick;
  m_main->Tuning().OnDigit(1);
  g_tick += 500;
  m_main->Tuning().OnDigit(2);
  g_tick += 500;
  m_main->Tuning().OnDigit(3);
  EXPECT_EQ(m_status.m_texts, (std::vector<std::string>{"--1", "-12", "123"}));
  g_tick = first + 1099;
  EXPECT_FALSE(m_main->Tuning().DigitTimeoutElapsed());
  g_tick = first + 1100;
  ASSERT_TRUE(m_main->Tuning().DigitTimeoutElapsed());

  // The worker's passes: the number is taken once, on the GUI thread.
  std::thread([&] {
    m_main->Tuning().OnTEv_DigitTimeout();
    m_main->Tuning().OnTEv_DigitTimeout();
  }).join();
  ASSERT_TRUE(WaitUntil([&] { return Key() == wanted->GetKey(); }));
  EXPECT_EQ(m_main->Tuning().DigitEntry(), "");
  EXPECT_FALSE(m_main->Tuning().DigitTimeoutElapsed());
  EXPECT_EQ(m_channels->GetCurrTreeItem(), wanted);

  // A number no service has: the current service's number comes back.
  m_status.m_texts.clear();
  m_main->Tuning().OnDigit(9);
  g_tick += 1100;
  m_main->Tuning().OnTEv_DigitTimeout();
  EXPECT_EQ(m_status.m_texts, (std::vector<std::string>{"--9", "123"}));
  EXPECT_EQ(Key(), wanted->GetKey());
}

// The demo graph, refreshing the channel tree as the receivers' digital graphs do.
class TreeRefreshingGraph : public TrackGraph {
 public:
  using TrackGraph::TrackGraph;
  void RefreshTreeView(BOOL deviceFilter, BOOL, BOOL, BOOL) override {
    RefreshChannelTree(&glbSettings->ProgramServices(), nullptr, deviceFilter);
  }
};

// The first Common Interface opening of a first start turns the scrambled services on (the
// setting is not chosen yet). With none in the list the tree stays as it is, and with it the
// current service: a number no service has brings that service's number back. A scrambled
// service comes and goes with the setting, and its number tunes it only while it is shown.
TEST_F(TuningTest, TurningScrambledServicesOnKeepsTheTreeUnlessItShowsMore) {
  platform::SetTickSource(&FakeTick);
  m_slots->SetGraphFactory([this](const GraphRequest& request) {
    m_requests.push_back(request);
    return std::make_unique<TreeRefreshingGraph>(graph_test::kMpeg2Service, m_registry, request.type,
                                                 request.playArgument);
  });
  glbSettings->ShowKey = -1;
  MakeFrameAndTree();
  glbSettings->ProgramServices().m_pTreeView = m_main->GetBDATreeView();  // the graphs' tree
  CTreeItem* start = AddService(0x101, 126);  // number 123
  AddService(0x102, 127);
  m_main->CmdSetCurrItem(FALSE, start);
  ASSERT_EQ(Key(), start->GetKey());
  ASSERT_NE(dynamic_cast<TreeRefreshingGraph*>(m_slots->GetPipGraph(1)), nullptr);
  const QPersistentModelIndex node = m_channels->FindVisibleByItem(start);
  ASSERT_TRUE(node.isValid());
  const auto typeNumber = [&](const std::string& digits) {
    m_status.m_texts.clear();
    for (char digit : digits) m_main->Tuning().OnDigit(digit - '0');
    g_tick += 1100;
    m_main->Tuning().OnTEv_DigitTimeout();
    return m_status.m_texts.back();
  };

  m_main->ExecCommand(CMD_KEYON);  // as that opening runs it
  EXPECT_EQ(glbSettings->ShowKey, 1);
  EXPECT_TRUE(node.isValid()) << "the tree was built again";
  EXPECT_EQ(m_channels->GetCurrTreeItem(), start);
  EXPECT_EQ(typeNumber("9"), "123");

  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
  record.m_DVBParam.lONID = 1;
  record.m_DVBParam.lTSID = 2;
  record.m_wServiceID = 0x103;
  record.m_dwScrambled = 1;
  CTreeItem* pay = AddService(record, 128);  // number 125
  EXPECT_TRUE(m_channels->FindVisibleByItem(pay).isValid());
  m_main->ExecCommand(CMD_KEYOFF);
  EXPECT_EQ(glbSettings->ShowKey, 0);
  EXPECT_FALSE(m_channels->FindVisibleByItem(pay).isValid());
  EXPECT_FALSE(node.isValid()) << "the tree shows less: built again";
  m_main->CmdSetCurrItem(FALSE, start);
  EXPECT_EQ(typeNumber("125"), "123");
  EXPECT_EQ(Key(), start->GetKey());
  m_main->ExecCommand(CMD_KEYON);
  EXPECT_TRUE(m_channels->FindVisibleByItem(pay).isValid());
  typeNumber("125");
  EXPECT_EQ(Key(), pay->GetKey());
  EXPECT_EQ(m_channels->GetCurrTreeItem(), pay);
}

TEST_F(TuningTest, TheNextFilePlaysWhenOneEnds) {
  MakeFrameAndTree();
  std::vector<CTreeItem*> files;
  for (const char* name : {"a.mpg", "b.mpg"}) {
    const std::string path = Dir("media") + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    auto item = std::make_shared<CPlayItem>(BMP_PLAY_FILE, name, path.c_str(), TRUE, TRUE);
    (void)m_channels->InsertHidden(m_channels->NewPlayRootHidden(), item);
    files.push_back(item.get());
  }
  m_channels->RefreshVisibleTree(FALSE);
  m_main->CmdSetCurrItem(FALSE, files[0]);
  ASSERT_EQ(Key(), files[0]->GetKey());

  glbSettings->AutoPlayNextFile = 0;
  m_main->PlayNextFile();
  EXPECT_EQ(Key(), files[0]->GetKey());
  glbSettings->AutoPlayNextFile = 1;
  m_main->PlayNextFile();
  EXPECT_EQ(Key(), files[1]->GetKey());
  EXPECT_EQ(m_channels->GetCurrTreeItem(), files[1]);
  m_main->PlayNextFile();  // the last one: nothing more to play
  EXPECT_EQ(Key(), files[1]->GetKey());
}

TEST_F(TuningTest, SeekStepsGrowToFourAndRestartWithTheOtherDirection) {
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_PLAY, TRUE, 0));
  for (int press = 0; press < 5; ++press) m_main->Tuning().CmdSeekFw();
  m_main->Tuning().CmdSeekRw();
  m_main->Tuning().CmdSeekRw();
  m_main->Tuning().CmdSeekFw();
  m_main->Tuning().ResetSeekTriggers();  // a graph state report
  m_main->Tuning().CmdSeekRw();
  using Seek = std::pair<int, int>;
  EXPECT_EQ(Graph()->m_seeks, (std::vector<Seek>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 4}, {2, 1},
                                                 {2, 2}, {1, 1}, {2, 1}}));
}

TEST_F(TuningTest, TrackChangesWaitForTheRecordingToEnd) {
  MakeFrameAndTree();
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
  record.m_wServiceID = 0x101;
  record.m_wPMTPID = 0x100;
  record.m_wVideoPID = 0x102;
  record.m_wAudioPID = 0x103;
  record.m_wAC3PID = 0x104;
  CTreeItem* item = AddService(record, 0);
  m_main->CmdSetCurrItem(FALSE, item);
  TrackGraph* graph = Graph();
  graph->m_pids.clear();

  m_main->ChangePIDs(2, item, TRUE);
  m_main->ChangeDolby(FALSE, TRUE);
  EXPECT_EQ(graph->m_pids,
            (std::vector<std::vector<LONG>>{{0x101, 0x100, 0x102, 0, 0x103, 0x104, 1}}));
  EXPECT_EQ(graph->m_dolby, (std::vector<LONG>{1}));
  m_main->ChangePIDs(5, item, TRUE);  // no kind of track change
  EXPECT_EQ(graph->m_pids.size(), 1u);

  ASSERT_TRUE(graph->StartStopRecord("recording.mpg"));
  m_main->ChangePIDs(2, item, FALSE);
  m_main->ChangeDolby(FALSE, FALSE);
  EXPECT_EQ(graph->m_pids.size(), 1u);
  EXPECT_EQ(graph->m_dolby.size(), 1u);
  EXPECT_EQ(m_beeps, 1);
}

TEST_F(TuningTest, RecordModesNameTheFile) {
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  const std::string folder = Dir("recordings");
  const std::string existing = folder + "job.mpg";
  { std::FILE* f = std::fopen(existing.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  struct Case {
    int mode;
    BOOL job;
    std::string file, expected;
    BOOL userFlag;
  };
  const Case cases[] = {
      {0, FALSE, existing, existing, TRUE},           // the file as given
      {1, TRUE, existing, folder + "job_1.mpg", FALSE},  // an existing file is kept
      {1, FALSE, folder + "new.mpg", folder + "new.mpg", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string file = c.file;
    ASSERT_TRUE(m_main->CmdRecordStart(nullptr, file, c.mode, c.job));
    EXPECT_EQ(file, c.expected);
    EXPECT_EQ(Graph()->GetRecordFileName(), c.expected);
    EXPECT_EQ(UserRecording(), c.userFlag);
    m_main->CmdRecordStop(nullptr);
    EXPECT_FALSE(Graph()->IsRecording());
    EXPECT_FALSE(UserRecording());
  }
  // No file given: the generated name in the video folder.
  std::string file;
  ASSERT_TRUE(m_main->CmdRecordStart(nullptr, file, 0, FALSE));
  EXPECT_EQ(file.rfind(glbSettings->Video + "RecordFile - ", 0), 0u) << file;
  m_main->CmdRecordStop(nullptr);
}

TEST_F(TuningTest, TimeShiftRecordsThenPlaysPausedAndEndsAgain) {
  platform::SetTickSource(&FakeTick);
  MakeFrameAndTree();
  CTreeItem* item = AddService(0x101);
  m_main->CmdSetCurrItem(FALSE, item);
  // Older time-shift files of this graph go; other receivers' and the user's stay.
  const std::string video = glbSettings->Video, audio = glbSettings->Audio;
  for (const std::string& path :
       {video + "TimeShiftXx.mpg", video + "TimeShiftXx_2.ts", audio + "TimeShiftXx.mp2",
        video + "TimeShiftXx0.mpg", video + "TimeShiftXx_2b.mpg", video + "My TimeShiftXx.mpg",
        video + "TimeShiftXx.txt"}) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
  }

  m_main->Tuning().CmdTimeShift();
  CFilterGraph* recorder = Graph(1);
  ASSERT_TRUE(recorder->IsRecording());
  EXPECT_EQ(recorder->GetRecordFileName(), video + "TimeShiftXx.mpg");
  EXPECT_EQ(FilesIn(video), (std::vector<std::string>{"My TimeShiftXx.mpg", "TimeShiftXx.txt",
                                                      "TimeShiftXx0.mpg", "TimeShiftXx_2b.mpg"}));
  EXPECT_TRUE(FilesIn(audio).empty());
  EXPECT_TRUE(UserRecording());
  EXPECT_TRUE(m_main->Tuning().IsTimeShiftStarting());

  // The worker's step: the player opens 5 s later, once.
  g_tick += 5000;
  EXPECT_FALSE(m_main->Tuning().TakeTimeShiftDue());
  g_tick += 1;
  EXPECT_TRUE(m_main->Tuning().TakeTimeShiftDue());
  EXPECT_FALSE(m_main->Tuning().TakeTimeShiftDue());
  // The recording has brought nothing yet (a loaded machine): no player of an empty file, the
  // worker asks again on its next pass.
  m_main->Tuning().CmdTimeShift();
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
  EXPECT_TRUE(recorder->IsRecording());
  EXPECT_TRUE(m_main->Tuning().TakeTimeShiftDue());
  // Its first kilobyte has come: the player opens.
  shell_test::WriteRecordingsFirstBytes(video + "TimeShiftXx.mpg");
  m_main->Tuning().CmdTimeShift();
  ASSERT_EQ(glbSettings->LastPIP, 2);
  CFilterGraph* player = Graph(2);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetTypeGraph(), GRAPH_PLAY);
  EXPECT_EQ(player->GetGraphState(), GRAPH_STATE_PAUSED);
  EXPECT_EQ(player->GetTimeShiftPip(), 1);
  EXPECT_EQ(recorder->GetTimeShiftPip(), 2);
  EXPECT_EQ(std::string(glbSettings->GetDevicePtr(2)->m_szPlayFile), video + "TimeShiftXx.mpg");

  // No other channel while the time shift plays.
  m_main->CmdSetCurrItem(FALSE, item);
  EXPECT_EQ(m_messages.size(), 1u);

  m_main->Tuning().CmdTimeShift();
  EXPECT_EQ(glbSettings->LastPIP, 1);
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_FALSE(recorder->IsTimeShift());
  EXPECT_FALSE(UserRecording());
  EXPECT_STREQ(glbSettings->GetDevicePtr(2)->m_szPlayFile, "");
}

TEST_F(TuningTest, ATimeShiftThatCannotStartLeavesNothingRunning) {
  platform::SetTickSource(&FakeTick);
  MakeFrame();
  struct Case {
    const char* what;
    bool fillSlots;
    bool failRecord;
    size_t boxes;
  };
  const Case cases[] = {{"no slot for the player", true, false, 1},
                        {"the recording fails", false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_messages.clear();
    ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
    for (int pip = 2; pip <= 4 && c.fillSlots; ++pip)
      ASSERT_TRUE(m_slots->CreateGraph(pip, GRAPH_PLAY, FALSE, 0));
    Graph(1)->m_failRecord = c.failRecord;
    m_main->Tuning().CmdTimeShift();
    EXPECT_FALSE(Graph(1)->IsRecording());
    // Nothing is left for the worker to open five seconds later.
    EXPECT_FALSE(m_main->Tuning().IsTimeShiftStarting());
    g_tick += 6000;
    EXPECT_FALSE(m_main->Tuning().TakeTimeShiftDue());
    EXPECT_FALSE(Graph(1)->Recording().IsTimeShiftTS());
    EXPECT_EQ(m_messages.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(m_messages[0], Question("IDS_MB_NOFREEPIP_TIMESHIFT"));
    }
    m_slots->FreeAll_Graph();
  }
}

// ===== On the virtual receivers =====

// What ffprobe tells of the file's entries ("stream=codec_name"), one value a line.
std::string Probe(const std::string& file, const std::string& entries) {
  const std::string command =
      "ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + file + "' 2>&1";
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

class RecordingFileTest : public TuningTest {
 protected:
  void SetUp() override {
    TuningTest::SetUp();
    // The job list of these tests shows their own jobs only.
    platform::TaskStoreOptions store;
    store.folder = Dir("tasks");
    store.managerPresent = false;
    store.wakeArmable = false;
    platform::TaskStore::SetDefaultOptions(store);
  }
  void TearDown() override {
    TuningTest::TearDown();
    platform::TaskStore::SetDefaultOptions({});
  }
  void MakeSlots() override {
    media_test::UseDemoReceivers();
    m_slots->SetGraphFactory(&CreateGraphOfKind);
    glbSettings->AddDevice(graph_test::RecordOf("terrestrial"));
    glbSettings->AddPlayDevices();
  }

  // Tunes the terrestrial receiver's service with picture and sound.
  CTreeItem* TuneDemoService() {
    return TuneDemoService("dvbt-506", 16401, CBdaProgItem::NETWORK_DVB_T, "Antenne Eins");
  }
  // Tunes a service of a demo multiplex in the current slot.
  CTreeItem* TuneDemoService(const std::string& multiplex, LONG sid, DWORD network,
                             const char* name) {
    const graph_test::DemoPids pids = graph_test::PidsOf(multiplex, sid);
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, network);
    record.m_DVBParam = graph_test::BlockOf(multiplex);
    record.m_wServiceID = WORD(pids.sid);
    record.m_wPMTPID = WORD(pids.pmt);
    record.m_wVideoPID = WORD(pids.video);
    record.m_wH264PID = WORD(pids.h264);
    record.m_wAudioPID = WORD(pids.audio);
    record.m_wTeletextPID = WORD(pids.teletext);
    CTreeItem* item = AddService(record, 0);
    item->SetName(name);
    m_main->CmdSetCurrItem(FALSE, item);
    return item;
  }

  // Plays the file as the user picks it in the open dialog: types its path into the name field
  // and presses Open. (A name field that has the focus keeps its text when the dialog is told to
  // select a file, so the path is typed.) A dialog that refuses the file fails the test at once.
  void PlayByOpenDialog(const std::string& file) {
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      answer.stop();
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(QString::fromStdString(file));
      QMetaObject::invokeMethod(dialog, "accept");
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the open dialog did not take " << file;
        dialog->reject();
      }
    });
    answer.start();
    m_main->ExecCommand(CMD_PLAYDLG);
  }
};

TEST_F(RecordingFileTest, ARecordingOfTheTunedServiceOpensInAnIndependentPlayer) {
  MakeFrameAndTree();
  CTreeItem* item = TuneDemoService();
  ASSERT_NE(m_slots->GetPipGraph(1), nullptr);
  ASSERT_EQ(Key(), item->GetKey());

  glbSettings->RecordFormat = 1;
  std::string file;
  ASSERT_TRUE(m_main->CmdRecordStart(nullptr, file, 0, FALSE));
  EXPECT_EQ(file.rfind(glbSettings->Video + "RecordFile - ", 0), 0u) << file;
  EXPECT_EQ(file.substr(file.size() - 3), ".ts");
  struct stat info {};
  EXPECT_TRUE(WaitUntil([&] { return stat(file.c_str(), &info) == 0 && info.st_size > 200000; }));
  m_main->CmdRecordStop(nullptr);
  EXPECT_FALSE(m_slots->GetPipGraph(1)->IsRecording());

  const std::string probe = Probe(file, "stream=codec_name");
  EXPECT_NE(probe.find("mpeg2video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("mp2"), std::string::npos) << probe;
}

// While the time-shift player runs, the live service's own picture beside it is switched off;

// A job's file whose name asks for a form the service is not written in gets the extension of

// The receiver's digital graph, whose restart for a recording does not run (the receiver stops
// delivering between the tuning and the recording's start).
class RecordRunFailingGraph : public CDigitalGraph {
 public:
  using CDigitalGraph::CDigitalGraph;
  ~RecordRunFailingGraph() override {
    StopWork();
    m_GraphThread.StopAndWait(999);
  }
  LONG StartGraph() override {
    if (!IsRecording()) return CDigitalGraph::StartGraph();
    m_nGraphState = GRAPH_STATE_STOPPED;
    ReportGraphState();
    return GRAPH_E_FAIL;
  }
};

// A job's recording whose graph does not run: nothing records. The user is told, no empty file
// is left, the job ends at once instead of counting down its time over nothing, and the job list
// shows the run as not recorded until the user deletes it there.
TEST_F(RecordingFileTest, AJobWhoseGraphCannotRunEndsAndIsListedAsNotRecorded) {
  m_slots->SetGraphFactory([](const GraphRequest& request) -> std::unique_ptr<CFilterGraph> {
    if (request.type != GRAPH_DIGITAL) return CreateGraphOfKind(request);
    return std::make_unique<RecordRunFailingGraph>(*request.services);
  });
  MakeFrameAndTree();
  CTreeItem* item = TuneDemoService();
  ASSERT_NE(m_slots->GetPipGraph(1), nullptr);
  CParamDevice* device = glbSettings->GetDevicePtr(1);
  char code[16];
  std::snprintf(code, sizeof code, "%02x%02x%02x", 1, device->GetDeviceType() & 0xFF,
                device->GetDeviceIndex() & 0xFF);
  CCmdLineParams job(code);
  job.m_strProductKey = kProductTelvana;
  job.m_strServiceKey = item->GetKey();
  job.m_strFile = Dir("jobs") + "news.mpg";
  job.m_nDuration = 30;
  job.m_nTO = 0;
  m_main->Jobs().OnJobArrived(job);
  ASSERT_TRUE(WaitUntil([&] { return !m_messages.empty(); })) << "nobody is told";
  EXPECT_EQ(m_messages.back(), Question("IDS_MB_RECORD_FAILED"));
  // The job's tuning may have made the slot's graph anew.
  CFilterGraph* graph = m_slots->GetPipGraph(1);
  ASSERT_NE(graph, nullptr);
  EXPECT_FALSE(graph->IsRecording());
  EXPECT_FALSE(UserRecording());
  EXPECT_EQ(m_main->Checks().CountDownSeconds(), 0) << "the job counts down its time over nothing";
  EXPECT_TRUE(FilesIn(Dir("jobs")).empty()) << "an empty recording is left";

  CTaskSummary list(Services());
  ASSERT_EQ(list.List()->GetItemCount(), 1);
  EXPECT_EQ(list.List()->GetItemText(0, 0).rfind(Text("IDS_TASK_FAILED") + " ", 0), 0u)
      << list.List()->GetItemText(0, 0);
  EXPECT_EQ(list.List()->GetItemText(0, 4), job.m_strFile);
  testing_support::SaveScreenshot(list, "telvana_job_list_not_recorded");
  // Deleted there, it is gone for good.
  list.List()->topLevelItem(0)->setSelected(true);
  list.OnDelete();
  list.OnOK();
  EXPECT_EQ(CTaskSummary(Services()).List()->GetItemCount(), 0);
}

// the form written: the name says what the file holds.
TEST_F(RecordingFileTest, AJobsFileIsNamedByTheFormItHolds) {
  MakeFrameAndTree();
  const graph_test::DemoPids hd = graph_test::PidsOf("dvbt-506", 16402);
  struct FormCase {
    const char* what;
    LONG sid, video, h264, audio, ac3;
    const char* given;
    const char* written;
    const char* stream;  // what ffprobe finds in it
  };
  const graph_test::DemoPids tv = graph_test::PidsOf("dvbt-506", 16401);
  const graph_test::DemoPids radio = graph_test::PidsOf("dvbt-506", 16403);
  const FormCase cases[] = {
      {"H.264 as a program stream", hd.sid, 0, hd.h264, hd.audio, hd.ac3, "hd.mpg", "hd.ts",
       "h264"},
      {"AC-3 radio as MPEG sound", hd.sid, 0, 0, 0, hd.ac3, "dolby.mp2", "dolby.ac3", "ac3"},
      {"MPEG-2 picture as sound", tv.sid, tv.video, 0, tv.audio, 0, "tv.mp2", "tv.mpg",
       "mpeg2video"},
      {"MPEG radio as a program stream", radio.sid, 0, 0, radio.audio, 0, "radio.mpg",
       "radio.mp2", "mp2"},
      {"a transport stream asked for", tv.sid, tv.video, 0, tv.audio, 0, "tv.ts", "tv.ts",
       "mpeg2video"},
  };
  glbSettings->RecordFormat = 0;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
    record.m_DVBParam = graph_test::BlockOf("dvbt-506");
    record.m_wServiceID = WORD(c.sid);
    record.m_wPMTPID = WORD(hd.sid == c.sid ? hd.pmt : c.sid == tv.sid ? tv.pmt : radio.pmt);
    record.m_wVideoPID = WORD(c.video);
    record.m_wH264PID = WORD(c.h264);
    record.m_wAudioPID = WORD(c.audio);
    record.m_wAC3PID = WORD(c.ac3);
    m_main->CmdSetCurrItem(FALSE, AddService(record, 0));
    CFilterGraph* graph = m_slots->GetPipGraph(1);
    ASSERT_NE(graph, nullptr);
    std::string file = Dir("jobs") + c.given;
    ASSERT_TRUE(m_main->CmdRecordStart(nullptr, file, 0, TRUE));
    EXPECT_EQ(file, Dir("jobs") + c.written);
    EXPECT_EQ(graph->GetRecordFileName(), file);
    struct stat info {};
    EXPECT_TRUE(WaitUntil([&] { return stat(file.c_str(), &info) == 0 && info.st_size > 60000; }));
    m_main->CmdRecordStop(nullptr);
    EXPECT_FALSE(std::filesystem::exists(Dir("jobs") + c.given) && c.given != std::string(c.written))
        << "a file under the name asked for";
    const std::string probe = Probe(file, "stream=codec_name");
    EXPECT_NE(probe.find(c.stream), std::string::npos) << file << ": " << probe;
  }
}

// while the player pauses, it is switched on again.
TEST_F(RecordingFileTest, TheLivePictureShowsBesideTheTimeShiftPlayerOnlyWhileItPauses) {
  platform::SetTickSource(&FakeTick);
  MakeFrameAndTree();
  m_main->show();
  TuneDemoService();
  CFilterGraph* live = m_slots->GetPipGraph(1);
  ASSERT_NE(live, nullptr);
  m_main->Tuning().CmdTimeShift();
  ASSERT_TRUE(live->IsRecording());
  const std::string file = live->GetRecordFileName();
  struct stat info {};
  ASSERT_TRUE(WaitUntil([&] { return stat(file.c_str(), &info) == 0 && info.st_size > 200000; }));
  g_tick += 5001;
  ASSERT_TRUE(m_main->Tuning().TakeTimeShiftDue());
  m_main->Tuning().CmdTimeShift();
  ASSERT_EQ(glbSettings->LastPIP, 2);
  CFilterGraph* player = m_slots->GetPipGraph(2);
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->GetTimeShiftPip(), 1);

  // The live service's own window beside the player: shown only with its picture, never as an
  // empty frame.
  IVideoWnd* liveWindow = m_main->GetVideoWnd(1);
  ASSERT_NE(liveWindow, nullptr);
  struct Step {
    UINT command;
    int state;
    bool livePictureShown;
  };
  for (const Step& step : {Step{0, GRAPH_STATE_PAUSED, true},
                           Step{CMD_PLAYPLAY, GRAPH_STATE_RUNNING, false},
                           Step{CMD_PLAYPAUSE, GRAPH_STATE_PAUSED, true},
                           Step{CMD_PLAYPLAY, GRAPH_STATE_RUNNING, false}}) {
    SCOPED_TRACE(step.command);
    if (step.command) m_main->ExecCommand(step.command);
    ASSERT_EQ(player->GetGraphState(), step.state);
    EXPECT_EQ(bool(live->IsVideoRendered()), step.livePictureShown);
    EXPECT_EQ(liveWindow->GetWidget()->isVisible(), step.livePictureShown);
  }
  // Time shift left while the player runs: the live picture is back in the main window.
  m_main->Tuning().CmdTimeShift();
  EXPECT_EQ(glbSettings->LastPIP, 1);
  EXPECT_FALSE(live->IsRecording());
  EXPECT_TRUE(live->IsVideoRendered());
  IVideoWnd* mainWindow = m_main->GetVideoWnd(0);
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_TRUE(mainWindow->GetWidget()->isVisible());
  EXPECT_FALSE(liveWindow->GetWidget()->isVisible());
}

// With TVPicShowMode 1 a job's recording turns the picture off; the user's keeps it from its
// first moment on.
TEST_F(RecordingFileTest, PictureShowModeOneHidesThePictureOnlyDuringAJobsRecording) {
  MakeFrameAndTree();
  TuneDemoService();
  glbSettings->TVPicShowMode = 1;
  CFilterGraph* live = m_slots->GetPipGraph(1);
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(live->IsVideoRendered());
  for (BOOL job : {FALSE, TRUE}) {
    SCOPED_TRACE(job ? "job" : "user");
    std::string file;
    ASSERT_TRUE(m_main->CmdRecordStart(nullptr, file, 0, job));
    EXPECT_EQ(bool(live->IsVideoRendered()), !job);
    m_main->CmdRecordStop(nullptr);
    EXPECT_TRUE(live->IsVideoRendered());
  }
}

TEST_F(RecordingFileTest, APlayedFileJoinsTheMediaFoldersAndShowsItsPicture) {
  MakeFrameAndTree();
  const std::string file = Dir("media") + "clip.ts";
  std::filesystem::copy_file(std::string(LUMIVOX_DEMO_DIR) + "/dvbt-506.ts", file);
  ASSERT_EQ(m_channels->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, file), nullptr);
  m_main->VideoWnd(0)->hide();
  // The user picks the file in the open dialog.
  PlayByOpenDialog(file);
  CFilterGraph* graph = m_slots->GetPipGraph(1);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetTypeGraph(), GRAPH_PLAY);
  EXPECT_NE(m_channels->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, file), nullptr);
  EXPECT_FALSE(m_main->VideoWnd(0)->isHidden());
}

// The length ffprobe reads from the file's container, in seconds; -1 when it reads none. A
// transport stream recorded from the middle of a picture group makes the decoder complain about
// the pictures before the first sequence header first: the length is the line after those.
double ProbedLength(const std::string& file) {
  std::istringstream out(Probe(file, "format=duration"));
  double length = -1;
  for (std::string line; std::getline(out, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) length = std::stod(line);
  return length;
}

// A recording played back shows its length from the first look on, in either record format.
class PlayedRecordingTest : public RecordingFileTest,
                            public ::testing::WithParamInterface<int> {};

TEST_P(PlayedRecordingTest, ShowsItsLengthFromTheStart) {
  MakeFrameAndTree();
  TuneDemoService();
  CFilterGraph* live = m_slots->GetPipGraph(1);
  ASSERT_NE(live, nullptr);
  glbSettings->RecordFormat = GetParam();
  std::string file;
  ASSERT_TRUE(m_main->CmdRecordStart(nullptr, file, 0, FALSE));
  ASSERT_TRUE(WaitUntil([&] { return live->GetRecordTime() >= 20000; }));
  const double recorded = live->GetRecordTime() / 1000.0;
  m_main->CmdRecordStop(nullptr);
  // The file's own timing holds the time recorded.
  const double length = ProbedLength(file);
  ASSERT_NEAR(length, recorded, 1.5) << file << ": " << Probe(file, "format=duration");

  // The user opens the recording in the open dialog.
  PlayByOpenDialog(file);
  CFilterGraph* player = m_slots->GetPipGraph(1);
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->GetTypeGraph(), GRAPH_PLAY);
  // The position line the info view shows ("00:00:01 / 00:00:20"), read at once and again
  // when the file has played a few seconds.
  const long seconds = std::lround(length);
  const auto shownLength = [&](std::string& position) {
    if (!glbSettings->GetGraphPosition(position)) return -1L;
    const std::string shown = position.substr(position.find(" / ") + 3, 8);
    return std::stol(shown.substr(0, 2)) * 3600 + std::stol(shown.substr(3, 2)) * 60 +
           std::stol(shown.substr(6, 2));
  };
  std::string position;
  EXPECT_NEAR(shownLength(position), seconds, 1) << position << " for " << length << " s";
  ASSERT_TRUE(WaitUntil([&] {
    return glbSettings->GetGraphPosition(position) && position.compare(0, 8, "00:00:03") >= 0;
  })) << position;
  EXPECT_NEAR(shownLength(position), seconds, 1) << position << " for " << length << " s";
}

INSTANTIATE_TEST_SUITE_P(, PlayedRecordingTest, ::testing::Values(0, 1),
                         [](const auto& info) {
                           return std::string(info.param == 0 ? "ProgramStream"
                                                              : "TransportStream");
                         });

}  // namespace

namespace {

// Two digital graphs on two receivers: the terrestrial one in slot 1, the cable one beside it.
class TwoReceiverTest : public RecordingFileTest {
 protected:
  void MakeSlots() override {
    media_test::UseDemoReceivers();
    m_slots->SetGraphFactory(&CreateGraphOfKind);
    glbSettings->AddDevice(graph_test::RecordOf("terrestrial"));
    glbSettings->AddDevice(graph_test::RecordOf("cable"));
    glbSettings->AddPlayDevices();
  }
  // The window's page 100 holds the text (the demo services put their name on it).
  static bool StartPageHolds(CDVBVideoTextDlg& window, const char* text) {
    int row = 0, column = 0, endRow = 0, endColumn = 0;
    return window.Store().SearchPage(kTeletextStartKey, text, FALSE, row, column, endRow,
                                     endColumn) != FALSE;
  }
};

// The teletext window follows the current picture when picture-in-picture slots swap, and when
// the teletext command comes while it is open; also when the two services have the same name in
// the channel list (the parameter: the cable service's name there).
class TwoReceiverTeletextTest : public TwoReceiverTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoReceiverTeletextTest, TeletextFollowsTheServiceOfTheSwappedInPicture) {
  const char* cableName = GetParam();
  MakeFrameAndTree();
  m_main->show();
  TuneDemoService();
  m_main->ExecCommand(CMD_TELETEXT_ON);
  CDVBVideoTextDlg* window = m_main->findChild<CDVBVideoTextDlg*>();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return StartPageHolds(*window, "Antenne Eins"); }));

  // The cable receiver's service beside it, as the current picture; its pages carry the name
  // the broadcast gives it.
  m_main->ExecCommand(CMD_PIPB);
  ASSERT_EQ(glbSettings->LastPIP, 2);
  const std::string cableKey =
      TuneDemoService("dvbc-346", 10301, CBdaProgItem::NETWORK_DVB_C, cableName)->GetKey();
  ASSERT_TRUE(WaitUntil([&] { return StartPageHolds(*window, "Stadtkanal"); }));
  EXPECT_EQ(window->GetStation(), cableName);

  // Back to the first picture: its station, its pages only.
  m_main->ExecCommand(CMD_PIPA);
  ASSERT_EQ(glbSettings->LastPIP, 1);
  EXPECT_EQ(window->GetStation(), "Antenne Eins");
  EXPECT_EQ(window->GetShownKey(), kTeletextStartKey);
  EXPECT_FALSE(StartPageHolds(*window, "Stadtkanal"));
  ASSERT_TRUE(WaitUntil([&] { return StartPageHolds(*window, "Antenne Eins"); }));
  testing_support::SaveScreenshot(*window, "telvana_teletext_after_picture_swap");

  // The teletext command on a window still on another service takes the current one.
  window->OnServiceChange(cableKey.c_str(), cableName);
  m_main->ExecCommand(CMD_TELETEXT_ON);
  EXPECT_EQ(m_main->findChild<CDVBVideoTextDlg*>(), window) << "the open window is kept";
  EXPECT_EQ(window->GetStation(), "Antenne Eins");
  EXPECT_FALSE(StartPageHolds(*window, "Stadtkanal"));
  ASSERT_TRUE(WaitUntil([&] { return StartPageHolds(*window, "Antenne Eins"); }));
  m_main->ExecCommand(CMD_TELETEXT_OFF);
}

INSTANTIATE_TEST_SUITE_P(, TwoReceiverTeletextTest, ::testing::Values("Stadtkanal", "Antenne Eins"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "OtherName" : "SameName");
                         });

}  // namespace
