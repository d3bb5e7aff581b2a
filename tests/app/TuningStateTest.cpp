// The tuning and recording without a main window: a stand-in host records what the tuning asks
// of the window (in order) and keeps what it posts to the GUI thread until the test runs it;
// the channel tree, the graph slots and the demo graphs are the real ones. The refusal while
// recording and the lock check's re-tune with the OSD held around the tuning, the channel-number
// entry taken once from the worker, a recording's file and switches, and the time shift's
// recording with its player in a slot of its own.
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/CommandTable.h"
#include "app/TreePane.h"
#include "app/TuningCommands.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "platform/threads/TickClock.h"
#include "seams/CommandCodes.h"
#include "seams/NullSeams.h"
#include "si/BdaProgItem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ShellTestSupport.h"

namespace {

std::atomic<uint32_t> g_tick{100000};
uint32_t TestTick() { return g_tick.load(); }

class StandInHost : public ITuningHost {
 public:
  explicit StandInHost(CChannelTree* tree) : m_tree(tree) {}
  bool OnGuiThread() override { return std::this_thread::get_id() == m_gui; }
  void PostCommandToGui(std::function<void()> work) override { m_posted.Post(std::move(work)); }
  void RunAsCommand(const std::function<void()>& work) override { work(); }
  void Attention(const char* textKey) override { Say(std::string("attention ") + textKey); }
  void ExecCommand(UINT command) override { Say("command " + std::to_string(command)); }
  CChannelTree* ChannelTree() override { return m_tree; }
  IButtonBar* LeftBar() override { return nullptr; }
  CWindowBar* WindowBar() override { return nullptr; }
  CDVBVideoTextDlg* TeletextWindow() override { return nullptr; }
  void ShowOsd(QWidget* window, DWORD) override { Say(window ? "osd shown" : "osd hidden"); }
  void HoldOsdForTuning() override {
    Say("osd held");
    // What the window's events bring while the tuning runs; once.
    if (auto then = std::exchange(m_duringTuning, nullptr)) then();
  }
  void ReleaseOsdAfterTuning() override { Say("osd released"); }
  void SetEpgInfoValid(BOOL valid) override { Say("epg valid " + std::to_string(valid)); }
  void SetInfoChannel(const ChannelInfo&) override { Say("info channel"); }
  void EnableLockCheck(BOOL on) override { Say("lock check " + std::to_string(on)); }
  void EnableDriverStatus(BOOL on) override { Say("driver status " + std::to_string(on)); }

  size_t RunPosted() { return m_posted.Run(); }
  std::function<void()> m_duringTuning;
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_calls, {});
  }

 private:
  void Say(const std::string& call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }
  CChannelTree* m_tree;
  std::thread::id m_gui = std::this_thread::get_id();
  std::mutex m_lock;
  app_test::PostedWork m_posted;
  std::vector<std::string> m_calls;
};

// The info view's status line and the widget the OSD shows after a tuning.
class StatusView : public CNullInfoView {
 public:
  void SetStatusText(const char* text, BOOL) override { m_texts.push_back(text); }
  QWidget* GetWidget() override { return &m_widget; }
  std::vector<std::string> m_texts;
  QWidget m_widget;
};

class TuningStateTest : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    glbSettings->Video = Dir("video");
    glbSettings->Audio = Dir("audio");
    AddReceiver(1);
    glbSettings->AddPlayDevices();
    IBDATreeView* tree = nullptr;
    m_treeWidget.reset(CreateTreeView(glbSettings->ProgramServices(), nullptr, tree));
    m_channels = dynamic_cast<CChannelTree*>(tree);
    ASSERT_NE(m_channels, nullptr);
    glbSettings->ProgramServices().m_pInfoView = &m_status;
    m_pHost = std::make_unique<StandInHost>(m_channels);
    m_pTuning = std::make_unique<CTuningCommands>(*m_pHost, glbSettings->ProgramServices(),
                                                  m_slots.get());
  }
  void TearDown() override {
    m_pTuning.reset();
    m_pHost.reset();
    m_slots->FreeAll_Graph();
    glbSettings->ProgramServices().m_pInfoView = nullptr;
    glbSettings->ProgramServices().m_pTreeView = nullptr;
    m_treeWidget.reset();
    platform::SetTickSource(nullptr);
    ShellTest::TearDown();
  }

  // The live graph the time shift records from, in slot 1, with the test's clock.
  shell_test::SlotGraph* TimeShiftSource() {
    platform::SetTickSource(&TestTick);
    if (!m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0)) return nullptr;
    return dynamic_cast<shell_test::SlotGraph*>(m_slots->GetPipGraph(1));
  }

  CTreeItem* AddService(WORD sid, int favorite = 0) {
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
    record.m_DVBParam.lONID = 1;
    record.m_DVBParam.lTSID = 2;
    record.m_wServiceID = sid;
    auto item = std::make_shared<CDigitalItem>(BMP_DIGITAL_TV, record);
    item->GetRecord().m_eServiceType = CBdaProgItem::SERVICE_TV;
    item->SetName(("Service " + std::to_string(sid)).c_str());
    item->SetFavoriteID(favorite);
    (void)m_channels->InsertHidden(m_channels->NewDigitalRootHidden(), item);
    m_channels->RefreshVisibleTree(FALSE);
    return item.get();
  }
  // The service key the graph of slot 1 was tuned to.
  std::string Key() {
    ChannelInfo info{};
    CFilterGraph* graph = m_slots->GetPipGraph(1);
    return graph ? graph->GetChannelInfo(&info)->szKey : "";
  }

  std::unique_ptr<QWidget> m_treeWidget;
  CChannelTree* m_channels = nullptr;
  StatusView m_status;
  std::unique_ptr<StandInHost> m_pHost;
  std::unique_ptr<CTuningCommands> m_pTuning;
};

TEST_F(TuningStateTest, ARecordingRefusesTheTuningAndTheLockChecksRetuneHoldsTheOsdAroundIt) {
  CTreeItem* first = AddService(0x101);
  CTreeItem* second = AddService(0x102);
  m_pTuning->CmdSetCurrItem(FALSE, first);
  ASSERT_EQ(Key(), first->GetKey());
  // The OSD is held from the start to the end of the tuning, the lock check paused inside it,
  // and the info view shown as OSD afterwards.
  const std::vector<std::string> calls = m_pHost->TakeCalls();
  const std::vector<std::string> frame = {"osd hidden", "osd held", "epg valid 1",
                                          "lock check 0"};
  ASSERT_GE(calls.size(), frame.size() + 3);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), frame);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"lock check 1", "osd released", "osd shown"}));

  ASSERT_TRUE(m_slots->GetPipGraph(1)->StartStopRecord((Dir("video") + "rec.ts").c_str()));
  m_pTuning->CmdSetCurrItem(FALSE, second);
  EXPECT_EQ(Key(), first->GetKey());
  EXPECT_EQ(m_pHost->TakeCalls(), std::vector<std::string>({"attention IDS_MB_REOCRDACTIVE"}));
  EXPECT_EQ(m_channels->GetCurrTreeItem(), first);

  // The lock check asks from the worker; the tuning runs on the GUI thread, past the refusal,
  // and leaves the guide's present/following as the lock check set it.
  std::thread([&] { m_pTuning->PostTuneItemByKey(second->GetKey(), TRUE); }).join();
  EXPECT_EQ(Key(), first->GetKey()) << "not before the GUI thread runs it";
  ASSERT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_EQ(Key(), second->GetKey());
  EXPECT_TRUE(m_slots->GetPipGraph(1)->IsRecording());
  const std::vector<std::string> retune = m_pHost->TakeCalls();
  EXPECT_EQ(std::count(retune.begin(), retune.end(), "epg valid 1"), 0);
  EXPECT_EQ(std::count(retune.begin(), retune.end(), "osd held"), 1);

  // The pass was for that one tuning only; an unknown key tunes nothing.
  m_pTuning->CmdSetCurrItem(FALSE, first);
  EXPECT_EQ(Key(), second->GetKey());
  EXPECT_FALSE(m_pTuning->TuneItemByKey("no such key", TRUE));
  (void)m_slots->GetPipGraph(1)->StartStopRecord("");
}

TEST_F(TuningStateTest, TheChannelNumberIsTakenOnceFromTheWorkerAndTunesItsService) {
  platform::SetTickSource(&TestTick);
  CTreeItem* start = AddService(0x101, FAVORITE_FIRST + 7);
  CTreeItem* wanted = AddService(0x102, 3 + 42);
  m_pTuning->CmdSetCurrItem(FALSE, start);
  m_status.m_texts.clear();

  m_pTuning->OnDigit(4);
  g_tick += 600;
  m_pTuning->OnDigit(2);
  EXPECT_EQ(m_status.m_texts, (std::vector<std::string>{"--4", "-42"}));
  g_tick += 499;
  EXPECT_FALSE(m_pTuning->DigitTimeoutElapsed()) << "1100 ms from the first digit";
  g_tick += 1;
  ASSERT_TRUE(m_pTuning->DigitTimeoutElapsed());
  // Two worker passes before the GUI thread takes it: one request.
  std::thread([&] {
    m_pTuning->OnTEv_DigitTimeout();
    m_pTuning->OnTEv_DigitTimeout();
  }).join();
  ASSERT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_EQ(Key(), wanted->GetKey());
  EXPECT_EQ(m_pTuning->DigitEntry(), "");
  EXPECT_FALSE(m_pTuning->DigitTimeoutElapsed());
  // Taken: the next pass posts again only for a new number.
  m_pTuning->OnTEv_DigitTimeout();
  EXPECT_EQ(m_pHost->RunPosted(), 0u);
}

// Without the application the tuning has no graph to ask for: nothing is made or tuned, and the
// tuning still ends as every tuning does.
TEST_F(TuningStateTest, WithoutTheApplicationNothingIsTuned) {
  CTreeItem* item = AddService(0x101);
  CTuningCommands tuning(*m_pHost, glbSettings->ProgramServices(), nullptr);
  const std::string before = glbSettings->LastProg;
  m_pHost->TakeCalls();
  tuning.CmdSetCurrItem(FALSE, item);
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  EXPECT_EQ(glbSettings->LastProg, before);
  const std::vector<std::string> calls = m_pHost->TakeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "osd shown");
}

TEST_F(TuningStateTest, ARecordingGoesToItsFileAndSwitchesTheDriverStatusWhileItRuns) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  glbSettings->WriteDrvStatus = 1;
  const std::string file = Dir("recordings") + "news.ts";
  std::string target = file;
  m_pHost->TakeCalls();
  ASSERT_TRUE(m_pTuning->CmdRecordStart(nullptr, target, 0, FALSE));
  EXPECT_EQ(target, file);
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_USER_RECORDING, 0));
  EXPECT_EQ(m_pHost->TakeCalls(),
            (std::vector<std::string>{"lock check 0", "driver status 1", "lock check 1"}));
  EXPECT_TRUE(m_slots->GetPipGraph(1)->IsRecording());
  EXPECT_EQ(m_slots->GetPipGraph(1)->GetRecordFileName(), file);
  m_pTuning->CmdRecordStop(nullptr);
  EXPECT_FALSE(m_slots->GetPipGraph(1)->IsRecording());
  EXPECT_FALSE(glbSettings->IsStateFlag(STATE_USER_RECORDING, 0));
  EXPECT_EQ(m_pHost->TakeCalls(), std::vector<std::string>({"driver status 0"}));
  // Off the GUI thread a recording is refused and nothing is switched.
  std::string other = Dir("recordings") + "other.ts";
  std::thread([&] { EXPECT_FALSE(m_pTuning->CmdRecordStart(nullptr, other, 0, FALSE)); }).join();
  EXPECT_TRUE(m_pHost->TakeCalls().empty());
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(TuningStateTest, TheTimeShiftRecordsThenOpensItsPausedPlayerInAFreeSlotAndItsEndDeletesTheBuffer) {
  CFilterGraph* recorder = TimeShiftSource();
  ASSERT_NE(recorder, nullptr);
  m_pTuning->CmdTimeShift();
  ASSERT_TRUE(recorder->IsRecording());
  const std::string buffer = recorder->GetRecordFileName();
  EXPECT_EQ(buffer.rfind(glbSettings->Video + "TimeShift", 0), 0u) << buffer;
  EXPECT_TRUE(m_pTuning->IsTimeShiftStarting());
  // The worker's step: due once, 5 s after the recording's start.
  g_tick += 5000;
  EXPECT_FALSE(m_pTuning->TakeTimeShiftDue());
  g_tick += 1;
  EXPECT_TRUE(m_pTuning->TakeTimeShiftDue());
  EXPECT_FALSE(m_pTuning->TakeTimeShiftDue());

  // The recording has brought its first bytes.
  shell_test::WriteRecordingsFirstBytes(buffer);
  m_pTuning->CmdTimeShift();
  CFilterGraph* player = m_slots->GetPipGraph(2);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetTypeGraph(), GRAPH_PLAY);
  EXPECT_EQ(player->GetGraphState(), GRAPH_STATE_PAUSED);
  EXPECT_EQ(recorder->GetTimeShiftPip(), 2);
  EXPECT_EQ(std::string(glbSettings->GetDevicePtr(2)->m_szPlayFile), buffer);

  // Its end stops the recording and deletes the buffer: it is no recording.
  m_pTuning->StopTimeShift(1, 2);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_STREQ(glbSettings->GetDevicePtr(2)->m_szPlayFile, "");
  EXPECT_FALSE(std::filesystem::exists(buffer));
}

// The second press comes while the first one's recording is still being started (the graph's
// rebuild lets the window's events run): it is taken after that start and ends the time shift;
// it opened a player of the empty buffer, which failed.
TEST_F(TuningStateTest, ATimeShiftPressedAgainDuringItsRecordingsStartEndsItAfterThatStart) {
  shell_test::SlotGraph* recorder = TimeShiftSource();
  ASSERT_NE(recorder, nullptr);
  recorder->m_afterRecordSwitch = [this] { m_pTuning->CmdTimeShift(); };
  m_pTuning->CmdTimeShift();
  ASSERT_TRUE(recorder->IsRecording());
  const std::string buffer = recorder->GetRecordFileName();
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
  EXPECT_TRUE(m_pTuning->IsTimeShiftStarting());

  ASSERT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_FALSE(m_pTuning->IsTimeShiftStarting());
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
  EXPECT_FALSE(std::filesystem::exists(buffer));
}

// The second press comes while the time shift's player is being started (the switch to it lets
// the window's events run): the player is not freed under its own start; the press is taken
// after it and ends the time shift.
TEST_F(TuningStateTest, ATimeShiftPressedAgainDuringItsPlayersStartEndsItAfterThatStart) {
  CFilterGraph* recorder = TimeShiftSource();
  ASSERT_NE(recorder, nullptr);
  m_pTuning->CmdTimeShift();
  const std::string buffer = recorder->GetRecordFileName();
  shell_test::WriteRecordingsFirstBytes(buffer);
  g_tick += 5001;
  ASSERT_TRUE(m_pTuning->TakeTimeShiftDue());
  shell_test::SlotGraph::s_duringNextPause = [this] { m_pTuning->CmdTimeShift(); };
  m_pTuning->CmdTimeShift();
  EXPECT_EQ(shell_test::SlotGraph::s_duringNextPause, nullptr) << "the player never paused";
  CFilterGraph* player = m_slots->GetPipGraph(2);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->GetTypeGraph(), GRAPH_PLAY);
  EXPECT_EQ(recorder->GetTimeShiftPip(), 2);

  ASSERT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
  EXPECT_FALSE(std::filesystem::exists(buffer));
}

// The record key pressed again while the recording starts (the graph's rebuild lets the window's
// events run) starts no second recording inside the first one's start: it is taken once the
// start returned, and then stops the recording.
TEST_F(TuningStateTest, TheRecordKeyPressedAgainDuringTheRecordingsStartStopsItAfterThatStart) {
  shell_test::SlotGraph* graph = TimeShiftSource();
  ASSERT_NE(graph, nullptr);
  CCommandTable table;
  m_pTuning->RegisterCommands(table);
  auto press = [&](UINT command) { table.Find(command)->run(command, graph); };
  auto command = [](UINT code) { return std::vector<std::string>{"command " + std::to_string(code)}; };
  (void)m_pHost->TakeCalls();
  press(CMD_RECORDONOFF);
  ASSERT_EQ(m_pHost->TakeCalls(), command(CMD_RECORDSTART));
  // The window's events run inside the start, and the key comes among them.
  graph->m_afterRecordSwitch = [&] { press(CMD_RECORDONOFF); };
  press(CMD_RECORDSTART);
  ASSERT_TRUE(graph->IsRecording());
  for (const std::string& call : m_pHost->TakeCalls())
    EXPECT_EQ(call.rfind("command", 0), std::string::npos) << "taken inside the start: " << call;

  // The press comes now, and finds the recording running.
  ASSERT_EQ(m_pHost->RunPosted(), 1u);
  ASSERT_EQ(m_pHost->TakeCalls(), command(CMD_RECORDONOFF));
  press(CMD_RECORDONOFF);
  EXPECT_EQ(m_pHost->TakeCalls(), command(CMD_RECORDSTOP));
}

// The channel key pressed again while the tuning of its first press runs (a tuning lets the
// window's events run) is taken after that tuning, from the service it tuned: taken inside it,
// the first press's tuning ended over the second's and showed the service left.
TEST_F(TuningStateTest, AChannelKeyPressedDuringATuningIsTakenAfterIt) {
  CTreeItem* first = AddService(0x101);
  CTreeItem* second = AddService(0x102);
  AddService(0x103);
  m_pTuning->CmdSetCurrItem(FALSE, first);
  ASSERT_EQ(Key(), first->GetKey());
  CCommandTable table;
  m_pTuning->RegisterCommands(table);
  auto press = [&](UINT command) { table.Find(command)->run(command, nullptr); };
  m_pHost->m_duringTuning = [&] { press(CMD_SETNEXTITEM); };
  (void)m_pHost->TakeCalls();
  press(CMD_SETNEXTITEM);
  EXPECT_EQ(Key(), second->GetKey());
  std::vector<std::string> calls = m_pHost->TakeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "osd held"), 1) << "one tuning at a time";

  ASSERT_EQ(m_pHost->RunPosted(), 1u);
  EXPECT_EQ(m_pHost->TakeCalls(),
            std::vector<std::string>{"command " + std::to_string(CMD_SETNEXTITEM)});
}

}  // namespace
