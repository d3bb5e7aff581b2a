// The application's graph slots with the real main window: creating graphs of each type,
// replacing and keeping them, switching the current slot, freeing, and what the tree may tune.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/media/ClassIds.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/TraceCapture.h"

namespace shell_test {
namespace {

// One request to CreateGraph for slot 1 with the receiver behind it and the outcome. The type made
// can differ from the type asked, so both are given.
struct CreateCase {
  const char* name;
  int family;  // receiver 1: 0 none (play records only), 1 digital, 2 hybrid
  int asked;
  BOOL result;
  int made;  // the type the factory was asked for; 0: none asked
};

class CreateGraphTest : public ShellTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateGraphTest, TypeIsAdjustedToTheReceivers) {
  const CreateCase& c = GetParam();
  // The receiver is added before the play records and so takes record 1, the one slot 1 uses. With
  // family 0 nothing is added here and record 1 becomes a play record.
  if (c.family) AddReceiver(c.family);
  glbSettings->AddPlayDevices();
  MakeFrame();
  EXPECT_EQ(m_slots->CreateGraph(1, c.asked, FALSE, 0), c.result);
  if (c.made) {
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].type, c.made);
    ASSERT_NE(Demo(1), nullptr);
    EXPECT_EQ(Demo(1)->GetTypeGraph(), c.made);
    EXPECT_EQ(glbSettings->LastGraph1, c.made);
    EXPECT_EQ(Demo(1)->GetWndFromGraph(), m_main->VideoWnd(0)) << "attached as main graph";
  } else {
    // A refused type is turned down before the factory is asked, so no request is logged and the
    // slot stays empty.
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  }
}

// A digital request with no receiver turns into playback, and an analog one on a purely digital
// receiver turns into digital. A network request without a network receiver is refused instead of
// adjusted, and so is 3, which is no graph type.
INSTANTIATE_TEST_SUITE_P(
    Types, CreateGraphTest,
    ::testing::Values(CreateCase{"DigitalOnDigital", 1, GRAPH_DIGITAL, TRUE, GRAPH_DIGITAL},
                      CreateCase{"DigitalWithoutReceiverPlays", 0, GRAPH_DIGITAL, TRUE, GRAPH_PLAY},
                      CreateCase{"AnalogWithoutTunerIsDigital", 1, GRAPH_ANALOG, TRUE,
                                 GRAPH_DIGITAL},
                      CreateCase{"AnalogOnHybrid", 2, GRAPH_ANALOG, TRUE, GRAPH_ANALOG},
                      CreateCase{"NetworkWithoutNetworkReceiver", 1, GRAPH_NETWORK, FALSE, 0},
                      CreateCase{"PlayOnPlayRecord", 0, GRAPH_PLAY, TRUE, GRAPH_PLAY},
                      CreateCase{"UnknownType", 1, 3, FALSE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, PlayGraphWithoutFilesGetsAnEmptyFile) {
  glbSettings->AddPlayDevices();
  MakeFrame();
  testing_support::TraceCapture trace;
  // A missing file is no failure: the graph is still made, with an empty name and the argument 7
  // passed through unchanged.
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_PLAY, FALSE, 7));
  ASSERT_EQ(m_requests.size(), 1u);
  EXPECT_EQ(m_requests[0].playFile, "");
  EXPECT_EQ(m_requests[0].playArgument, 7);
  EXPECT_TRUE(trace.Contains("CTelvana::CreateGraph: File not found: "));
}

TEST_F(ShellTest, PlayGraphFallsBackToTestFile) {
  glbSettings->AddPlayDevices();
  WriteFile(Dir("program") + "test.mpg", "x");
  // The record names a file that does not exist, which is what sends the search on to test.mpg in
  // the program folder.
  std::snprintf(glbSettings->GetDevicePtr(1)->m_szPlayFile, 64, "%s", "/nowhere/gone.mpg");
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_PLAY, FALSE, 0));
  EXPECT_EQ(m_requests.at(0).playFile, Dir("program") + "test.mpg");
}

TEST_F(ShellTest, SlotWithGraphKeepsItWhateverIsAsked) {
  AddReceiver(1);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, FALSE, 0));
  CFilterGraph* first = m_slots->GetPipGraph(1);
  // The answer is TRUE although a play graph was asked for and the digital one stays. A caller
  // that needs a certain type has to look at the graph, not at this result.
  EXPECT_TRUE(m_slots->CreateGraph(1, GRAPH_PLAY, FALSE, 0));
  EXPECT_EQ(m_slots->GetPipGraph(1), first);
  EXPECT_EQ(m_requests.size(), 1u);
}

TEST_F(ShellTest, GraphThatFailsToBuildLeavesTheSlotEmpty) {
  AddReceiver(1);
  auto registry = graph_test::RegistryWithout(platform::media::Guid{});
  auto broken = graph_test::RegistryWithout(platform::media::clsid::Mpeg2Demux);
  // m_registry only points at the registry, so both owners above have to stay alive for as long as
  // a graph may use them.
  m_registry = broken.get();
  MakeFrame();
  // The failed build must leave nothing behind, as the second attempt below uses the same slot and
  // would otherwise just find it occupied.
  EXPECT_FALSE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  m_registry = registry.get();
  EXPECT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  EXPECT_NE(m_slots->GetPipGraph(1), nullptr);
  // The graph is freed here because the local registries are destroyed when the test body ends,
  // before the fixture is torn down.
  m_slots->FreeAll_Graph();
}

// Everything but the name is zero. A name too long for the field is cut and still ends with a null
// character.
ChannelInfo Channel(const char* name) {
  ChannelInfo info{};
  std::snprintf(info.szName, sizeof info.szName, "%s", name);
  return info;
}

TEST_F(ShellTest, UpdateGraphKeepsSameTypeAndReplacesOther) {
  // A hybrid receiver, so that the change from digital to analog below can be met by the same
  // record.
  AddReceiver(2);
  MakeFrame();
  ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_DIGITAL, Channel("one")));
  CFilterGraph* digital = m_slots->GetPipGraph(1);
  ASSERT_NE(digital, nullptr);
  EXPECT_TRUE(digital->IsRunning()) << "created with the run flag";
  ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_DIGITAL, Channel("two")));
  // The same type keeps the very same object and only takes over the new channel.
  EXPECT_EQ(m_slots->GetPipGraph(1), digital);
  ChannelInfo info{};
  EXPECT_STREQ(digital->GetChannelInfo(&info)->szName, "two");
  ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_ANALOG, Channel("three")));
  ASSERT_NE(m_slots->GetPipGraph(1), nullptr);
  EXPECT_EQ(m_slots->GetPipGraph(1)->GetTypeGraph(), GRAPH_ANALOG);
  // Three updates but two requests: "one" made the digital graph, "two" reused it and "three" made
  // the analog one.
  EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(ShellTest, UpdateGraphNeverReplacesARecordingOrTimeShiftGraph) {
  AddReceiver(2);
  MakeFrame();
  // Pass 0 marks the graph as recording, pass 1 couples it for time shift. Either state alone has
  // to be enough for the refusal.
  for (int coupling = 0; coupling < 2; ++coupling) {
    ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_DIGITAL, Channel("live")));
    graph_test::DemoGraph* live = Demo(1);
    if (coupling)
      live->SetTimeShiftPip(2);
    else
      live->MarkRecordStarted("/tmp/rec.ts");
    testing_support::TraceCapture trace;
    EXPECT_FALSE(m_slots->UpdateGraph(GRAPH_PLAY, Channel("file")));
    // On this hybrid receiver analog is possible, as the replacing test shows, so the refusal
    // comes from the state of the graph and not from the hardware.
    EXPECT_FALSE(m_slots->UpdateGraph(GRAPH_ANALOG, Channel("analog")));
    EXPECT_EQ(Demo(1), live) << coupling;
    EXPECT_TRUE(trace.Contains("refused"));
    // The same type keeps the graph and takes the channel.
    EXPECT_TRUE(m_slots->UpdateGraph(GRAPH_DIGITAL, Channel("other")));
    EXPECT_EQ(Demo(1), live);
    // Both states are undone whichever was set, and the slot is emptied, so that the next pass
    // starts with a fresh live graph.
    live->MarkRecordStopped();
    live->SetTimeShiftPip(0);
    m_slots->FreePIP_Graph(1);
  }
}

TEST_F(ShellTest, UpdateGraphForPlaybackAlwaysMakesANewGraph) {
  glbSettings->AddPlayDevices();
  MakeFrame();
  ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_PLAY, Channel("a.mpg")));
  CFilterGraph* first = m_slots->GetPipGraph(1);
  ASSERT_TRUE(m_slots->UpdateGraph(GRAPH_PLAY, Channel("b.mpg")));
  // The requests are counted instead of comparing pointers, as the new graph may be placed at the
  // address of the freed one.
  EXPECT_EQ(m_requests.size(), 2u);
  EXPECT_NE(m_slots->GetPipGraph(1), nullptr);
  (void)first;
}

TEST_F(ShellTest, UpdateGraphWithoutReceiverFails) {
  MakeFrame();
  testing_support::TraceCapture trace;
  // Neither a receiver nor a play record was added, so the update fails when it looks up the
  // device record.
  EXPECT_FALSE(m_slots->UpdateGraph(GRAPH_DIGITAL, Channel("x")));
  EXPECT_TRUE(trace.Contains("CTelvana::UpdateGraph() Error: GetDevicePtr()"));
}

TEST_F(ShellTest, ToggleToCurrentSlotOnlySwitchesItsPictureOn) {
  AddReceiver(1);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  BOOL on = FALSE;
  m_slots->SetPipVideoRender(1, on, FALSE);
  EXPECT_FALSE(Demo(1)->IsVideoRendered());
  // Slot 1 is already current and has its graph, so the toggle makes no new one; the request count
  // stays at 1.
  EXPECT_TRUE(m_slots->ToggleGraph(1, GRAPH_DIGITAL, TRUE, nullptr, 0));
  EXPECT_TRUE(Demo(1)->IsVideoRendered());
  EXPECT_EQ(m_requests.size(), 1u);
}

TEST_F(ShellTest, ToggleToEmptySlotMakesItCurrentAndTheOldOneAPicture) {
  AddReceiver(1);
  AddReceiver(1);
  glbSettings->AddPlayDevices();
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  CFilterGraph* old = m_slots->GetPipGraph(1);
  // Slot 2 has no graph yet, so the toggle makes one, gives it the main window's picture 0 and
  // moves the graph of slot 1 to window 1.
  ASSERT_TRUE(m_slots->ToggleGraph(2, GRAPH_DIGITAL, TRUE, nullptr, 0));
  EXPECT_EQ(glbSettings->LastPIP, 2);
  EXPECT_EQ(glbSettings->LastGraph2, GRAPH_DIGITAL);
  ASSERT_NE(m_slots->GetPipGraph(2), nullptr);
  EXPECT_EQ(m_slots->GetPipGraph(2)->GetWndFromGraph(), m_main->VideoWnd(0));
  EXPECT_TRUE(m_slots->GetPipGraph(2)->IsMainGraph());
  EXPECT_EQ(old->GetWndFromGraph(), m_main->VideoWnd(1));
  EXPECT_FALSE(old->IsMainGraph());
  // Window and slot numbers are independent: window 1 now shows slot 1, while window 0 shows slot
  // 2.
  EXPECT_EQ(m_slots->GetPipIndexOfWindow(m_main->VideoWnd(1)), 1);
  // Back again: both graphs stay, only the roles change.
  ASSERT_TRUE(m_slots->ToggleGraph(1, GRAPH_DIGITAL, TRUE, nullptr, 0));
  EXPECT_EQ(glbSettings->LastPIP, 1);
  EXPECT_EQ(old->GetWndFromGraph(), m_main->VideoWnd(0));
  // Two requests for one creation and two toggles: going back found the graph of slot 1 still
  // there.
  EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(ShellTest, ToggleUsesTheSlotsReceiverForFileAndKind) {
  AddReceiver(1);
  glbSettings->AddPlayDevices();  // records 2 to 4 play only
  AddReceiver(0, CParamDevice::FLAG_DIGITAL | CParamDevice::FLAG_ANALOG);  // record 5 unused
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  const std::string picture = Dir("pics") + "still.bmp";
  WriteFile(picture, "bmp");
  ASSERT_TRUE(m_slots->ToggleGraph(3, GRAPH_PLAY, TRUE, picture.c_str(), 0));
  // The file is written to the record of the slot being switched to. Record 1, which was current
  // until now, has to stay untouched.
  EXPECT_EQ(FieldText(glbSettings->GetDevicePtr(3)->m_szPlayFile), picture);
  EXPECT_EQ(FieldText(glbSettings->GetDevicePtr(1)->m_szPlayFile), "");
  EXPECT_EQ(m_requests.back().type, GRAPH_PLAY) << "flags 8 of record 3";
  EXPECT_EQ(m_requests.back().playFile, picture);
  ChannelInfo info{};
  // The channel takes the file name without its folder.
  EXPECT_STREQ(m_slots->GetPipGraph(3)->GetChannelInfo(&info)->szName, "still.bmp");
}

TEST(DeviceFlagsTest, FlagsBecomeOneGraphType) {
  // In each of these cases the lowest set flag decides: 6 is 2 and 4 and gives 2, 12 is 4 and 8
  // and gives 4, 15 gives 1. No flag gives 0.
  const std::pair<DWORD, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 4}, {6, 2},
                                         {8, 8}, {12, 4}, {15, 1}};
  for (auto [flags, type] : cases) EXPECT_EQ(CGraphSlots::TypeOfDeviceFlags(flags), type) << flags;
}

TEST_F(ShellTest, FreeingAGraphUncouplesItsTimeShiftPartner) {
  AddReceiver(1);
  AddReceiver(1);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, FALSE, 0));
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, FALSE, 0));
  // The coupling is kept in both graphs, each naming the other's slot. Freeing slot 1 has to clear
  // the side kept in slot 2, which would otherwise name an empty slot.
  Demo(1)->SetTimeShiftPip(2);
  Demo(2)->SetTimeShiftPip(1);
  m_slots->FreePIP_Graph(1);
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  EXPECT_EQ(Demo(2)->GetTimeShiftPip(), 0);
  testing_support::TraceCapture trace;
  // Freeing an empty slot is allowed and only leaves a trace.
  m_slots->FreePIP_Graph(1);
  EXPECT_TRUE(trace.Contains("Info: FreePIP_Graph pFreeGraph = NULL"));
}

// A graph whose thread takes the slot lock while the stop waits for it, as a time-shift
// player's info thread asks for its partner's record time on its way out.
class SlotAskingGraph : public SlotGraph {
 public:
  // The promise is shared, because the detached thread may still use it after this graph is
  // destroyed.
  explicit SlotAskingGraph(std::shared_ptr<std::promise<void>> asked)
      : SlotGraph(graph_test::kMpeg2Service, nullptr, GRAPH_PLAY), m_asked(std::move(asked)) {}
  LONG StopGraph() override {
    // Detached: a stop that keeps the lock would never let it end.
    std::thread([asked = m_asked] {
      GraphSlotLock lock(glbSettings->ProgramServices().GetApp());
      asked->set_value();
    }).detach();
    // The limited wait turns a deadlock into a failed expectation instead of a hanging test. A
    // promise hands out its future only once, so StopGraph can run only once for each graph.
    answered = m_asked->get_future().wait_for(std::chrono::seconds(20)) ==
               std::future_status::ready;
    return SlotGraph::StopGraph();
  }
  // Static, as the graph is already destroyed when the test reads the answer.
  static inline bool answered = false;

 private:
  std::shared_ptr<std::promise<void>> m_asked;
};

TEST_F(ShellTest, FreeingAGraphLetsItsThreadsTakeTheSlotLockWhileItStops) {
  AddReceiver(1);
  AddReceiver(1);
  MakeFrame();
  // UpdateGraph takes no slot number and works on the current one, so slot 2 has to be current for
  // the second way to replace the graph placed there.
  glbSettings->LastPIP = 2;
  // Freed by itself, and replaced by a tuning's graph of another kind.
  const std::function<void()> ways[] = {
      [&] { m_slots->FreePIP_Graph(2); },
      [&] {
        ChannelInfo info{};
        EXPECT_TRUE(m_slots->UpdateGraph(GRAPH_DIGITAL, info));
      }};
  for (const auto& way : ways) {
    auto asked = std::make_shared<std::promise<void>>();
    SlotAskingGraph::answered = false;
    // ReplacePipGraph hands back the graph it displaced; a null result shows that the slot was
    // empty at the start of the pass.
    ASSERT_EQ(m_slots->ReplacePipGraph(2, std::make_unique<SlotAskingGraph>(asked)), nullptr);
    way();
    EXPECT_TRUE(SlotAskingGraph::answered);
    CFilterGraph* left = m_slots->GetPipGraph(2);
    // The first way leaves the slot empty, the second leaves the digital graph that took the place
    // of the stopped one.
    EXPECT_TRUE(!left || left->GetTypeGraph() == GRAPH_DIGITAL);
    GraphSlotLock lock(glbSettings->ProgramServices().GetApp());  // and the lock is free again
    m_slots->FreePIP_Graph(2);
  }
}

TEST_F(ShellTest, StopPipModeKeepsOnlyTheCurrentSlot) {
  for (int i = 0; i < 3; ++i) AddReceiver(1);
  MakeFrame();
  for (int pip = 1; pip <= 3; ++pip)
    ASSERT_TRUE(m_slots->CreateGraph(pip, GRAPH_DIGITAL, FALSE, 0));
  // The current slot decides which graph survives. The middle one is chosen, so graphs on both
  // sides of it have to go.
  glbSettings->LastPIP = 2;
  // A value is put in first, so that the empty string checked below shows that it was cleared.
  glbSettings->LastProg3 = "0001";
  EXPECT_TRUE(m_slots->HasSeveralGraphs());
  m_slots->StopPipMode();
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  EXPECT_NE(m_slots->GetPipGraph(2), nullptr);
  EXPECT_EQ(m_slots->GetPipGraph(3), nullptr);
  EXPECT_EQ(glbSettings->LastGraph3, 0);
  EXPECT_EQ(glbSettings->LastProg3, "");
  EXPECT_FALSE(m_slots->HasSeveralGraphs());
  int allRendered = 0;
  EXPECT_FALSE(m_slots->HasOtherPipGraph(allRendered));
}

TEST_F(ShellTest, HybridReceiverKeepsAnalogAndDigitalFree) {
  AddReceiver(1);
  AddReceiver(2);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, FALSE, 0));
  glbSettings->LastPIP = 1;
  // The analog, digital and input flags start FALSE and the network flag starts TRUE, the opposite
  // of what is expected, so each check proves that the call wrote its output.
  BOOL analog = FALSE, digital = FALSE, input = FALSE, network = TRUE;
  EXPECT_EQ(m_slots->GetFreeGraphTypes(analog, digital, input, network), 0);
  EXPECT_TRUE(analog);
  EXPECT_TRUE(digital);
  EXPECT_TRUE(input);
  EXPECT_FALSE(network);
}

// Only slot 1 gets a graph in this test, so lastPip 2 makes it the other graph and lastPip 1 makes
// it the current one.
struct LayerCase {
  int lastPip;
  int sharedAntenna;
  int layer;         // the other slot's service layer
  int expected[4];   // m_bLayer1..4 afterwards
};

class LayerTest : public ShellTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerTest, SharedAntennaRestrictsTheTreeToTheOtherGraphsLayer) {
  const LayerCase& c = GetParam();
  AddReceiver(1);
  AddReceiver(1);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, FALSE, 0));
  ChannelInfo info{};
  info.nLnbLayer = c.layer;
  Demo(1)->SetChannelInfo(info);
  glbSettings->LastPIP = c.lastPip;
  glbSettings->UseSharedAntenna = c.sharedAntenna;
  m_slots->UpdateTreeView(nullptr);
  // Flag n lands at index n - 1, in the order of the expected values.
  const int got[4] = {glbSettings->m_bLayer1, glbSettings->m_bLayer2, glbSettings->m_bLayer3,
                      glbSettings->m_bLayer4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << i;
}

// With slot 2 current, a shared antenna and layer 3 on the other graph, only layer 3 stays open.
// Each further case changes one of these inputs, and each lifts the restriction: no shared
// antenna, no other graph, or layer 0.
INSTANTIATE_TEST_SUITE_P(Layers, LayerTest,
                         ::testing::Values(LayerCase{2, 1, 3, {0, 0, 1, 0}},
                                           LayerCase{2, 0, 3, {1, 1, 1, 1}},
                                           LayerCase{1, 1, 3, {1, 1, 1, 1}},
                                           LayerCase{2, 1, 0, {1, 1, 1, 1}}));

TEST_F(ShellTest, InvalidIndicesTraceAndGiveNothing) {
  MakeFrame();
  testing_support::TraceCapture trace;
  EXPECT_EQ(m_slots->GetPipGraph(0), nullptr);
  EXPECT_EQ(m_slots->GetPipGraph(5), nullptr);
  EXPECT_TRUE(trace.Contains("Error: Invalid PIP Index!"));
  auto graph = std::make_unique<graph_test::DemoGraph>();
  CFilterGraph* raw = graph.get();
  // With an invalid index the graph comes back to the caller, who still owns it, so it is neither
  // stored nor lost.
  EXPECT_EQ(m_slots->ReplacePipGraph(9, std::move(graph)).get(), raw);
  EXPECT_TRUE(trace.Contains("General Protection: Invalid PIP Index!"));
  // An invalid index gives the main picture window and not null, so the caller gets a window in
  // either case.
  EXPECT_EQ(m_slots->GetVideoWnd(7), m_main->VideoWnd(0));
  EXPECT_TRUE(trace.Contains("Error: GetVideoWnd invalid PIP Index!"));
  // The start value differs from the 2 passed next, which shows that the general last type is
  // stored even though the slot number is invalid.
  glbSettings->LastGraph = 4;
  m_slots->MemLastGraph(6, 2);
  EXPECT_EQ(glbSettings->LastGraph, 2);
  EXPECT_TRUE(trace.Contains("CTelvana::MemLastGraph() Invalid PIP"));
  // The index is both wish and answer: slot 3 is free, so the number asked for is kept.
  int pip = 3;
  EXPECT_TRUE(m_slots->GetFreePip(pip));
  EXPECT_EQ(pip, 3);
}

}  // namespace
}  // namespace shell_test
