// The digital graph on the virtual receivers and the demo multiplexes: building, tuning by tune
// requests and by the tuner's control nodes, lock, service switching with the PIDs on the
// demultiplexer pins, the audio and video chains, the dynamic PID follow-up, teletext, the
// guide and the CAM's descrambling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "foundation/system/DeviceInstanceCheck.h"
#include "foundation/IniFile.h"
#include "graph/DigitalGraph.h"
#include "platform/ts/Crc32.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/ClassIds.h"
#include "platform/media/INetworkTuner.h"
#include "platform/media/ICyberDemux.h"
#include "platform/media/IDemux.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/IDecoder.h"
#include "platform/media/IVideoRenderer.h"
#include "platform/media/IFileSink.h"
#include "platform/media/ITeletext.h"
#include "tests/common/TraceCapture.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/media/TuningSpace.h"
#include "seams/CommandCodes.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "settings/CamDlgApi.h"
#include "settings/EpgHelperApi.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"
#include "si/BdaProgItem.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace {

namespace media = platform::media;
using graph_test::WaitUntil;

// The graph with its members in reach of the tests.
class TestDigitalGraph : public CDigitalGraph {
 public:
  // Dereferences glbSettings, so the settings must exist before a graph is made. The tests that
  // pass a reduced registry declare its owner before the graph, so the registry is destroyed after
  // it.
  explicit TestDigitalGraph(const media::ComponentRegistry* registry = nullptr)
      : CDigitalGraph(glbSettings->ProgramServices(), registry) {}
  // The graph's thread calls this object's virtual functions: like the program's own graph
  // classes, the most derived one ends it before the object comes apart.
  ~TestDigitalGraph() override {
    // Once this body returns, the object's dynamic type is CDigitalGraph, and a virtual call from
    // a thread still running would land in the base's version.
    StopWork();
    m_GraphThread.StopAndWait(999);
  }
  using CDigitalGraph::m_bError;
  using CDigitalGraph::m_ChannelInfo;
  using CDigitalGraph::m_GraphThread;
  using CDigitalGraph::m_lAC3PID;
  using CDigitalGraph::m_lAudioPID;
  using CDigitalGraph::m_lH264PID;
  using CDigitalGraph::m_lPMTPID;
  using CDigitalGraph::m_lTSID;
  using CDigitalGraph::m_lVideoPID;
  using CDigitalGraph::m_nServiceID;
  using CDigitalGraph::m_pAC3PIDMap;
  using CDigitalGraph::m_pAudioRenderer;
  using CDigitalGraph::m_pDumpWriter;
  using CDigitalGraph::m_pAudioPIDMap;
  using CDigitalGraph::m_pDirectTuning;
  using CDigitalGraph::m_pH264Decoder;
  using CDigitalGraph::m_pH264PID;
  using CDigitalGraph::m_pNetworkProvider;
  using CDigitalGraph::m_pSplitTS;
  using CDigitalGraph::m_pTSPIDMap;
  using CDigitalGraph::m_pAudioDecoder;
  using CDigitalGraph::m_pVideoDecoder;
  using CDigitalGraph::m_pVideoPIDMap;
  using CDigitalGraph::m_pVideoRenderer;
  using CFilterGraph::GetGraphBuilder;

  // Gives 0 as long as there is no renderer, so it can be polled at any stage. One graph goes
  // through several services in a test, so callers take a count first and wait for it to grow by
  // some amount.
  uint64_t Frames() const {
    auto* r = m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
    return r ? r->GetFramesRendered() : 0;
  }
  // A null component or one that is no decoder gives default statistics instead of failing, so a
  // caller can't tell such a component from a decoder that has not worked yet.
  media::DecoderStatistics Decoded(media::Component* decoder) const {
    auto* d = decoder ? decoder->Query<media::IDecoder>() : nullptr;
    return d ? d->GetStatistics() : media::DecoderStatistics{};
  }
  // Follows the pattern of Frames for the sound: 0 until there is an audio renderer, and meant to
  // be compared with an earlier count.
  uint64_t SoundBuffers() const {
    auto* r = m_pAudioRenderer ? m_pAudioRenderer->Query<media::IAudioRenderer>() : nullptr;
    return r ? r->GetBuffersRendered() : 0;
  }
  // The component that feeds the renderer's picture input.
  std::string PictureSource() const {
    // Needs a built graph, since the renderer is used without a null test. IsConnected is asked
    // before the connection's type and peer are read, because an open pin has neither. The raw
    // video test passes over any other input, and the name is that of the component at the far end
    // of the link.
    for (media::Pin* pin : m_pVideoRenderer->Pins())
      if (pin->Direction() == media::PinDirection::Input && pin->IsConnected() &&
          pin->ConnectionType().kind == media::MediaKind::RawVideo)
        return pin->ConnectedTo()->Owner().Name();
    // No raw video input is connected. The tests compare the result with a decoder's name, so this
    // shows up as a mismatch and not as a crash.
    return "";
  }
};

// Keeps the order in which the map lists its PIDs, and the tests compare whole vectors, so {257,
// 258} and {258, 257} are different results. A null map gives an empty vector, just like a map
// without PIDs.
std::vector<uint16_t> Pids(media::IPidMap* map) {
  std::vector<uint16_t> pids;
  if (map)
    for (const media::PidMapping& m : map->EnumPidMap()) pids.push_back(m.pid);
  return pids;
}

using graph_test::BlockOf;
using graph_test::DemoPids;
using graph_test::NetworkOf;
using graph_test::PidsOf;
using graph_test::RecordOf;

// The guide collector, counting what the graphs ask of it.
class FakeEpgHelper : public IEpgHelper {
 public:
  // The settings create the collector through a factory function, so a test never gets it handed
  // over. The constructor puts its address here and the destructor clears it. A second instance
  // would take the place of the first, so one at a time is assumed.
  static FakeEpgHelper* s_last;
  FakeEpgHelper() { s_last = this; }
  ~FakeEpgHelper() override { s_last = nullptr; }
  // The lock is held for the whole call: a thread that sees the new entry through Starts also sees
  // m_graph and m_running as set here. An entry holds sid, onid, tsid, orbital position and type
  // in that order, and the unnamed fifth argument is left out.
  void Start(int sid, int onid, int tsid, int, int orbital, CFilterGraph* graph,
             int type) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_starts.push_back({sid, onid, tsid, orbital, type});
    m_graph = graph;
    m_running = true;
  }
  // Drops the running flag but keeps the recorded starts, so a test can still read the history
  // after the guide was stopped.
  void Stop() override { m_running = false; }
  void Reset() override { m_running = false; }
  bool IsRunning() const override { return m_running; }
  void ClearPresentFollowing() override { ++m_clears; }
  void StartWriteEPGFiles() override {}
  // Returns a copy made under the lock, so the caller can index it while another thread adds a
  // start.
  std::vector<std::vector<int>> Starts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
  }

  std::mutex m_lock;
  std::vector<std::vector<int>> m_starts;
  CFilterGraph* m_graph = nullptr;
  std::atomic<bool> m_running{false};
  std::atomic<int> m_clears{0};
};
FakeEpgHelper* FakeEpgHelper::s_last = nullptr;

// A CAM that answers every request with success and is ready at once, so what a test sees depends
// on the graph's decisions alone. Restarts are counted in an atomic because the test polls the
// number while the graph works.
class FakeCam : public ICamDlg {
 public:
  BOOL OpenCI(BDAAPI_HANDLE) override { return TRUE; }
  BOOL CloseCI(BDAAPI_HANDLE) override { return TRUE; }
  void StopDescramblingThread() override {}
  BOOL IsCamReady() override { return TRUE; }
  void RestartDescrambling() override { ++m_restarts; }
  std::atomic<int> m_restarts{0};
};

// A frame that takes the teletext pages.
class TeletextFrame : public graph_test::FakeFrame {
 public:
  // Counts only records that are there and have the exact teletext size, so a count above 0 proves
  // that a whole record came through.
  void OnTeletextPage(const BYTE* data, WORD length) override {
    if (data && length == media::kTeletextRecordSize) ++m_pages;
  }
  std::atomic<int> m_pages{0};
};

// A channel tree with one digital item.
class OneItemTree : public CNullTreeView {
 public:
  class Item : public CNullTreeItem {
   public:
    std::string GetName() const override { return "item"; }
    std::string GetKey() const override { return m_key; }
    int GetEPGFavorite() const override { return 0; }
    void SetEPGFavorite(int) override {}
    // Hands out the address of the member itself, so what the graph writes to the record can be
    // read by the test directly in the tree's item.
    CBdaProgItem* GetDigitalRecord() override { return &m_record; }
    std::string m_key;
    CBdaProgItem m_record{CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_S};
  };
  // Answers for the hidden tree and the exact key, and with null otherwise. The item stays the
  // tree's own, so the tree has to outlive a graph that looks it up; the test using it declares
  // the tree first.
  ITreeItem* FindTreeItemByKey(int tree, const std::string& key) override {
    return tree == TREE_HIDDEN && key == m_item.m_key ? &m_item : nullptr;
  }
  Item m_item;
};

// Tests follow one order with this fixture: settings that influence the build are set first, then
// Tuned builds and tunes, Switch selects the service's PIDs, and StartGraph runs the graph.
class DigitalGraphTest : public graph_test::GraphTest {
 protected:
  // Static, so that its address fits the plain function pointer in the services. What it makes is
  // found again through FakeEpgHelper::s_last.
  static std::unique_ptr<IEpgHelper> MakeEpg(CProgramServices&) {
    return std::make_unique<FakeEpgHelper>();
  }

  void SetUp() override {
    media_test::UseDemoReceivers();
    CBDASettings::Services services;
    services.makeEpgHelper = &MakeEpg;
    ASSERT_TRUE(CreateSettings(services));
    glbSettings->m_uMsgExecCmd = 0xC001;
    glbSettings->VideoRender = RENDERER_VMR9;
    glbSettings->TimeOSD = 0;
    // With the follow-up off, the PIDs a test passes to ChangePIDs stay as they are, even where
    // they differ from the stream's tables. APidChangeInTheStreamIsFollowed is the one test that
    // turns it on.
    glbSettings->UseDynamicPIDs = 0;
    // The services hold plain pointers to members of the fixture. A test that puts a local object
    // in place of one of them has to put the member back before the local goes.
    glbSettings->ProgramServices().m_pApp = &m_app;
    glbSettings->ProgramServices().m_pMainFrame = &m_frame;
    glbSettings->ProgramServices().m_pVideoView = &m_view;
    m_frame.m_view = &m_view;
    m_frame.m_slot0 = &m_videoWnd.m_widget;
    // The LNB of the demo satellite: port A, the universal oscillators.
    auto lnb = std::make_unique<CLnb>();
    // This is the one orbital position with an LNB. Tests rely on the number: 192 is looked up
    // again by the switch input test and expected in the guide's start, while 130 has to fail.
    lnb->OrbitalPos = 192;
    lnb->PositionOption = 0;
    // The settings own the LNB from here on, so a test that wants to change it asks for it with
    // GetParamLNB.
    glbSettings->SetLnbAt("LNB0001", std::move(lnb));
  }
  void TearDown() override {
    // The CAM and the tree are locals of the test bodies and are gone by the time TearDown runs.
    // The pointers are cleared before the base's TearDown, so nothing in it can follow them.
    glbSettings->ProgramServices().m_pCamDlg = nullptr;
    glbSettings->ProgramServices().m_pTreeView = nullptr;
    GraphTest::TearDown();
  }

  // A record of the receiver, kept in the settings' receiver list.
  CParamDevice* Device(const std::string& receiver) {
    // Each call makes a new record, also for a receiver that was added before. The order of the
    // calls counts: the descrambling test depends on which record came first.
    auto record = RecordOf(receiver);
    // The address is taken before the move. Afterwards the settings own the record and the caller
    // merely borrows it.
    CParamDevice* raw = record.get();
    glbSettings->AddDevice(std::move(record));
    return raw;
  }

  // A graph built for the multiplex's receiver and tuned to it.
  std::unique_ptr<TestDigitalGraph> Tuned(const std::string& multiplex) {
    // The graph comes back tuned but without PIDs and not started by this helper; the caller goes
    // on with Switch and StartGraph.
    auto graph = std::make_unique<TestDigitalGraph>();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be
    // used in a function that returns one. After a failed build the test therefore goes on with
    // the graph it has.
    EXPECT_EQ(graph->BuildGraph(Device(media_test::ReceiverOf(multiplex))), 0);
    const DVBParam block = BlockOf(multiplex);
    EXPECT_EQ(graph->ChangeParameters(0, &block), 0) << multiplex;
    return graph;
  }

  // Passes the PIDs in the order ChangePIDs takes them. The result is dropped, so the callers
  // judge a switch by the PID maps, the picture source and the counters. useDolby 0 leaves the
  // choice of the heard audio to the settings, as the audio PID test shows with RenderDolby.
  static void Switch(TestDigitalGraph& graph, const DemoPids& p, LONG useDolby = 0) {
    (void)graph.ChangePIDs(p.sid, p.pmt, p.video, p.h264, p.audio, p.ac3, useDolby);
  }
};

// Having nothing to build is kept apart from a failed build: the answer is 1, the error flag stays
// down and no component is added. A null device and a record without a network are treated alike.
TEST_F(DigitalGraphTest, ADeviceWithoutNetworkLeavesTheGraphUntouched) {
  TestDigitalGraph graph;
  EXPECT_EQ(graph.BuildGraph(nullptr), 1);
  CParamDevice none;
  EXPECT_EQ(graph.BuildGraph(&none), 1);
  EXPECT_FALSE(graph.IsBuilt());
  EXPECT_FALSE(graph.HasBuildError());
  EXPECT_EQ(graph.GetDevice(), nullptr);
  EXPECT_EQ(graph.GetGraphBuilder()->Components().size(), 0u);
}

// A new graph is built for each receiver, so a component left over from one network can't satisfy
// the check for the next.
TEST_F(DigitalGraphTest, BuildsEveryBranchOnEachNetwork) {
  for (const char* receiver : {"sat", "cable", "terrestrial"}) {
    SCOPED_TRACE(receiver);
    TestDigitalGraph graph;
    CParamDevice* device = Device(receiver);
    ASSERT_EQ(graph.BuildGraph(device), 0);
    EXPECT_TRUE(graph.IsBuilt());
    EXPECT_EQ(graph.GetNetworkType(), NetworkOf(receiver));
    EXPECT_TRUE(graph.HasH264Path());
    EXPECT_TRUE(graph.IsTSPath());
    for (const char* name : {"DVB Network Provider", "Demux", "Zorb SI", "Zorb TeleTxt",
                             "Zorb SplitVideo", "Zorb SplitAudio", "Zorb SplitDolby",
                             "Zorb SplitH.264", "CyberLink Demux", "zorbMultiplex"})
      EXPECT_NE(graph.GetGraphBuilder()->Find(name), nullptr) << name;
    EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  }
}

TEST_F(DigitalGraphTest, TheMakersProviderBuildsAndTunesToo) {
  // Has to be set before Tuned, because the provider is chosen while the graph is built.
  glbSettings->UseMSNetworkProvider = 0;
  auto graph = Tuned("dvbc-346");
  EXPECT_NE(graph->GetGraphBuilder()->Find(media::names::ZorbNetworkProvider), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return graph->IsSignalLocked(); }));
}

// The provider is a part the graph can't do without: the build gives an error and the flag is
// raised. Compare the pin tee in the next test, whose absence still lets the build succeed.
TEST_F(DigitalGraphTest, AMissingProviderFailsWithoutTearDownButWithTheErrorFlag) {
  glbSettings->UseMSNetworkProvider = 0;
  auto registry = graph_test::RegistryWithout(media::clsid::ZorbNetworkProvider);
  TestDigitalGraph graph(registry.get());
  EXPECT_NE(graph.BuildGraph(Device("sat")), 0);
  EXPECT_TRUE(graph.HasBuildError());
  EXPECT_FALSE(graph.IsBuilt());
}

// Both the dump and the H.264 branch hang on the pin tee, so without it they go together. The
// build still answers 0, which means callers have to ask IsTSPath and HasH264Path instead of
// relying on the build's result.
TEST_F(DigitalGraphTest, AFailingPinTeeBuildsWithoutDumpAndH264Branch) {
  auto registry = graph_test::RegistryWithout(media::clsid::PinTee);
  TestDigitalGraph graph(registry.get());
  ASSERT_EQ(graph.BuildGraph(Device("sat")), 0);
  EXPECT_FALSE(graph.IsTSPath());
  EXPECT_FALSE(graph.HasH264Path());
  EXPECT_FALSE(graph.IsRecordTS());
  EXPECT_EQ(graph.GetGraphBuilder()->Find("CyberLink Demux"), nullptr);
}

// Every demo transponder locks, by tune request and by the control nodes.
struct TuneCase {
  const char* multiplex;
  // 0 tunes by tune request, 1 by the tuner's control nodes.
  int mechanism;
};
class DigitalGraphTuning : public DigitalGraphTest,
                           public ::testing::WithParamInterface<TuneCase> {};

TEST_P(DigitalGraphTuning, EveryDemoTransponderLocks) {
  // Set before the graph is built, and confirmed below: the direct tuning object exists with
  // mechanism 1 and is null with 0.
  glbSettings->NewTuningMechanism = GetParam().mechanism;
  auto graph = Tuned(GetParam().multiplex);
  EXPECT_EQ(graph->m_pDirectTuning != nullptr, GetParam().mechanism == 1);
  EXPECT_TRUE(WaitUntil([&] { return graph->IsSignalLocked(); }));
  // Impossible start values: if the call left an output untouched, -5 would fail the check for a
  // value above 0.
  LONG strength = -5, quality = -5;
  BOOL locked = FALSE;
  EXPECT_TRUE(graph->GetSignalStatistics(strength, quality, locked));
  EXPECT_GT(strength, 0);
  EXPECT_GT(quality, 0);
  EXPECT_TRUE(locked);
}

// gtest allows only letters, digits and underscores in these names, so the hyphen is replaced. The
// suffix keeps the two runs of a multiplex apart, as names must be unique: dvbs-11836h with
// mechanism 1 becomes dvbs_11836h_nodes.
INSTANTIATE_TEST_SUITE_P(, DigitalGraphTuning,
                         ::testing::Values(TuneCase{"dvbs-11836h", 0}, TuneCase{"dvbs-12551v", 0},
                                           TuneCase{"dvbc-346", 0}, TuneCase{"dvbt-506", 0},
                                           TuneCase{"dvbs-11836h", 1}, TuneCase{"dvbs-12551v", 1},
                                           TuneCase{"dvbc-346", 1}, TuneCase{"dvbt-506", 1}),
                         [](const auto& info) {
                           std::string name = info.param.multiplex;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name + (info.param.mechanism ? "_nodes" : "_request");
                         });

TEST_F(DigitalGraphTest, WrongTuningGivesNoLock) {
  struct Wrong {
    const char* multiplex;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(DVBParam&);
  };
  const Wrong cases[] = {
      {"dvbs-11836h", [](DVBParam& b) { b.lFrequency = 11900000; }},
      {"dvbs-11836h", [](DVBParam& b) { b.lPolarisation = 2; }},
      {"dvbc-346", [](DVBParam& b) { b.lFrequency = 354000; }},
      {"dvbt-506", [](DVBParam& b) { b.lFrequency = 514000; }},
  };
  for (int mechanism : {0, 1}) {
    glbSettings->NewTuningMechanism = mechanism;
    for (const Wrong& c : cases) {
      SCOPED_TRACE(std::string(c.multiplex) + " mechanism " + std::to_string(mechanism));
      TestDigitalGraph graph;
      ASSERT_EQ(graph.BuildGraph(Device(media_test::ReceiverOf(c.multiplex))), 0);
      DVBParam block = BlockOf(c.multiplex);
      // Each case spoils a single field of a block that is otherwise right, so a lock that fails
      // to come is due to that field. Whether the wrong tune itself reports an error is left open;
      // only the lock is judged.
      c.spoil(block);
      (void)graph.ChangeParameters(0, &block);
      EXPECT_FALSE(graph.IsSignalLocked());
      // The right block locks on the same graph.
      block = BlockOf(c.multiplex);
      // Shows that a wrong tune does no lasting harm: the same graph takes the right block without
      // being built again.
      EXPECT_EQ(graph.ChangeParameters(0, &block), 0);
      EXPECT_TRUE(WaitUntil([&] { return graph.IsSignalLocked(); }));
    }
  }
}

TEST_F(DigitalGraphTest, ASatelliteWithoutLnbFailsExceptTheDefaultLnb) {
  for (int mechanism : {0, 1}) {
    glbSettings->NewTuningMechanism = mechanism;
    TestDigitalGraph graph;
    ASSERT_EQ(graph.BuildGraph(Device("sat")), 0);
    DVBParam block = BlockOf("dvbs-11836h");
    // No LNB is set up for 130, as the fixture has one for 192 only, so the tune has to be
    // refused.
    block.lOrbitalPos = 130;
    EXPECT_EQ(graph.ChangeParameters(0, &block), GRAPH_E_FAIL) << mechanism;
    // -1 asks for the default LNB. The rest of the block is unchanged, and the same graph that
    // just refused the tune now locks, with either mechanism.
    block.lOrbitalPos = -1;
    EXPECT_EQ(graph.ChangeParameters(0, &block), 0) << mechanism;
    EXPECT_TRUE(WaitUntil([&] { return graph.IsSignalLocked(); })) << mechanism;
  }
}

TEST_F(DigitalGraphTest, ChangeParametersNeedsABuiltGraph) {
  TestDigitalGraph graph;
  // The block is a valid one, so the refusal can only come from the graph not being built.
  const DVBParam block = BlockOf("dvbc-346");
  testing_support::TraceCapture trace;
  EXPECT_EQ(graph.ChangeParameters(0, &block), GRAPH_E_FAIL);
  EXPECT_TRUE(trace.Contains("The FilterGraph is not yet built."));
}

TEST_F(DigitalGraphTest, SwitchingServicesMovesThePidsAndThePicture) {
  auto graph = Tuned("dvbs-11836h");
  const DemoPids mpeg2 = PidsOf("dvbs-11836h", 28101), h264 = PidsOf("dvbs-11836h", 28102);
  Switch(*graph, mpeg2);
  ASSERT_EQ(graph->StartGraph(), 0);
  // The service has its picture on 257 and its MPEG audio on 258. The audio shows up on two maps:
  // m_pAudioPIDMap feeds the recording and m_pAC3PIDMap carries what is heard, which is the MPEG
  // audio as long as Dolby is not asked for. The dump gets picture and sound together.
  EXPECT_EQ(Pids(graph->m_pVideoPIDMap), std::vector<uint16_t>{257});
  EXPECT_EQ(Pids(graph->m_pAudioPIDMap), std::vector<uint16_t>{258});
  EXPECT_EQ(Pids(graph->m_pAC3PIDMap), std::vector<uint16_t>{258});
  EXPECT_EQ(Pids(graph->m_pTSPIDMap), (std::vector<uint16_t>{257, 258}));
  EXPECT_FALSE(graph->IsH264Service());
  EXPECT_EQ(graph->PictureSource(), graph->m_pVideoDecoder->Name());
  EXPECT_TRUE(WaitUntil([&] { return graph->Frames() > 3; }));

  // The graph is running here. The MPEG-2 video pin has to lose its PID, otherwise the old
  // service's picture would go on arriving beside the new one.
  Switch(*graph, h264);
  EXPECT_TRUE(graph->IsH264Service());
  EXPECT_EQ(graph->PictureSource(), graph->m_pH264Decoder->Name());
  EXPECT_TRUE(Pids(graph->m_pVideoPIDMap).empty());
  // This service also has AC-3 on 291, but Switch passed useDolby 0, so the heard audio is the
  // MPEG audio on 290.
  EXPECT_EQ(Pids(graph->m_pAC3PIDMap), std::vector<uint16_t>{290});
  EXPECT_EQ(Pids(graph->m_pTSPIDMap), (std::vector<uint16_t>{289, 290}));
  EXPECT_EQ(graph->m_pH264PID->GetSelection().programNumber, 28102);
  EXPECT_EQ(graph->m_pH264PID->GetSelection().videoPid, 289);
  EXPECT_EQ(graph->m_ChannelInfo.nDXVA, 1);
  // Counted after the switch, so the pictures waited for are shown with the H.264 decoder in
  // place.
  const uint64_t before = graph->Frames();
  EXPECT_TRUE(WaitUntil([&] { return graph->Frames() > before + 3; }));

  Switch(*graph, mpeg2);
  EXPECT_FALSE(graph->IsH264Service());
  EXPECT_EQ(graph->PictureSource(), graph->m_pVideoDecoder->Name());
  // Program number 0 means that no H.264 service is selected. A selection left standing would keep
  // feeding the H.264 branch.
  EXPECT_EQ(graph->m_pH264PID->GetSelection().programNumber, 0);
  EXPECT_EQ(graph->GetServiceID(), 28101);
  // The switches change the decoder behind the renderer, yet the caller finds the graph running
  // without starting it again.
  EXPECT_EQ(graph->GetGraphState(), GRAPH_STATE_RUNNING);
}

// A switch to a service: the multiplex it is on and its PIDs, with what the switch is.
struct SwitchStep {
  const char* what;
  const char* multiplex;
  // A step carries either a video PID or an h264 PID, with the other one 0. The tests choose the
  // decoder to look at by whether h264 is set.
  DemoPids pids;
};

// After every kind of switch (another transponder and codec, another service of the
// transponder, the same service tuned again, which starts its clock over) the new service's
// pictures come, and its sound and picture are stamped on one time line: what the sinks will
// present together was broadcast together.
TEST_F(DigitalGraphTest, AfterASwitchPictureAndSoundComeInStep) {
  auto graph = Tuned("dvbs-11836h");
  const DemoPids hd = PidsOf("dvbs-11836h", 28102), sd = PidsOf("dvbs-11836h", 28101),
                 other = PidsOf("dvbs-12551v", 28201);
  Switch(*graph, hd);
  ASSERT_EQ(graph->StartGraph(), 0);
  ASSERT_TRUE(WaitUntil([&] { return graph->Frames() > 3; }));
  const SwitchStep steps[] = {{"another transponder and codec", "dvbs-12551v", other},
                              {"the same service again", "dvbs-12551v", other},
                              {"back across", "dvbs-11836h", sd},
                              {"another service of the transponder", "dvbs-11836h", hd}};
  for (const SwitchStep& step : steps) {
    SCOPED_TRACE(step.what);
    // The decoder the new service will use, not the one in use now. Its counter would stand still
    // if the switch went to the wrong branch.
    media::Component* video = step.pids.h264 ? graph->m_pH264Decoder : graph->m_pVideoDecoder;
    const uint64_t frames = graph->Frames();
    const DVBParam block = BlockOf(step.multiplex);
    // The tune comes before the PIDs: the new PIDs belong to the new multiplex and would pick
    // other streams, or none, out of the old one.
    ASSERT_EQ(graph->ChangeParameters(step.pids.sid, &block), 0);
    Switch(*graph, step.pids);
    // Taken after the switch, so that samples decoded before it don't count towards the second
    // that is waited for.
    const uint64_t pictures = graph->Decoded(video).samples,
                   sounds = graph->Decoded(graph->m_pAudioDecoder).samples;
    // A second of both (pictures and sound of the new service reach their decoders).
    ASSERT_TRUE(WaitUntil([&] {
      // More than 25 pictures are a second at 25 a second, and more than 40 MPEG audio frames of
      // 24 ms are about the same: 41 x 24 ms = 984 ms. By then both offsets describe the new
      // service.
      return graph->Decoded(video).samples > pictures + 25 &&
             graph->Decoded(graph->m_pAudioDecoder).samples > sounds + 40 &&
             graph->Frames() > frames + 3;
    }));
    // The offset is what a decoder adds to bring its stream onto the graph's time line. Equal
    // offsets mean that picture and sound keep the distance they had in the broadcast. Up to 20 ms
    // either way is accepted: -15,000,000 ns passes and would print as -15 ms.
    const int64_t apart =
        graph->Decoded(video).offsetNs - graph->Decoded(graph->m_pAudioDecoder).offsetNs;
    EXPECT_LE(std::abs(apart), 20'000'000) << apart / 1'000'000 << " ms apart";
  }
}

// A tune starts the multiplex's broadcast over; a switch that rebuilds the decoders (MPEG-2 and
// H.264, MPEG audio and AC-3) stops the graph meanwhile, and still the new service's decoders get
// its stream from the first packet after the tune on: the first picture and sound they get are
// the broadcast's first.
TEST_F(DigitalGraphTest, ASwitchLosesNoPacketAfterTheTune) {
  auto graph = Tuned("dvbs-11836h");
  const DemoPids sd = PidsOf("dvbs-11836h", 28101), hd = PidsOf("dvbs-11836h", 28102),
                 other = PidsOf("dvbs-12551v", 28201);
  Switch(*graph, sd);
  ASSERT_EQ(graph->StartGraph(), 0);
  ASSERT_TRUE(WaitUntil([&] { return graph->Frames() > 3; }));
  // The steps form a ring: they start from the MPEG-2 service selected above and end on it, so
  // every round runs through the same four changes.
  const SwitchStep steps[] = {{"to H.264 and AC-3 in the multiplex", "dvbs-11836h", hd},
                              {"to MPEG-2 across multiplexes", "dvbs-12551v", other},
                              {"back across, to H.264", "dvbs-11836h", hd},
                              {"to MPEG-2 in the multiplex", "dvbs-11836h", sd}};
  // A lost packet depends on where the stop falls: every kind of switch, a few times.
  for (int round = 0; round < 3; ++round) {
    for (const SwitchStep& step : steps) {
      SCOPED_TRACE(step.what);
      const bool h264 = step.pids.h264 > 0;
      media::Component* video = h264 ? graph->m_pH264Decoder : graph->m_pVideoDecoder;
      const DVBParam block = BlockOf(step.multiplex);
      ASSERT_EQ(graph->ChangeParameters(step.pids.sid, &block), 0);
      Switch(*graph, step.pids);
      ASSERT_TRUE(WaitUntil([&] {
        // INT64_MIN stands for no time stamp so far. Both decoders must have one, or the
        // comparisons below would run against the marker.
        return graph->Decoded(video).firstPts != INT64_MIN &&
               graph->Decoded(graph->m_pAudioDecoder).firstPts != INT64_MIN;
      }));
      // The expected value is read from the demo file itself: the first stamp on the service's
      // picture PID. If the switch lost the packet with that stamp, the decoder's first one would
      // be a later one and the two would differ.
      EXPECT_EQ(graph->Decoded(video).firstPts,
                graph_test::FirstPtsFrom(media_test::DemoStream(step.multiplex),
                                         uint16_t(h264 ? step.pids.h264 : step.pids.video)));
      // The same for the sound. The steps leave useDolby at 0, so the MPEG audio PID is the one
      // that reaches the decoder.
      EXPECT_EQ(graph->Decoded(graph->m_pAudioDecoder).firstPts,
                graph_test::FirstPtsFrom(media_test::DemoStream(step.multiplex),
                                         uint16_t(step.pids.audio)));
    }
  }
}

// Picture service, radio service, picture service of the same codecs, on one transponder: the
// chains are kept. The video decoder still holds the first service's last reference picture when
// the third service's stream comes; pushed out by it seconds late, the sink would drop it and
// make the decoder skip the third service's first pictures. Twice: on to the other MPEG-2
// service, and back to the first one.
TEST_F(DigitalGraphTest, APictureServiceAfterARadioServiceHasNoPictureSkipped) {
  auto graph = Tuned("dvbs-11836h");
  const DemoPids first = PidsOf("dvbs-11836h", 28101), radio = PidsOf("dvbs-11836h", 28103),
                 next = PidsOf("dvbs-11836h", 28104);
  // The test is worth something only if the service in the middle has sound and no picture, so
  // this is checked on the demo data before it is relied on.
  ASSERT_GT(radio.audio, 0);
  ASSERT_EQ(radio.video, 0);
  // A sink that drops late pictures and tells the decoder, as the window sinks do.
  auto* renderer = graph->m_pVideoRenderer->Query<media::IVideoRenderer>();
  ASSERT_NE(renderer, nullptr);
  // Set before the first start, so the whole run uses this output and no picture goes through the
  // software sink.
  ASSERT_EQ(renderer->SetVideoOutput(
                {media::VideoOutputMode::EmbeddedWindow, "fakevideosink", true}),
            media::Result::Ok);
  Switch(*graph, first);
  ASSERT_EQ(graph->StartGraph(), 0);
  // Fetched once and used in both rounds. That holds because the three services share their
  // codecs; a switch that made the chains again could leave these pointers behind.
  media::Component* video = graph->m_pVideoDecoder;
  media::Component* sound = graph->m_pAudioDecoder;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const uint64_t frames = graph->Frames();
    // Lets the current service show pictures first, so the decoder has a reference picture to hold
    // on to when the radio service comes.
    ASSERT_TRUE(WaitUntil([&] { return graph->Frames() > frames + 10; }));
    Switch(*graph, radio);
    // Two seconds of the radio's sound (MPEG audio frames of 24 ms).
    const uint64_t heard = graph->Decoded(sound).samples;
    // More than 84 frames of 24 ms, so at least 85 x 24 = 2040 ms. The time has to pass in the
    // stream, because a picture pushed out right away would not be late enough to be dropped.
    ASSERT_TRUE(WaitUntil([&] { return graph->Decoded(sound).samples > heard + 84; }));
    // The counters run on through all services, so the state just before the return to a picture
    // is kept and only the growth is judged.
    const media::DecoderStatistics before = graph->Decoded(video);
    const uint64_t shown = graph->Frames();
    // Round 0 goes from 28101 over the radio to 28104, and round 1 from 28104 over the radio back
    // to 28101.
    Switch(*graph, round == 0 ? next : first);
    // A second of the new service's pictures reaches the decoder and the sink.
    ASSERT_TRUE(WaitUntil([&] {
      return graph->Decoded(video).samples > before.samples + 25 && graph->Frames() > shown + 20;
    }));
    // Checked after more than 25 new pictures have been decoded. Even one picture skipped at the
    // start of the service would raise the counter above the earlier value.
    EXPECT_EQ(graph->Decoded(video).skipped, before.skipped);
  }
}

// A switch makes the render pipeline again only where the service's codecs change, and once
// for a change of both picture and sound, not once for each.
TEST_F(DigitalGraphTest, ASwitchMakesTheRenderPipelineAgainOnlyForNewCodecsAndOnceForBoth) {
  auto graph = Tuned("dvbs-11836h");
  const DemoPids sd = PidsOf("dvbs-11836h", 28101), hd = PidsOf("dvbs-11836h", 28102),
                 other = PidsOf("dvbs-12551v", 28201);
  Switch(*graph, sd);
  ASSERT_EQ(graph->StartGraph(), 0);
  ASSERT_TRUE(WaitUntil([&] { return graph->Frames() > 3; }));
  struct Step {
    const char* what;
    const char* multiplex;
    DemoPids pids;
    LONG useDolby;
    // How many times the render pipeline has to be made in this step. The third step changes the
    // picture to H.264 and the sound to AC-3 and still expects 1; the fourth repeats it and
    // expects 0.
    int made;
  };
  const Step steps[] = {{"MPEG-2 across multiplexes", "dvbs-12551v", other, 0, 0},
                        {"back across to MPEG-2", "dvbs-11836h", sd, 0, 0},
                        {"to H.264 with AC-3 heard", "dvbs-11836h", hd, 1, 1},
                        {"the same again", "dvbs-11836h", hd, 1, 0},
                        {"to MPEG-2 with MPEG audio", "dvbs-11836h", sd, 0, 1},
                        {"MPEG-2 in the multiplex", "dvbs-11836h", sd, 0, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A new capture for each step, so the count starts from nothing and holds no line of the step
    // before.
    testing_support::TraceCapture trace(4);
    const DVBParam block = BlockOf(step.multiplex);
    ASSERT_EQ(graph->ChangeParameters(step.pids.sid, &block), 0);
    Switch(*graph, step.pids, step.useDolby);
    // Read as soon as the switch returns, without a wait, so the pipeline has to be made within
    // the two calls above and not later on another thread.
    const auto lines = trace.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("Media: render pipeline made") != std::string::npos;
                            }),
              step.made);
  }
}

// What is heard, recorded and dumped for the audio of a service and the two settings.
struct AudioCase {
  LONG audio, ac3;
  int renderDolby, recordDolby;
  // The PIDs expected on m_pAudioPIDMap, m_pAC3PIDMap and m_pTSPIDMap, in this order. The heard
  // audio is on the AC-3 pin's map even when it is MPEG audio.
  std::vector<uint16_t> recordPin, heardPin, dump;
  int format;
};

TEST_F(DigitalGraphTest, AudioPidsFollowTheDolbySettings) {
  // The two settings work independently. With MPEG audio on 258 and AC-3 on 291, RenderDolby moves
  // just the heard pin to 291, while RecordDolby moves the record pin and the dump to 291 and
  // leaves 258 to be heard. The format says AC3_PID when AC-3 exists but is not rendered.
  const AudioCase cases[] = {
      {258, 0, 0, 0, {258}, {258}, {257, 258}, AUDIO_FORMAT_MPEG},
      {258, 291, 0, 0, {258}, {258}, {257, 258}, AUDIO_FORMAT_AC3_PID},
      {258, 291, 1, 0, {258}, {291}, {257, 258}, AUDIO_FORMAT_AC3_RENDERED},
      {258, 291, 0, 1, {291}, {258}, {257, 291}, AUDIO_FORMAT_AC3_PID},
      // RecordDolby without AC-3 records and dumps the MPEG audio.
      {258, 0, 0, 1, {258}, {258}, {257, 258}, AUDIO_FORMAT_MPEG},
  };
  // The maps and the format can be read without tuning or starting the graph, so one built graph
  // serves all cases, each overwriting the mapping of the one before.
  TestDigitalGraph graph;
  ASSERT_EQ(graph.BuildGraph(Device("sat")), 0);
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.audio) + "/" + std::to_string(c.ac3) + " render " +
                 std::to_string(c.renderDolby) + " record " + std::to_string(c.recordDolby));
    // The settings are read when the PIDs are applied, so both have to be set before ChangePIDs.
    glbSettings->RenderDolby = c.renderDolby;
    glbSettings->RecordDolby = c.recordDolby;
    (void)graph.ChangePIDs(28101, 256, 257, 0, c.audio, c.ac3, 0);
    EXPECT_EQ(Pids(graph.m_pAudioPIDMap), c.recordPin);
    EXPECT_EQ(Pids(graph.m_pAC3PIDMap), c.heardPin);
    EXPECT_EQ(Pids(graph.m_pTSPIDMap), c.dump);
    EXPECT_EQ(graph.GetAudioFormat(), c.format);
  }
}

TEST_F(DigitalGraphTest, AnInvalidPidSkipsTheMappingButRestartsTheThread) {
  TestDigitalGraph graph;
  ASSERT_EQ(graph.BuildGraph(Device("sat")), 0);
  (void)graph.ChangePIDs(28101, 256, 257, 0, 258, 0, 0);
  // Spoils each of the four PIDs in turn with -1. 0 is different: it stands for a stream the
  // service does not have and is accepted, as the H.264 and AC-3 entries show.
  for (int which = 0; which < 4; ++which) {
    LONG pids[4] = {257, 0, 258, 0};  // video, H.264, audio, AC-3
    pids[which] = -1;
    (void)graph.ChangePIDs(28101, 256, pids[0], pids[1], pids[2], pids[3], 0);
    // The old mapping is taken off before the PIDs are looked at, so one bad PID leaves all maps
    // empty and does not keep the previous service's PIDs in place.
    EXPECT_TRUE(Pids(graph.m_pVideoPIDMap).empty()) << which;
    EXPECT_TRUE(Pids(graph.m_pAudioPIDMap).empty()) << which;
    EXPECT_TRUE(Pids(graph.m_pTSPIDMap).empty()) << which;
    // The stored PIDs are those of the valid call before the loop. In the first round the video
    // PID passed is -1, and still 257 is reported.
    EXPECT_EQ(graph.GetVideoPID(), 257) << which;
    // The graph's thread has to run again after the refused mapping, or its work would end with
    // the first bad call.
    EXPECT_TRUE(graph.m_GraphThread.IsRunning()) << which;
  }
}

TEST_F(DigitalGraphTest, TheRecordingKeepsOrHidesThePicture) {
  struct Case {
    int mode;
    bool user, scheduled;
    bool shown;
  };
  // Mode 0 shows the picture during a recording, mode 1 shows it only when the user asked for the
  // recording, and mode 2 hides it in both cases.
  const Case cases[] = {{0, false, true, true}, {1, true, false, true}, {1, false, true, false},
                        {2, true, false, true}, {2, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.user ? " user" : " scheduled"));
    // A new graph for each case, so the recording marked in one does not carry over into the next.
    TestDigitalGraph graph;
    ASSERT_EQ(graph.BuildGraph(Device("sat")), 0);
    glbSettings->TVPicShowMode = c.mode;
    glbSettings->m_bIsTimerRecord = c.scheduled;
    ASSERT_EQ(graph.StartGraph(), 0);
    // Request and MarkStarted only put the recording's state in place; no file is written. The
    // second StartGraph then applies the show mode to a graph that believes it is recording.
    graph.Recording().Request(c.user ? CRecording::ORIGIN_USER : CRecording::ORIGIN_JOB, FALSE);
    graph.Recording().MarkStarted("recording.ts");
    EXPECT_EQ(graph.StartGraph(), 0);
    EXPECT_EQ(graph.IsVideoRendered(), c.shown);
    (void)graph.StopGraph();
  }
}

TEST_F(DigitalGraphTest, TheGraphThreadStartsTheGuideOfTheTunedService) {
  auto graph = Tuned("dvbs-11836h");
  Switch(*graph, PidsOf("dvbs-11836h", 28101));
  // The guide is started from the graph's own thread, so the test has to wait for it. The graph
  // itself is never started here: tuning and applying the PIDs is enough.
  ASSERT_TRUE(WaitUntil([] { return FakeEpgHelper::s_last && !FakeEpgHelper::s_last->Starts().empty(); }));
  // Service 28101, original network 1, transport stream 1101, orbital position 192 and type 1, in
  // the order FakeEpgHelper::Start stores them.
  EXPECT_EQ(FakeEpgHelper::s_last->Starts()[0], (std::vector<int>{28101, 1, 1101, 192, 1}));
  EXPECT_EQ(FakeEpgHelper::s_last->m_graph, graph.get());
  EXPECT_TRUE(graph->IsEPGRunning());
  // The next tune stops it.
  const DVBParam block = BlockOf("dvbs-11836h");
  (void)graph->ChangeParameters(28102, &block);
  // Asked right after the tune returns, so the guide has to be stopped within the call. Otherwise
  // it could collect the new multiplex's data under the old service.
  EXPECT_FALSE(graph->IsEPGRunning());
}

TEST_F(DigitalGraphTest, DescramblingIsStartedOnlyByAGraphOfTheFirstReceiver) {
  FakeCam cam;
  glbSettings->ProgramServices().m_pCamDlg = &cam;
  glbSettings->SetStateFlags(STATE_CI_OPEN, 0, TRUE);
  const DemoPids cable = PidsOf("dvbc-346", 10304);
  {
    // The first Device call of the test, which makes this graph's record the first in the list and
    // gives it the CAM.
    auto first = Tuned("dvbc-346");  // the first record of the receiver list
    ChannelInfo scrambled{};
    scrambled.nScrambled = 1;
    // The scrambled flag has to be set before the PIDs are applied, because the thread started by
    // that decides from it who starts the guide.
    first->SetChannelInfo(scrambled);
    Switch(*first, cable);
    EXPECT_TRUE(WaitUntil([&] { return cam.m_restarts > 0; }));
    EXPECT_TRUE(FakeEpgHelper::s_last->Starts().empty()) << "the CAM starts the guide";
    // A service in the clear has its guide started at once; the module is still told.
    first->SetChannelInfo(ChannelInfo{});
    Switch(*first, PidsOf("dvbc-346", 10301));
    // The counter is not reset between the services, so more than 1 means that the clear service
    // brought a restart of its own.
    EXPECT_TRUE(WaitUntil([&] { return cam.m_restarts > 1; }));
    // Looked at without a wait, so the guide of a clear service has to be started before the CAM
    // is told.
    EXPECT_FALSE(FakeEpgHelper::s_last->Starts().empty()) << "the clear service's guide";
    // Opened just before the graph is destroyed, so the line searched for can only come from the
    // teardown.
    testing_support::TraceCapture trace;
    first.reset();
    EXPECT_TRUE(trace.Contains("CDigitalGraph::TearDownGraph: Stopping descrambling"));
  }
  cam.m_restarts = 0;
  // Its record comes after the cable receiver's, which is still in the list although the first
  // graph is gone. The CAM is set and open as before, so the record's place alone keeps this graph
  // away from it.
  auto second = Tuned("dvbs-11836h");  // the second record
  Switch(*second, PidsOf("dvbs-11836h", 28101));
  EXPECT_TRUE(WaitUntil([] { return !FakeEpgHelper::s_last->Starts().empty(); }));
  EXPECT_EQ(cam.m_restarts, 0);
  testing_support::TraceCapture trace;
  second.reset();
  // A graph that never started descrambling must not stop it either, since the CAM may be working
  // for the first receiver.
  EXPECT_FALSE(trace.Contains("Stopping descrambling"));
}

TEST_F(DigitalGraphTest, TeletextPagesReachTheMainWindow) {
  // Declared before the graph, so it is still there while the graph can deliver pages.
  TeletextFrame frame;
  glbSettings->ProgramServices().m_pMainFrame = &frame;
  auto graph = Tuned("dvbs-11836h");
  const DemoPids p = PidsOf("dvbs-11836h", 28101);
  Switch(*graph, p);
  (void)graph->SetTeletextPID(p.teletext);
  ASSERT_EQ(graph->StartGraph(), 0);
  graph->StartTeletext(-1);
  EXPECT_TRUE(WaitUntil([&] { return frame.m_pages > 0; }));
  graph->StopTeletext();
  // Taken after StopTeletext. The count must not move any more, not even while the graph is being
  // destroyed.
  const int pages = frame.m_pages;
  graph.reset();
  EXPECT_EQ(frame.m_pages, pages);
  // The local frame ends with this test body, but the services are still used in TearDown, so the
  // fixture's own frame goes back in.
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
}

TEST_F(DigitalGraphTest, APidChangeInTheStreamIsFollowed) {
  glbSettings->UseDynamicPIDs = 1;
  OneItemTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  const DemoPids real = PidsOf("dvbs-11836h", 28101);
  // A reference to the record inside the tree, the same one the graph finds by key, so the updates
  // can be checked here without another lookup.
  CBdaProgItem& item = tree.m_item.m_record;
  item.m_wServiceID = WORD(real.sid);
  item.m_DVBParam = BlockOf("dvbs-11836h");
  // The list still has the audio PID the service had before.
  item.m_wVideoPID = WORD(real.video);
  item.m_wAudioPID = 0x300;
  item.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
  item.m_pAudioTracks[0]->m_wPID = 0x300;
  // Made after the fields are filled in, as the key is generated from the record. The channel info
  // carries the same text, and FindTreeItemByKey compares it exactly.
  tree.m_item.m_key = item.GenerateKey();

  auto graph = Tuned("dvbs-11836h");
  ChannelInfo info{};
  // Cuts the key to the size of the field and always ends it with a zero.
  std::snprintf(info.szKey, sizeof info.szKey, "%s", tree.m_item.m_key.c_str());
  graph->SetChannelInfo(info);
  (void)graph->ChangePIDs(real.sid, real.pmt, real.video, 0, 0x300, 0, 0);
  ASSERT_EQ(graph->StartGraph(), 0);
  // The graph starts with audio PID 0x300, which the list still has, and is expected to arrive at
  // the PID the stream's own tables give.
  EXPECT_TRUE(WaitUntil([&] { return graph->GetAudioPID() == real.audio; }));
  EXPECT_EQ(Pids(graph->m_pAudioPIDMap), std::vector<uint16_t>{uint16_t(real.audio)});
  // The change is also written back to the list, both to the service's audio PID and to its audio
  // track. If one of them kept 0x300, the next switch to the service would begin with the old PID
  // again.
  EXPECT_EQ(item.m_wAudioPID, real.audio);
  EXPECT_EQ(item.m_pAudioTracks[0]->m_wPID, real.audio);
}

TEST_F(DigitalGraphTest, ReceiversOfOneNameAreToldApartByTheirHardwareIndex) {
  // Both receivers play the same file, so they differ in hardware index and frequency only, and a
  // lock tells which one the graph has opened.
  const std::string demo = media_test::DemoStream("dvbc-346");
  {
    // The stream lives in its own block so that the file is flushed and closed before
    // ReloadDevices reads it.
    std::ofstream out(platform::ReceiversIniPath(), std::ios::trunc);
    out << "[receiver first]\nproduct = C-8475\nhw_index = 4\n"
           "transponder = frequency=338000 symbol_rate=6900 modulation=QAM256 file=\""
        << demo << "\"\n"
        << "[receiver second]\nproduct = C-8475\nhw_index = 7\n"
           "transponder = frequency=346000 symbol_rate=6900 modulation=QAM256 file=\""
        << demo << "\"\n";
  }
  platform::ReloadDevices();
  for (const char* receiver : {"first", "second"}) {
    SCOPED_TRACE(receiver);
    auto record = RecordOf(receiver);
    record->m_Digital.nNetworkType = 2;
    TestDigitalGraph graph;
    ASSERT_EQ(graph.BuildGraph(record.get()), 0);
    DVBParam block = BlockOf("dvbc-346");
    // The receiver's own frequency: 338000 is offered by the first, 346000 by the second.
    block.lFrequency = std::string(receiver) == "first" ? 338000 : 346000;
    EXPECT_EQ(graph.ChangeParameters(0, &block), 0);
    EXPECT_TRUE(WaitUntil([&] { return graph.IsSignalLocked(); }));
    // Swaps the two frequencies. Had the graph opened the receiver by product name alone, one of
    // the two rounds would lock here and fail above.
    block.lFrequency = std::string(receiver) == "first" ? 346000 : 338000;
    // The tune is accepted with 0 although nothing is received there. The result tells that the
    // tune was carried out, not that there is a signal.
    EXPECT_EQ(graph.ChangeParameters(0, &block), 0);
    EXPECT_FALSE(graph.IsSignalLocked()) << "the other receiver's transponder";
  }
  // Takes the test's own receivers away again, and the reload makes the device list forget them
  // too.
  std::remove(platform::ReceiversIniPath().c_str());
  platform::ReloadDevices();
}

TEST_F(DigitalGraphTest, FrontEndType8BuildsRequestsButNeverSubmitsThem) {
  auto record = RecordOf("cable");
  // Belongs to the record and has to be set before the build, which takes the front end's type
  // from it.
  record->m_Digital.nFrontEndType = 8;
  TestDigitalGraph graph;
  ASSERT_EQ(graph.BuildGraph(record.get()), 0);
  const DVBParam block = BlockOf("dvbc-346");
  // The caller gets 0 as for a normal tune. That nothing was submitted shows only in the provider,
  // which has no request to give back, and in the lock that stays away.
  EXPECT_EQ(graph.ChangeParameters(10301, &block), 0);
  media::DvbTuneRequest last;
  EXPECT_EQ(graph.m_pNetworkProvider->Query<media::INetworkTuner>()->GetTuneRequest(&last),
            media::Result::NotFound);
  EXPECT_FALSE(graph.IsSignalLocked());
}

// The switch input of the LNB, as the tuner's range (DiseqcMode 0) or as our own DiSEqC command
// (DiseqcMode 1): the demo transponders are on input A only.
TEST_F(DigitalGraphTest, TheLnbsSwitchInputSelectsTheDish) {
  struct Case {
    int diseqcMode, mechanism, positionOption;
    bool locks;
  };
  // All eight combinations. The lock depends on the switch input alone: 0 locks and 1 does not,
  // whichever way the command is sent and whichever way the graph tunes.
  const Case cases[] = {{0, 0, 0, true},   {0, 0, 1, false}, {1, 0, 0, true}, {1, 0, 1, false},
                        {0, 1, 0, true},   {0, 1, 1, false}, {1, 1, 0, true}, {1, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("DiseqcMode " + std::to_string(c.diseqcMode) + " mechanism " +
                 std::to_string(c.mechanism) + " input " + std::to_string(c.positionOption));
    glbSettings->DiseqcMode = c.diseqcMode;
    glbSettings->NewTuningMechanism = c.mechanism;
    CLnb* lnb = nullptr;
    ASSERT_TRUE(glbSettings->GetParamLNB(192, lnb));
    // Changes the LNB the settings own, through a borrowed pointer, before the hardware is opened
    // and the graph is built.
    lnb->SetDiseqcPos(c.positionOption, 2);
    CParamDevice* device = Device("sat");
    ASSERT_EQ(glbSettings->OpenHardware(device, FALSE), 1);
    {
      // The inner block ends the graph before CloseHardware is called, so the hardware is not
      // closed under a graph that still uses it.
      TestDigitalGraph graph;
      ASSERT_EQ(graph.BuildGraph(device), 0);
      const DVBParam block = BlockOf("dvbs-11836h");
      EXPECT_EQ(graph.ChangeParameters(0, &block), 0);
      if (c.locks)
        EXPECT_TRUE(WaitUntil([&] { return graph.IsSignalLocked(); }));
      else
        EXPECT_FALSE(graph.IsSignalLocked());
    }
    glbSettings->CloseHardware(device);
  }
}

// ===== Recording =====

struct TablesCase {
  const char* what;
  LONG pmt, video, h264, audio, ac3;
  int recordDolby;
  WORD pmtPid, pcrPid;
  // AC-3 is expected as type 0x06, private data, and H.264 as 0x1B. The order is the one in the
  // table, picture first.
  std::vector<std::pair<BYTE, WORD>> streams;  // type and PID of each PMT entry
};

TEST_F(DigitalGraphTest, TheRecordingsTablesDescribeTheService) {
  // Without a PMT PID, 0x1234 is taken. A PID already used by a stream is stepped over: with audio
  // on 0x1234 it becomes 0x1235, and a PMT on 257 with streams on 257 and 258 ends on 259. The PCR
  // is on the picture's PID; a radio service has 0x1FFF, which says that there is none.
  const TablesCase cases[] = {
      {"MPEG-2", 256, 257, 0, 258, 0, 0, 256, 257, {{0x02, 257}, {0x03, 258}}},
      {"no PMT PID", 0, 257, 0, 258, 0, 0, 0x1234, 257, {{0x02, 257}, {0x03, 258}}},
      {"audio on 0x1234", 0, 257, 0, 0x1234, 0, 0, 0x1235, 257, {{0x02, 257}, {0x03, 0x1234}}},
      {"video on 0x1234", 0, 0x1234, 0, 258, 0, 0, 0x1235, 0x1234, {{0x02, 0x1234}, {0x03, 258}}},
      {"PMT on a stream", 257, 257, 0, 258, 0, 0, 259, 257, {{0x02, 257}, {0x03, 258}}},
      {"radio", 320, 0, 0, 321, 0, 0, 320, 0x1FFF, {{0x03, 321}}},
      {"H.264", 288, 0, 289, 290, 291, 0, 288, 289, {{0x1B, 289}, {0x03, 290}}},
      {"RecordDolby", 288, 0, 289, 290, 291, 1, 288, 289, {{0x1B, 289}, {0x06, 291}}},
      {"AC-3 only", 288, 0, 289, 0, 291, 0, 288, 289, {{0x1B, 289}, {0x06, 291}}},
  };
  // Never built: the tables come from the stored PIDs and IDs alone, so setting the members is all
  // that is needed.
  TestDigitalGraph graph;
  for (const TablesCase& c : cases) {
    SCOPED_TRACE(c.what);
    glbSettings->RecordDolby = c.recordDolby;
    graph.m_nServiceID = 0x6D66;
    graph.m_lTSID = 0x0401;
    graph.m_lPMTPID = c.pmt;
    graph.m_lVideoPID = c.video;
    graph.m_lH264PID = c.h264;
    graph.m_lAudioPID = c.audio;
    graph.m_lAC3PID = c.ac3;
    BYTE pat[188], pmt[188];
    WORD pmtPid = 0, program = 0;
    ASSERT_TRUE(graph.SyntheticPatPmt(pat, pmt, &pmtPid, &program));
    EXPECT_EQ(pmtPid, c.pmtPid);
    EXPECT_EQ(program, 0x6D66);
    // PAT: the one program on the PMT PID, with its CRC.
    const std::vector<BYTE> patHead = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x04,
                                       0x01, 0xC3, 0x00, 0x00, 0x6D, 0x66,
                                       BYTE(0xE0 | c.pmtPid >> 8), BYTE(c.pmtPid)};
    // The 17 bytes before the CRC: the 4-byte packet header, the pointer field, and the section
    // with transport stream 0x0401 and program 0x6D66. The last two hold the PMT PID with the
    // three reserved bits set, so PID 256 gives 0xE1 0x00.
    EXPECT_EQ(std::vector<BYTE>(pat, pat + 17), patHead);
    // Running the CRC over a section together with its own CRC gives 0. The section starts at byte
    // 5 and has 3 + 0x0D = 16 bytes, so it ends at byte 20 and the filling starts at 21.
    EXPECT_EQ(platform::ts::Crc32Mpeg(pat + 5, 16), 0u) << "the CRC closes the section";
    EXPECT_EQ(pat[21], 0xFF);
    // PMT: on its PID, PCR, the entries in order, a CRC that closes the section.
    EXPECT_EQ((pmt[1] & 0x1F) << 8 | pmt[2], c.pmtPid);
    EXPECT_EQ((pmt[13] & 0x1F) << 8 | pmt[14], c.pcrPid);
    // The section starts at byte 5 and its length counts from byte 8. The low byte of the length
    // is enough because the section fits into one packet. Two entries without descriptors give 9 +
    // 2 x 5 + 4 = 23, so the end is at 31.
    const size_t sectionEnd = 8 + pmt[7];
    EXPECT_EQ(platform::ts::Crc32Mpeg(pmt + 5, sectionEnd - 5), 0u);
    std::vector<std::pair<BYTE, WORD>> streams;
    // The entries start at byte 17, which holds as long as the program has no descriptors of its
    // own. The last 4 bytes are the CRC and must not be read as an entry: with the end at 31,
    // entries are read at 17 and 22 and the loop stops at 27.
    for (size_t at = 17; at + 4 < sectionEnd - 4;) {
      streams.push_back({pmt[at], WORD((pmt[at + 1] & 0x1F) << 8 | pmt[at + 2])});
      // An entry is 5 bytes plus its descriptors, whose length is in its fifth byte. An AC-3 entry
      // with descriptors would otherwise throw the reading out of step.
      at += 5 + pmt[at + 4];
    }
    EXPECT_EQ(streams, c.streams);
  }
}

TEST_F(DigitalGraphTest, TheSideFileNamesTheStreams) {
  TestDigitalGraph graph;
  graph.m_lVideoPID = 0;
  graph.m_lH264PID = 0;
  graph.m_lAudioPID = 321;
  graph.m_lAC3PID = 0;
  const std::string file = ::testing::TempDir() + "/radio.ts";
  ASSERT_TRUE(graph.TSInfoFile(file, 320, 28103));
  std::ifstream in(file + ".info", std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Numbers are stored low byte first. 31 is the size of the whole file, 0x0140 the PMT PID 320
  // and 0x6DC7 the service 28103. Then come 4 entries of 5 bytes, types 2, 27, 3 and 6, written
  // even when the service lacks the stream: only type 3 has a PID, 0x0141 = 321.
  const std::vector<unsigned char> expected = {
      31, 0, 0xE8, 0x03, 0, 0, 0x40, 0x01, 0xC7, 0x6D, 4,
      2, 0, 1, 0, 0,  27, 0, 1, 0, 0,  3, 0, 1, 0x41, 0x01,  6, 0, 1, 0, 0};
  EXPECT_EQ(bytes, expected);
  testing_support::TraceCapture trace;
  // A folder that does not exist makes the file impossible to open. The caller gets false, and the
  // trace names the side file, with its added ending, not the recording.
  EXPECT_FALSE(graph.TSInfoFile("/nonexistent-folder/x.ts", 320, 28103));
  EXPECT_TRUE(trace.Contains("Error write ts info file: /nonexistent-folder/x.ts.info"));
}

// Returns what the command prints. The exit status is dropped and a pipe that can't be opened
// gives an empty string, so a failure shows as expected text that is not there. Callers add 2>&1
// to get the error messages into the result as well.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Continuity counter gaps of the packets with payload, per PID; `where` names each gap's PID,
// packet and counters, and the packets of the file.
int ContinuityGaps(const std::string& file, std::string* where = nullptr) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> ts((std::istreambuf_iterator<char>(in)), {});
  // Counters run separately for each PID, so the last one seen is kept per PID. The first packet
  // of a PID has nothing to be compared with and is never a gap.
  std::map<int, int> last;
  int gaps = 0;
  std::string found;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    // Each packet has to start with the sync byte 0x47. Where it doesn't, the count would be
    // meaningless, so -1 is returned and `where` stays as it was.
    if (ts[at] != 0x47) return -1;
    const int pid = (ts[at + 1] & 0x1F) << 8 | ts[at + 2];
    // A packet without payload does not advance the counter, so it is left out and would otherwise
    // look like a gap or a repeat.
    if (!(ts[at + 3] & 0x10)) continue;
    const int cc = ts[at + 3] & 0x0F;
    auto before = last.find(pid);
    // The counter has 4 bits, so 15 is followed by 0. The same value again is a repeated packet,
    // which the standard allows. After 3, both 4 and 3 are accepted, and 5 is a gap.
    if (before != last.end() && cc != ((before->second + 1) & 0x0F) && cc != before->second) {
      ++gaps;
      char line[96];
      std::snprintf(line, sizeof line, "PID 0x%X packet %zu: counter %d after %d\n", pid,
                    at / 188, cc, before->second);
      found += line;
    }
    // Stored after a gap too, so one loss is counted once and not again for every packet that
    // follows.
    last[pid] = cc;
  }
  if (where) *where = found + "of " + std::to_string(ts.size() / 188) + " packets";
  // A file that ends in the middle of a packet also gives -1, so comparing with 0 checks the
  // counters and the file's length together.
  return ts.size() % 188 == 0 ? gaps : -1;
}

// A file in the test's own root, so that runs beside each other never share one.
std::string InRoot(const std::string& name) {
  const char* root = std::getenv("LUMIVOX_ROOT");
  // The temporary string from TempDir lives until the end of the full expression, long enough for
  // its characters to be copied.
  return std::string(root ? root : ::testing::TempDir().c_str()) + "/" + name;
}

struct RecordCase {
  LONG sid;
  // In every case of the table but the AC-3 one, the record format and the file's ending disagree,
  // and the ending has to win: 0 with .ts gives a transport stream, 1 with .mpg a program stream.
  int recordFormat, recordDolby;
  const char* extension;
  std::vector<std::string> probe;  // what ffprobe must find
};

TEST_F(DigitalGraphTest, RecordingsOpenInAnIndependentReaderAndPlayWithSound) {
  // The probe prints its fields joined by a bar, so codec and PID are matched as a pair: 0x101 is
  // 257. The line break after format_name=mpeg is part of the expected text, because the bare word
  // would also be found in mpegts.
  const RecordCase cases[] = {
      // The file's name decides the form where the record format says otherwise (a job's).
      {28101, 0, 0, ".ts", {"format_name=mpegts", "program_id=28101", "codec_name=mpeg2video|id=0x101", "codec_name=mp2|id=0x102"}},
      {28102, 0, 0, ".ts", {"format_name=mpegts", "program_id=28102", "codec_name=h264|id=0x121", "codec_name=mp2|id=0x122"}},
      // The AC-3 in place of the MPEG audio.
      {28102, 1, 1, ".ts", {"format_name=mpegts", "program_id=28102", "codec_name=h264|id=0x121", "codec_name=ac3|id=0x123"}},
      {28101, 1, 0, ".mpg", {"format_name=mpeg\n", "codec_name=mpeg2video", "codec_name=mp2"}},
  };
  auto graph = Tuned("dvbs-11836h");
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.sid) + c.extension + " RecordDolby " + std::to_string(c.recordDolby));
    glbSettings->RecordFormat = c.recordFormat;
    glbSettings->RecordDolby = c.recordDolby;
    Switch(*graph, PidsOf("dvbs-11836h", c.sid));
    ASSERT_EQ(graph->StartGraph(), 0);
    // The two settings are part of the name, so the two recordings of service 28102 get files of
    // their own.
    const std::string file = InRoot("rec" + std::to_string(c.sid) + "-" +
                                    std::to_string(c.recordFormat) +
                                    std::to_string(c.recordDolby) + c.extension);
    ASSERT_TRUE(graph->StartStopRecord(file.c_str()));
    EXPECT_EQ(graph->GetGraphState(), GRAPH_STATE_START_RECORD);
    EXPECT_EQ(graph->GetRecordFileName(), file);
    struct stat info{};
    // The file's size is polled because the recording is written while the test waits. 400000
    // bytes give the reader enough of the stream to find its codecs.
    EXPECT_TRUE(WaitUntil([&] { return stat(file.c_str(), &info) == 0 && info.st_size > 400000; }));
    // A null name stops the recording. The result tells whether a recording runs, so the stop
    // gives FALSE, the same value as a start that failed.
    EXPECT_FALSE(graph->StartStopRecord(nullptr));
    EXPECT_EQ(graph->GetGraphState(), GRAPH_STATE_RUNNING);
    EXPECT_GT(graph->GetRecordTime(), 0u);
    const std::string probe = Shell(
        "ffprobe -v error -show_entries program=program_id:stream=codec_name,id:format=format_name "
        "-of compact=nk=0 '" +
        file + "' 2>&1");
    for (const std::string& wanted : c.probe) EXPECT_NE(probe.find(wanted), std::string::npos) << probe;
    // Only a transport stream has continuity counters, so the program stream is judged by the
    // probe and the playback alone.
    if (std::string(c.extension) == ".ts") {
      std::string gaps;
      EXPECT_EQ(ContinuityGaps(file, &gaps), 0) << gaps;
    }
    EXPECT_TRUE(graph_test::PlaysWithSound(file));
  }
}

// The service is applied again while a transport-stream recording runs (as each start does, and
// the PID follow-up): the PIDs that stay are never unmapped from the dump, so the file loses no
// packet of them.
TEST_F(DigitalGraphTest, ApplyingTheServiceAgainWhileRecordingLosesNoPacket) {
  glbSettings->RecordFormat = 1;
  glbSettings->RecordDolby = 1;
  auto graph = Tuned("dvbs-11836h");
  const DemoPids h264 = PidsOf("dvbs-11836h", 28102);
  Switch(*graph, h264);
  ASSERT_EQ(graph->StartGraph(), 0);
  const std::string file = InRoot("reapplied.ts");
  ASSERT_TRUE(graph->StartStopRecord(file.c_str()));
  // Watches the dump's map the whole time the service is applied again.
  const std::vector<uint16_t> recorded = Pids(graph->m_pTSPIDMap);
  ASSERT_FALSE(recorded.empty());
  std::atomic<bool> done{false};
  std::atomic<int> incomplete{0};
  // Looks at the map from a second thread, because a PID taken off and put back within one
  // ChangePIDs call could not be seen from the thread that makes the call.
  std::thread watcher([&] {
    while (!done) {
      std::vector<uint16_t> now = Pids(graph->m_pTSPIDMap);
      for (uint16_t pid : recorded)
        if (std::find(now.begin(), now.end(), pid) == now.end()) ++incomplete;
      std::this_thread::yield();
    }
  });
  struct stat info{};
  int applied = 0;
  // The condition does the work: each time it is polled, the service is applied once more. It
  // counts first and then tests, so at least 20 rounds are made however fast the file grows.
  // EXPECT is used here because leaving the test with the watcher still joinable would end the
  // program.
  EXPECT_TRUE(WaitUntil([&] {
    Switch(*graph, h264);
    return ++applied >= 20 && stat(file.c_str(), &info) == 0 && info.st_size > 400000;
  }));
  // The flag has to be set before the join, since the watcher runs until it sees it. The map is no
  // longer read by a second thread after that.
  done = true;
  watcher.join();
  EXPECT_EQ(incomplete, 0) << "a recorded PID was off the dump's map";
  EXPECT_FALSE(graph->StartStopRecord(nullptr));
  std::string gaps;
  EXPECT_EQ(ContinuityGaps(file, &gaps), 0) << gaps;
  EXPECT_TRUE(graph_test::PlaysWithSound(file));
}

// -1 for a file that is not there, which is below any limit waited for, so a file that never
// appears makes the wait fail.
long long SizeOf(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The codecs ffprobe finds in the file, one "codec_name=..." a line.
std::string Codecs(const std::string& file) {
  return Shell("ffprobe -v error -show_entries stream=codec_name -of compact=nk=0 '" + file +
               "' 2>&1");
}

// Starts a recording and waits until the file holds a few seconds of the service.
void RecordSome(CDigitalGraph& graph, const std::string& file) {
  // An ASSERT in a helper ends the helper and not the test that called it. The graph has to be
  // running with a service selected, or the file does not grow.
  ASSERT_TRUE(graph.StartStopRecord(file.c_str()));
  ASSERT_TRUE(WaitUntil([&] { return SizeOf(file) > 200000; })) << file;
}

// The recording is over: while the graph shows two more seconds of the service, the file
// stays as it is.
void ExpectNoLongerWritten(TestDigitalGraph& graph, const std::string& file) {
  const long long size = SizeOf(file);
  const uint64_t frames = graph.Frames();
  // More than 50 pictures are two seconds at 25 a second. Waiting for pictures and not for a time
  // proves that the stream still flows and could have been written; it also means that the graph
  // must be running with a picture.
  ASSERT_TRUE(WaitUntil([&] { return graph.Frames() > frames + 50; }));
  EXPECT_EQ(SizeOf(file), size) << file;
}

// The settings dialog may change the record format while a recording runs: the stop still ends
// the recording that runs, and the next service does not land in it.
TEST_F(DigitalGraphTest, ARecordingStopsWhateverTheRecordFormatSaysAtTheStop) {
  struct Case {
    int startFormat, stopFormat;
    const char* extension;
  };
  // Both directions: a transport stream stopped under the program stream setting, and the reverse.
  // A stop that went by the current setting would address the wrong writer and leave the right one
  // running.
  const Case cases[] = {{1, 0, ".ts"}, {0, 1, ".mpg"}};
  auto graph = Tuned("dvbs-11836h");
  const DemoPids mpeg2 = PidsOf("dvbs-11836h", 28101), h264 = PidsOf("dvbs-11836h", 28102);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    Switch(*graph, mpeg2);
    ASSERT_EQ(graph->StartGraph(), 0);
    glbSettings->RecordFormat = c.startFormat;
    const std::string file = InRoot(std::string("format-change") + c.extension);
    RecordSome(*graph, file);
    glbSettings->RecordFormat = c.stopFormat;
    EXPECT_FALSE(graph->StartStopRecord(nullptr));
    ExpectNoLongerWritten(*graph, file);
    // The next service has another codec on purpose. Anything of it that still reached the file
    // would show as a change of size here and as h264 in the probe below.
    Switch(*graph, h264);
    ExpectNoLongerWritten(*graph, file);
    const std::string codecs = Codecs(file);
    EXPECT_NE(codecs.find("codec_name=mpeg2video"), std::string::npos) << codecs;
    EXPECT_EQ(codecs.find("codec_name=h264"), std::string::npos) << codecs;
    EXPECT_TRUE(graph_test::PlaysWithSound(file));
  }
}

// A recording in another slot that ends during the time shift leaves the time shift's own
// recording to its own stop.
TEST_F(DigitalGraphTest, AnotherSlotsRecordStopLeavesTheTimeShiftRecordingRunningUntilItsStop) {
  // The setting asks for program streams, so a transport stream from the second graph can come
  // only from its time shift request.
  glbSettings->RecordFormat = 0;
  auto other = Tuned("dvbc-346");
  Switch(*other, PidsOf("dvbc-346", 10301));
  ASSERT_EQ(other->StartGraph(), 0);
  const std::string otherFile = InRoot("other-slot.mpg");
  RecordSome(*other, otherFile);

  auto shift = Tuned("dvbs-11836h");
  Switch(*shift, PidsOf("dvbs-11836h", 28101));
  ASSERT_EQ(shift->StartGraph(), 0);
  // TRUE marks the request as a time shift. It has to be made before the recording starts, as it
  // decides the form.
  shift->Recording().Request(CRecording::ORIGIN_USER, TRUE);
  const std::string shiftFile = InRoot("TimeShiftD1.ts");
  RecordSome(*shift, shiftFile);

  EXPECT_TRUE(shift->IsRecordTS());
  EXPECT_FALSE(other->IsRecordTS());
  // A recording's stop ends the program's scheduled recording.
  glbSettings->m_bIsTimerRecord = 1;
  EXPECT_FALSE(other->StartStopRecord(nullptr));
  EXPECT_EQ(glbSettings->m_bIsTimerRecord, 0);
  ExpectNoLongerWritten(*other, otherFile);
  const long long size = SizeOf(shiftFile);
  // More data has to arrive after the other graph's stop. An unchanged size would mean that the
  // stop had also ended this recording.
  EXPECT_TRUE(WaitUntil([&] { return SizeOf(shiftFile) > size + 100000; })) << "still recording";
  EXPECT_FALSE(shift->StartStopRecord(nullptr));
  EXPECT_FALSE(shift->Recording().IsTimeShiftTS()) << "the stop ends the request";
  EXPECT_FALSE(shift->IsRecordTS());
  ExpectNoLongerWritten(*shift, shiftFile);
  std::string gaps;
  EXPECT_EQ(ContinuityGaps(shiftFile, &gaps), 0) << gaps;
}

// The time shift's transport stream is asked of its own graph: another graph's recording takes
// the form its own file and settings give, and a request whose start did not come is dropped.
TEST_F(DigitalGraphTest, TheTimeShiftsTransportStreamIsAskedOfItsOwnGraphOnly) {
  glbSettings->RecordFormat = 0;
  TestDigitalGraph shift;
  TestDigitalGraph other;
  ASSERT_EQ(shift.BuildGraph(Device("sat")), 0);
  ASSERT_EQ(other.BuildGraph(Device("cable")), 0);
  ASSERT_FALSE(shift.IsRecordTS());
  shift.Recording().Request(CRecording::ORIGIN_USER, TRUE);
  EXPECT_TRUE(shift.IsRecordTS());
  // The same setting gives both endings: the graph with the time shift request adds .ts, the other
  // one .mpg.
  EXPECT_EQ(shift.RecordFileFor("/v/TimeShiftD1"), "/v/TimeShiftD1.ts");
  EXPECT_FALSE(other.IsRecordTS());
  EXPECT_EQ(other.RecordFileFor("/v/news"), "/v/news.mpg");
  // No recording was ever started, so the request has to be taken back by hand; with it gone, the
  // setting's form applies again.
  shift.Recording().ClearRequest();
  EXPECT_FALSE(shift.IsRecordTS());
}

// A service without MPEG audio records its picture, with the AC-3 where it has one.
TEST_F(DigitalGraphTest, ProgramStreamRecordingsOfServicesWithoutMpegAudioHoldThePicture) {
  struct Case {
    const char* what;
    LONG ac3;
    bool ac3Recorded;
  };
  // 0x123 is the AC-3 PID of the H.264 service in this multiplex. Together with the picture on
  // 0x101 it makes up a service that has AC-3 and no MPEG audio.
  const Case cases[] = {{"video and AC-3", 0x123, true}, {"video only", 0, false}};
  glbSettings->RecordFormat = 0;
  auto graph = Tuned("dvbs-11836h");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)graph->ChangePIDs(28101, 0x100, 0x101, 0, 0, c.ac3, 0);
    ASSERT_EQ(graph->StartGraph(), 0);
    const std::string file = InRoot("no-mpeg-audio-" + std::to_string(c.ac3) + ".mpg");
    RecordSome(*graph, file);
    EXPECT_FALSE(graph->StartStopRecord(nullptr));
    ExpectNoLongerWritten(*graph, file);
    const std::string codecs = Codecs(file);
    EXPECT_NE(codecs.find("codec_name=mpeg2video"), std::string::npos) << codecs;
    // Compares two truths, so the case without AC-3 also fails if an AC-3 stream turns up that
    // nobody asked for.
    EXPECT_EQ(codecs.find("codec_name=ac3") != std::string::npos, c.ac3Recorded) << codecs;
    EXPECT_EQ(codecs.find("codec_name=mp2"), std::string::npos) << codecs;
    if (c.ac3Recorded) {
      EXPECT_TRUE(graph_test::PlaysWithSound(file));
    }
  }
}

TEST_F(DigitalGraphTest, AServiceWithoutStreamsIsNotRecorded) {
  // The ChangePIDs call below passes the PMT PID and 0 for all streams. The graph still starts, so
  // the refusal belongs to the recording and not to the graph.
  auto graph = Tuned("dvbs-11836h");
  (void)graph->ChangePIDs(28101, 0x100, 0, 0, 0, 0, 0);
  ASSERT_EQ(graph->StartGraph(), 0);
  const std::string file = InRoot("nothing.mpg");
  testing_support::TraceCapture trace;
  EXPECT_FALSE(graph->StartStopRecord(file.c_str()));
  EXPECT_TRUE(trace.Contains("the service has nothing to record"));
  EXPECT_FALSE(graph->IsRecording());
}

// A service changed while the picture is paused: the graph goes on with the new service's
// picture and sound.
TEST_F(DigitalGraphTest, AServiceChangedWhilePausedPlaysWithItsPictureAndSound) {
  auto graph = Tuned("dvbs-11836h");
  const DemoPids mpeg2 = PidsOf("dvbs-11836h", 28101), h264 = PidsOf("dvbs-11836h", 28102);
  Switch(*graph, mpeg2);
  ASSERT_EQ(graph->StartGraph(), 0);
  ASSERT_TRUE(WaitUntil([&] { return graph->Frames() > 3; }));
  struct Step {
    const DemoPids* pids;
    // The first step changes picture and sound together, the second changes both back, and the
    // third changes the picture and keeps the MPEG audio.
    LONG useDolby;
    bool h264;
  };
  const Step steps[] = {{&h264, 1, true}, {&mpeg2, 0, false}, {&h264, 0, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pids->sid);
    (void)graph->PauseGraph();
    ASSERT_EQ(graph->GetGraphState(), GRAPH_STATE_PAUSED);
    const DemoPids& p = *step.pids;
    EXPECT_EQ(graph->ChangePIDs(p.sid, p.pmt, p.video, p.h264, p.audio, p.ac3, step.useDolby), 0);
    ASSERT_EQ(graph->StartGraph(), 0);
    EXPECT_EQ(graph->IsH264Service(), step.h264);
    EXPECT_EQ(graph->PictureSource(), (step.h264 ? graph->m_pH264Decoder : graph->m_pVideoDecoder)->Name());
    // Counted after the restart, so the old service's pictures and sound buffers can't satisfy the
    // waits.
    const uint64_t frames = graph->Frames(), sound = graph->SoundBuffers();
    EXPECT_TRUE(WaitUntil([&] { return graph->Frames() > frames + 3; }));
    EXPECT_TRUE(WaitUntil([&] { return graph->SoundBuffers() > sound + 3; }));
  }
}

TEST_F(DigitalGraphTest, AGraphThatCannotRunReportsTheFailure) {
  auto graph = Tuned("dvbc-346");
  Switch(*graph, PidsOf("dvbc-346", 10301));
  // Taken away after the build and the tune have succeeded, so the start is the first step that
  // can notice it.
  ASSERT_TRUE(platform::RemoveVirtualReceiver("cable"));
  EXPECT_NE(graph->StartGraph(), 0);
  EXPECT_NE(graph->GetGraphState(), GRAPH_STATE_RUNNING);
  EXPECT_FALSE(graph->IsRunning());
}

// The receiver goes while the graph runs: the recording's restart of the graph fails, so no
// recording runs, none is reported and no empty file is left behind, in either form.
TEST_F(DigitalGraphTest, ARecordingWhoseGraphCannotRunIsNotStarted) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    // The first round removes the cable receiver, so the demo receivers are set up again before
    // the second one builds its graph.
    media_test::UseDemoReceivers();
    glbSettings->RecordFormat = format;
    auto graph = Tuned("dvbc-346");
    Switch(*graph, PidsOf("dvbc-346", 10301));
    ASSERT_EQ(graph->StartGraph(), 0);
    ASSERT_TRUE(platform::RemoveVirtualReceiver("cable"));
    const std::string file = InRoot(format ? "lost.ts" : "lost.mpg");
    // FALSE here means that no recording runs, and the state below is the one after a stopped
    // recording. The caller must not go on as if the file existed.
    EXPECT_FALSE(graph->StartStopRecord(file.c_str()));
    EXPECT_FALSE(graph->IsRecording());
    EXPECT_EQ(graph->GetGraphState(), GRAPH_STATE_STOP_RECORD);
    EXPECT_FALSE(std::filesystem::exists(file)) << "an empty recording is left";
    // The side file belongs to the transport stream, so it has to go along with the recording.
    EXPECT_FALSE(std::filesystem::exists(file + ".info"));
    platform::ReloadDevices();
  }
}

TEST_F(DigitalGraphTest, AFullDiskStopsTheRecording) {
  auto graph = Tuned("dvbs-11836h");
  glbSettings->RecordFormat = 1;
  Switch(*graph, PidsOf("dvbs-11836h", 28101));
  ASSERT_EQ(graph->StartGraph(), 0);
  graph->SetPipIndex(1);
  // The program finds its graphs through these slots, so the graph is entered as the one in the
  // first slot while it records.
  m_app.m_slots[0] = graph.get();
  // Every write to this device fails for want of space.
  ASSERT_TRUE(graph->StartStopRecord("/dev/full"));
  // The graph does not end the recording by itself. It sends the stop command to the main frame,
  // and the graph's reference in lParam tells which recording is meant.
  EXPECT_TRUE(WaitUntil([&] {
    for (const graph_test::FrameMessage& m : m_frame.Messages())
      if (m.wParam == CMD_RECORDSTOP && m.lParam == graph->GetGraphRef()) return true;
    return false;
  }));
  auto* config = graph->m_pDumpWriter->Query<media::IFileWriterConfig>();
  // The writer keeps the reason after the failure, so it can still be asked once the message has
  // come.
  EXPECT_EQ(config->GetWriteError(), media::Result::DiskFull);
  EXPECT_FALSE(graph->StartStopRecord(nullptr));
  // The slot is a plain pointer in the fixture, which lives longer than the graph of this test, so
  // it is emptied before the graph goes.
  m_app.m_slots[0] = nullptr;
}

}  // namespace

namespace {

// ===== Receiver enumeration =====

class DigitalDevicesTest : public graph_test::GraphTest {
 protected:
  // The receivers file is shared by the tests that follow, so it is removed and the list read
  // again before the base takes its own things down.
  void TearDown() override {
    std::remove(platform::ReceiversIniPath().c_str());
    platform::ReloadDevices();
    GraphTest::TearDown();
  }
  // The unnamed stream is closed at the end of its statement, so the file is complete before the
  // reload. Each call replaces the whole file, and an empty text leaves no receiver.
  static void UseReceivers(const std::string& text) {
    std::ofstream(platform::ReceiversIniPath(), std::ios::trunc) << text;
    platform::ReloadDevices();
  }
};

TEST_F(DigitalDevicesTest, ListsTheReceiversOfTheThreeFamiliesWithTheirNetworks) {
  UseReceivers(
      "[receiver sat]\nproduct = S-7320\nmac = 02:4C:56:0A:0B:0C\n"
      "[receiver cable]\nproduct = C-7320\ndvbt_fake = 1\n"
      "[receiver hybrid]\nproduct = T-8410\n"
      "[receiver box]\nproduct = S-5260\n"
      "[receiver ct]\nproduct = CT-8475\nmac = 02:4C:56:00:00:07\n"
      "[receiver dss]\nfamily = 5\nnetwork = DSS\n");
  CDeviceInstanceCheck table("Zorb-BDA");
  // Enters family 1, index 0 as taken by somebody else, before the devices are listed. That is why
  // just the first expected entry is in use.
  ASSERT_TRUE(table.Add(1, 0, "another instance"));
  std::vector<CDigitalGraph::DeviceEntry> entries;
  ASSERT_TRUE(CDigitalGraph::EnumDigitalDevices(entries));
  (void)table.Del(1, 0);

  struct Expected {
    // Numbers run within a family and appear only when it has more than one entry. Family 2 has a
    // single one and shows its bare name, while family 3 counts to 3 with two devices, because the
    // combined box gives two entries.
    const char* number;  // the running number's text, "" for a bare name
    int family, network, flags, inUse;
  };
  const Expected expected[] = {
      {"1. ", 1, 1, 1, 1},   // in use by the other instance
      {"2. ", 1, 3, 1, 0},   // DVB-C card in DVB-T fake mode
      {"", 2, 3, 3, 0},      // the hybrid card: digital and analog part
      {"1. ", 3, 1, 1, 0},
      {"2. ", 3, 2, 1, 0},   // the combined box: its cable tuner ...
      {"3. ", 3, 3, 1, 0},   // ... and its terrestrial tuner
  };
  // Six tuners and one entry that plays without hardware. The receiver of family 5 is in the file
  // but not in the list.
  ASSERT_EQ(entries.size(), std::size(expected) + 1);
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(entries[i].text);
    const DeviceParam& d = entries[i].device->m_Digital;
    // The text shown is the number and the tuner's name put together, with nothing in between but
    // what the number brings along.
    EXPECT_EQ(entries[i].text, expected[i].number + FieldText(d.szTunerName));
    EXPECT_EQ(d.nDeviceFamily, expected[i].family);
    EXPECT_EQ(d.nNetworkType, expected[i].network);
    EXPECT_EQ(int(entries[i].device->m_dwFlags), expected[i].flags);
    EXPECT_EQ(d.bInUse.load(), expected[i].inUse);
    EXPECT_FALSE(FieldText(d.szCaptureName).empty());
  }
  EXPECT_EQ(FieldText(entries[0].device->m_Digital.szMacAddress), "02 4C 56 0A 0B 0C");
  // Both entries of the combined box name one device.
  const DeviceParam &cableTuner = entries[4].device->m_Digital, &terrestrial = entries[5].device->m_Digital;
  // The two entries differ in the tuner's name and share hardware index and MAC address, so code
  // that must know whether they are one device has to compare those and not the name.
  EXPECT_EQ(FieldText(cableTuner.szTunerName), "USB 2.0 Zorb BDA DVB-C Tuner");
  EXPECT_NE(FieldText(terrestrial.szTunerName), FieldText(cableTuner.szTunerName));
  EXPECT_EQ(cableTuner.nHwIndex, terrestrial.nHwIndex);
  EXPECT_EQ(FieldText(cableTuner.szMacAddress), FieldText(terrestrial.szMacAddress));
  EXPECT_EQ(FieldText(cableTuner.szMacAddress), "02 4C 56 00 00 07");
  // The hybrid card's analog part.
  EXPECT_FALSE(FieldText(entries[2].device->m_Analog.szTunerName).empty());
  // Last, working without hardware.
  EXPECT_EQ(int(entries.back().device->m_dwFlags), int(CParamDevice::FLAG_PLAY));
}

// One tuner gives two entries and none gives one: the entry for playing without hardware is there
// in either case, so the list is never empty.
TEST_F(DigitalDevicesTest, OneDeviceOfAFamilyShowsItsBareNameAndNoReceiverStillOffersNoHardware) {
  UseReceivers("[receiver box]\nproduct = C-8475\n");
  std::vector<CDigitalGraph::DeviceEntry> entries;
  ASSERT_TRUE(CDigitalGraph::EnumDigitalDevices(entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, FieldText(entries[0].device->m_Digital.szTunerName));
  EXPECT_EQ(entries[0].device->m_Digital.nNetworkType, 2);

  UseReceivers("");
  // Emptied first, so that the count below covers the second listing alone.
  entries.clear();
  ASSERT_TRUE(CDigitalGraph::EnumDigitalDevices(entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(int(entries[0].device->m_dwFlags), int(CParamDevice::FLAG_PLAY));
}

// A frame that records what reaches its info view.
class InfoFrame : public graph_test::FakeFrame {
 public:
  void ResetInfo() override { ++m_resets; }
  // Keeps a copy of the name, so the test can read it after the caller's channel info has changed
  // or gone.
  void SetInfoChannel(const ChannelInfo& info) override { m_channel = info.szName; }
  int m_resets = 0;
  std::string m_channel;
};

// A tree that records each refresh.
class RefreshTree : public CNullTreeView {
 public:
  // Keeps the argument of each call in order, so one comparison covers both the number of
  // refreshes and what each of them asked for.
  void RefreshVisibleTree(BOOL analogTV) override { m_refreshes.push_back(analogTV); }
  std::vector<BOOL> m_refreshes;
};

TEST_F(DigitalGraphTest, OnlyTheMainGraphShowsItsChannelAndEmptiesTheGuidesNowAndNext) {
  InfoFrame frame;
  glbSettings->ProgramServices().m_pMainFrame = &frame;
  TestDigitalGraph graph;
  ChannelInfo info{};
  std::snprintf(info.szName, sizeof info.szName, "%s", "Demo One");
  graph.SetChannelInfo(info);
  graph.UpdateInfo();  // not the main graph: nothing
  EXPECT_EQ(frame.m_resets, 0);
  EXPECT_EQ(FakeEpgHelper::s_last->m_clears, 0);
  // Giving the graph the window with TRUE makes it the main graph. This may already bring an
  // update, so both counters are set back before the one that is tested.
  graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  frame.m_resets = 0;
  FakeEpgHelper::s_last->m_clears = 0;
  graph.UpdateInfo();
  EXPECT_EQ(frame.m_resets, 1);
  EXPECT_EQ(frame.m_channel, "Demo One");
  EXPECT_EQ(FakeEpgHelper::s_last->m_clears, 1);
  // The local frame ends here while the services live on into TearDown, so the fixture's frame is
  // put back.
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
}

TEST_F(DigitalGraphTest, TheTreeRefreshShowsAnalogTvOnlyForAnAnalogPartAndTheDeviceFilter) {
  RefreshTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  TestDigitalGraph digitalOnly;
  ASSERT_EQ(digitalOnly.BuildGraph(Device("sat")), 0);
  // All arguments are TRUE and still FALSE is recorded: without an analog part, the device filter
  // has nothing to show.
  digitalOnly.RefreshTreeView(TRUE, TRUE, TRUE, TRUE);
  CParamDevice* hybrid = Device("terrestrial");
  // A tuner name in the analog part is what makes the device count as having one. It is filled in
  // before the build, so the graph sees it from the start.
  std::snprintf(hybrid->m_Analog.szTunerName, sizeof hybrid->m_Analog.szTunerName, "%s",
                "Analog Tuner");
  TestDigitalGraph withAnalog;
  ASSERT_EQ(withAnalog.BuildGraph(hybrid), 0);
  withAnalog.RefreshTreeView(FALSE, TRUE, TRUE, TRUE);
  withAnalog.RefreshTreeView(TRUE, FALSE, FALSE, FALSE);
  // One entry for each of the three calls. The second has an analog part but its first argument is
  // FALSE; the third has both and is the only TRUE, although its other arguments are FALSE.
  EXPECT_EQ(tree.m_refreshes, (std::vector<BOOL>{FALSE, FALSE, TRUE}));
  // Cleared while the tree object still exists, so the count below can show that the last call did
  // not reach it.
  glbSettings->ProgramServices().m_pTreeView = nullptr;
  withAnalog.RefreshTreeView(TRUE, TRUE, TRUE, TRUE);  // no tree: nothing
  EXPECT_EQ(tree.m_refreshes.size(), 3u);
}

}  // namespace
