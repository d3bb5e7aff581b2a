// The graph base's bookkeeping: state reports to the main window (at once on the GUI thread,
// posted from other threads, only for the main graph), the states of a recording, the record
// time, the disk-space stop, posted graph references, the channel record and the section lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/media/ClassIds.h"
#include "platform/media/GraphEvent.h"
#include "platform/media/ISectionSource.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/CommandCodes.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

using testing_support::TraceCapture;

// Tests move time only by adding to this tick. It is atomic because TestTick is installed as the
// clock for the whole program, so graph code on any thread may read it.
std::atomic<uint32_t> g_tick{0};
uint32_t TestTick() { return g_tick.load(); }

// The free space, in MB, that TestFreeSpace answers with. SetUp doesn't reset it, so a test that
// installs TestFreeSpace has to set it first.
std::atomic<DWORD> g_freeMB{1000};
std::string g_askedFolder;
std::atomic<int> g_freeSpaceCalls{0};
DWORD TestFreeSpace(const std::string& folder) {
  g_askedFolder = folder;
  ++g_freeSpaceCalls;
  return g_freeMB;
}

// The clock of the record time and the disk-space check is the test's.
class BaseTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // Graphs read times only as differences from this common start, so a test never depends on how
    // far an earlier one moved the clock.
    g_tick = 100000;
    platform::SetTickSource(&TestTick);
    g_freeSpaceCalls = 0;
  }
  void TearDown() override {
    platform::SetTickSource(nullptr);
    GraphTest::TearDown();
  }
  // Selects by command alone and keeps the order of arrival, so messages sent directly count here
  // as well as posted ones.
  std::vector<FrameMessage> Posted(uint64_t command) const {
    std::vector<FrameMessage> found;
    for (const FrameMessage& m : m_frame.Messages())
      if (m.wParam == command) found.push_back(m);
    return found;
  }
};

TEST_F(BaseTest, MainGraphReportsAtOnceOnTheGuiThreadAndPostsFromOthers) {
  DemoGraph graph;
  graph.m_bMainGraph = TRUE;
  graph.m_nGraphState = GRAPH_STATE_PAUSED;
  graph.ReportGraphState();
  std::thread([&] {
    graph.m_nGraphState = GRAPH_STATE_RUNNING;
    // The worker is joined before the messages are read. That fixes their order: the paused report
    // from this thread is first, the running one from the worker second.
    graph.ReportGraphState();
  }).join();
  const std::vector<FrameMessage> messages = m_frame.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].sent);
  EXPECT_EQ(messages[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(messages[1].sent);
  EXPECT_NE(messages[1].thread, std::this_thread::get_id());
  for (const FrameMessage& m : messages) {
    EXPECT_EQ(m.message, 0xC001u);
    EXPECT_EQ(m.wParam, uint64_t(CMD_GRAPHSTATUS));
  }
  // State, graph type and time-shift role travel together in the one lParam, so they are unpacked
  // before being compared.
  const GraphStatus first = UnpackGraphStatus(messages[0].lParam);
  EXPECT_EQ(first.state, GRAPH_STATE_PAUSED);
  EXPECT_EQ(first.type, GRAPH_DIGITAL);
  EXPECT_EQ(first.role, TIMESHIFT_NONE);
  EXPECT_EQ(UnpackGraphStatus(messages[1].lParam).state, GRAPH_STATE_RUNNING);
}

TEST_F(BaseTest, OnlyTheMainGraphReportsAndOnlyToAMainWindow) {
  DemoGraph graph;
  graph.m_nGraphState = GRAPH_STATE_RUNNING;
  graph.ReportGraphState();
  EXPECT_TRUE(m_frame.Messages().empty());
  graph.m_bMainGraph = TRUE;
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  graph.ReportGraphState();
  // The settings are global and outlive this graph, so the window pointer is put back before the
  // test ends.
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  EXPECT_TRUE(m_frame.Messages().empty());
}

// The role takes two inputs. Partner 0 gives TIMESHIFT_NONE for either kind tried with it; with a
// partner, a GRAPH_PLAY graph is the playing side and a digital or network graph the recording
// side. So GRAPH_NETWORK with partner 3 reports TIMESHIFT_RECORDING.
TEST_F(BaseTest, TimeShiftRoleFollowsThePartnerAndTheGraphKind) {
  const struct {
    int type, partner, role;
  } cases[] = {{GRAPH_DIGITAL, 0, TIMESHIFT_NONE},
               {GRAPH_DIGITAL, 2, TIMESHIFT_RECORDING},
               {GRAPH_NETWORK, 3, TIMESHIFT_RECORDING},
               {GRAPH_PLAY, 1, TIMESHIFT_PLAYING},
               {GRAPH_PLAY, 0, TIMESHIFT_NONE}};
  for (const auto& c : cases) {
    DemoGraph graph(kH264Service, nullptr, c.type, c.partner);
    graph.m_bMainGraph = TRUE;
    // The frame is shared by all cases, so older messages are dropped to make Reports()[0] the
    // report of this case.
    m_frame.Clear();
    graph.ReportGraphState();
    ASSERT_EQ(m_frame.Reports().size(), 1u);
    EXPECT_EQ(m_frame.Reports()[0].role, c.role) << c.type << " " << c.partner;
    EXPECT_EQ(m_frame.Reports()[0].type, c.type);
  }
}

TEST_F(BaseTest, ARecordingGoesThroughItsStatesAndReportsEach) {
  DemoGraph graph;
  graph.m_bMainGraph = TRUE;
  ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  graph.PauseGraph();
  EXPECT_FALSE(graph.IsPaused());  // paused outside a recording is no record pause
  graph.StartGraph();
  const std::string file = platform::JoinPath(platform::Root(), "rec.ts");
  // One method both starts and stops. The result tells whether a recording runs afterwards: true
  // here with a file name, false below with nullptr.
  EXPECT_TRUE(graph.StartStopRecord(file.c_str()));
  graph.PauseGraph();
  EXPECT_TRUE(graph.IsPaused());
  EXPECT_TRUE(graph.IsRecording());
  EXPECT_FALSE(graph.StartStopRecord(nullptr));
  graph.StopGraph();
  std::vector<int> states;
  for (const GraphStatus& s : m_frame.Reports()) states.push_back(s.state);
  // Building gives the first STOPPED; start, pause and start give RUNNING, PAUSED, RUNNING.
  // Starting the recording stops and restarts the graph before START_RECORD. The pause then counts
  // as PAUSE_RECORD, stopping the recording gives STOPPED, STOP_RECORD, RUNNING, and StopGraph
  // adds the last STOPPED.
  const std::vector<int> expected = {
      GRAPH_STATE_STOPPED,     GRAPH_STATE_RUNNING,      GRAPH_STATE_PAUSED,
      GRAPH_STATE_RUNNING,     GRAPH_STATE_STOPPED,      GRAPH_STATE_RUNNING,
      GRAPH_STATE_START_RECORD, GRAPH_STATE_PAUSE_RECORD, GRAPH_STATE_STOPPED,
      GRAPH_STATE_STOP_RECORD, GRAPH_STATE_RUNNING,      GRAPH_STATE_STOPPED};
  EXPECT_EQ(states, expected);
  EXPECT_EQ(graph.GetRecordFileName(), "");
}

TEST_F(BaseTest, RecordTimeRunsWhileRecordingAndThenGivesTheLength) {
  DemoGraph graph;
  EXPECT_EQ(graph.GetRecordTime(), 0u);
  graph.MarkRecordStarted("/video/news.ts");
  EXPECT_EQ(graph.GetRecordFileName(), "/video/news.ts");
  g_tick += 3000;
  EXPECT_EQ(graph.GetRecordTime(), 3000u);
  g_tick += 2000;
  graph.MarkRecordStopped();
  EXPECT_FALSE(graph.IsRecording());
  EXPECT_EQ(graph.GetRecordFileName(), "");
  // The length is frozen at the stop: 3000 + 2000 = 5000 ms, and the 60000 ms that pass afterwards
  // must not be added.
  g_tick += 60000;
  EXPECT_EQ(graph.GetRecordTime(), 5000u);
}

// Whom a recording is for comes with the request before its start and holds while it runs; the
// settings' flag of a user's recording follows the recordings that were asked for.
TEST_F(BaseTest, TheRequestSaysWhomTheRecordingIsForAndTheSettingsFlagFollowsIt) {
  struct Case {
    const char* what;
    CRecording::Origin origin;
    bool flagBefore;
    bool user;       // the recording is the user's
    bool flagWhile;  // the settings' flag while it runs
    bool flagAfter;
  };
  // The flag starts opposite to what the request should make of it, so a change is visible: a
  // user's recording sets it and a job's clears it. A recording nobody asked for leaves it as it
  // was, both while running and after the stop.
  const Case cases[] = {
      {"the user's", CRecording::ORIGIN_USER, false, true, true, false},
      {"a job's while the flag is set", CRecording::ORIGIN_JOB, true, false, false, false},
      {"none asked", CRecording::ORIGIN_NONE, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glbSettings->SetStateFlags(STATE_USER_RECORDING, 0, c.flagBefore);
    DemoGraph graph;
    graph.Recording().Request(c.origin, FALSE);
    EXPECT_EQ(bool(graph.Recording().IsUser()), c.user) << "asked";
    graph.MarkRecordStarted("/video/a.ts");
    EXPECT_EQ(bool(graph.Recording().IsUser()), c.user) << "running";
    EXPECT_EQ(bool(glbSettings->IsStateFlag(STATE_USER_RECORDING, 0)), c.flagWhile);
    // A request meanwhile is for the next start; the running recording keeps its own.
    graph.Recording().Request(c.user ? CRecording::ORIGIN_JOB : CRecording::ORIGIN_USER, TRUE);
    EXPECT_EQ(bool(graph.Recording().IsUser()), c.user);
    EXPECT_FALSE(graph.Recording().IsTimeShiftTS());
    // With nothing running, IsUser answers from the pending request, as the "asked" check shows.
    // The request is dropped so that the check after the stop sees neither a recording nor a
    // request.
    graph.Recording().ClearRequest();
    graph.MarkRecordStopped();
    EXPECT_FALSE(graph.Recording().IsUser());
    EXPECT_EQ(bool(glbSettings->IsStateFlag(STATE_USER_RECORDING, 0)), c.flagAfter);
  }
  // The last case leaves the flag set, and the settings are shared with other tests.
  glbSettings->SetStateFlags(STATE_USER_RECORDING, 0, FALSE);
}

// The limit itself counts as full: 81 MB goes on recording, 80 MB and 0 MB stop it.
TEST_F(BaseTest, DiskFullStopsTheRecordingAt80MiBAndNotAt81) {
  for (DWORD freeMB : {81u, 80u, 0u}) {
    SCOPED_TRACE(freeMB);
    m_frame.Clear();
    g_freeMB = freeMB;
    DemoGraph graph;
    graph.SetFreeSpaceFunction(&TestFreeSpace);
    graph.SetPipIndex(3);
    graph.MarkRecordStarted("/srv/video/news.ts");
    g_freeSpaceCalls = 0;
    // The interval is counted from the start of the recording: at 8999 ms nothing is measured, and
    // one more millisecond makes the check due.
    g_tick += 8999;
    graph.CheckDiskSpace();
    EXPECT_EQ(g_freeSpaceCalls, 0);  // not yet due
    g_tick += 1;
    graph.CheckDiskSpace();
    EXPECT_EQ(g_freeSpaceCalls, 1);
    // The function is asked about the folder of the recorded file, with its closing slash, not
    // about the file.
    EXPECT_EQ(g_askedFolder, "/srv/video/");
    const bool full = freeMB <= 80;
    const auto stops = Posted(CMD_RECORDSTOP);
    ASSERT_EQ(stops.size(), full ? 1u : 0u);
    EXPECT_EQ(m_frame.Boxes().size(), full ? 1u : 0u);
    if (full) {
      EXPECT_EQ(stops[0].lParam, graph.GetGraphRef());
      // The stop carries a graph reference, not a pointer, so the receiver can read the slot from
      // it and notice when another graph has taken that slot.
      EXPECT_EQ(GraphRefSlot(stops[0].lParam), 3);
      EXPECT_EQ(m_frame.Boxes()[0], "IDS_MB_DISKFULL/IDS_MB_TITLE_ATTENTION");
    }
    // The next check comes 9000 ms later, and a stop is asked for once.
    g_tick += 9000;
    graph.CheckDiskSpace();
    // Once a stop was asked for, the disk isn't even measured again, so the count stays at 1. With
    // 81 MB the second check measures as usual and makes it 2.
    EXPECT_EQ(g_freeSpaceCalls, full ? 1 : 2);
    EXPECT_EQ(Posted(CMD_RECORDSTOP).size(), full ? 1u : 0u);
  }
}

// The program's own measurement: a disc that cannot be measured is not a full one, and a bare
// file name is measured where it is written.
TEST_F(BaseTest, ADiscThatCannotBeMeasuredDoesNotStopTheRecording) {
  struct Case {
    const char* file;
    bool unknown;
  };
  // No free-space function is installed here, so the real disk is asked. The second case therefore
  // needs more than 80 MB free in the folder where a bare file name is written.
  const Case cases[] = {{"/no/such/folder/news.ts", true}, {"news.ts", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    m_frame.Clear();
    DemoGraph graph;
    graph.SetPipIndex(2);
    graph.MarkRecordStarted(c.file);
    testing_support::TraceCapture trace;
    g_tick += 9000;
    graph.CheckDiskSpace();
    EXPECT_TRUE(Posted(CMD_RECORDSTOP).empty());
    EXPECT_TRUE(m_frame.Boxes().empty());
    EXPECT_EQ(trace.Contains("cannot be measured"), c.unknown);
  }
}

TEST_F(BaseTest, NoDiskCheckWithoutARecording) {
  DemoGraph graph;
  graph.SetFreeSpaceFunction(&TestFreeSpace);
  g_freeMB = 0;
  graph.MarkRecordStarted("/srv/video/a.ts");
  graph.MarkRecordStopped();
  // Free space is 0 and 20000 ms is well past the 9000 ms interval, so only the ended recording
  // keeps the check from measuring.
  g_tick += 20000;
  graph.CheckDiskSpace();
  EXPECT_EQ(g_freeSpaceCalls, 0);
  EXPECT_TRUE(Posted(CMD_RECORDSTOP).empty());
}

TEST_F(BaseTest, AWriterOutOfSpaceStopsTheRecordingAtOnce) {
  DemoGraph graph;
  graph.SetPipIndex(1);
  using platform::media::GraphEventCode;
  using platform::media::Result;
  graph.OnGraphEvent({GraphEventCode::WriteError, nullptr, Result::DiskFull});
  EXPECT_TRUE(Posted(CMD_RECORDSTOP).empty());  // nothing records
  graph.MarkRecordStarted("/srv/video/a.ts");
  graph.OnGraphEvent({GraphEventCode::WriteError, nullptr, Result::IoError});
  EXPECT_TRUE(Posted(CMD_RECORDSTOP).empty());  // not a full disc
  // Write errors may arrive on a thread other than the GUI's, and more than once. Two of them must
  // still give one stop command and one message box.
  std::thread([&] {
    graph.OnGraphEvent({GraphEventCode::WriteError, nullptr, Result::DiskFull});
    graph.OnGraphEvent({GraphEventCode::WriteError, nullptr, Result::DiskFull});
  }).join();
  EXPECT_EQ(Posted(CMD_RECORDSTOP).size(), 1u);
  EXPECT_EQ(m_frame.Boxes().size(), 1u);
}

TEST_F(BaseTest, PostedReferencesTellAnEarlierGraphOfTheSlotFromTheCurrentOne) {
  DemoGraph first, second, other;
  first.SetPipIndex(2);
  other.SetPipIndex(3);
  // Generations are counted per slot. The graph put into slot 3 in between doesn't advance slot 2,
  // so the second graph there is exactly one generation after the first.
  second.SetPipIndex(2);
  EXPECT_EQ(GraphRefSlot(first.GetGraphRef()), 2);
  EXPECT_EQ(GraphRefSlot(second.GetGraphRef()), 2);
  EXPECT_NE(first.GetGraphRef(), second.GetGraphRef());
  EXPECT_EQ(GraphRefGeneration(second.GetGraphRef()),
            GraphRefGeneration(first.GetGraphRef()) + 1);
  // A message for the first graph of slot 2 finds nothing once the second took the slot.
  EXPECT_EQ(ResolveGraphRef(&second, second.GetGraphRef()), &second);
  EXPECT_EQ(ResolveGraphRef(&second, first.GetGraphRef()), nullptr);
  EXPECT_EQ(ResolveGraphRef(nullptr, first.GetGraphRef()), nullptr);
  // The slot takes the low 8 bits and the generation the bits above: 0xABCDEF shifted left by 8,
  // plus 4, is 0xABCDEF04. A full 32-bit generation thus needs 40 bits, which is why the reference
  // is an int64_t.
  EXPECT_EQ(MakeGraphRef(4, 0xABCDEF), int64_t(0xABCDEF04));
  EXPECT_EQ(GraphRefGeneration(MakeGraphRef(4, 0xFFFFFFFFu)), 0xFFFFFFFFu);
}

TEST_F(BaseTest, HardwareMacComesFromTheReceiverRecord) {
  DemoGraph graph;
  TraceCapture trace(1);
  EXPECT_EQ(graph.GetHardwareMAC(), "00 00 00 00 00");
  EXPECT_TRUE(trace.Contains("CFilterGraph::GetHardwareMAC: m_pDevice = NULL!"));
  CParamDevice device;
  std::strcpy(device.m_Digital.szMacAddress, "00 0A 1B 2C 3D 4E");
  graph.m_pDevice = &device;
  EXPECT_EQ(graph.GetHardwareMAC(), "00 0A 1B 2C 3D 4E");
  // The device is declared after the graph and so is destroyed before it. Clearing the pointer
  // keeps the graph's destructor from seeing a dead object.
  graph.m_pDevice = nullptr;
}

TEST_F(BaseTest, PlayFileInfoKeeps254CharactersOfThePath) {
  DemoGraph graph;
  const std::string path(300, 'p');
  graph.SetPlayFileInfo(path.c_str(), 1, 7);
  ChannelInfo info;
  graph.GetChannelInfo(&info);
  // Of the 300 characters given, the first 254 are kept and the rest is cut off without an error.
  EXPECT_EQ(std::string(info.szName), path.substr(0, 254));
  EXPECT_EQ(info.nMHP, 1);
  EXPECT_EQ(info.nScrambled, 7);
  EXPECT_EQ(info.szKey[0], 0);
}

TEST_F(BaseTest, ChannelRecordIsStoredUnderTheSlotLock) {
  DemoGraph graph;
  ChannelInfo info{};
  std::strcpy(info.szName, "Orbis HD");
  std::atomic<bool> stored{false};
  // While this thread holds the lock, the writer has to wait inside SetChannelInfo and can't reach
  // the line that sets the flag. The lock must be released before the join, or both threads would
  // wait for each other.
  m_app.LockGraphs();
  std::thread writer([&] {
    graph.SetChannelInfo(info);
    stored = true;
  });
  (void)platform::Sleep(50);
  EXPECT_FALSE(stored);
  m_app.UnlockGraphs();
  writer.join();
  ChannelInfo copy;
  EXPECT_STREQ(graph.GetChannelInfo(&copy)->szName, "Orbis HD");
}

TEST_F(BaseTest, SectionSourceIsHeldBetweenLockAndUnlock) {
  DemoGraph graph;
  TraceCapture trace(2);
  // A pointer that is not null and never dereferenced, to show that a failed lock overwrites the
  // caller's variable with nullptr.
  platform::media::ISectionSource* sections = reinterpret_cast<platform::media::ISectionSource*>(1);
  graph.LockMpeg2Data(sections);
  EXPECT_EQ(sections, nullptr);
  EXPECT_TRUE(trace.Contains("####: IMpeg2Data = NULL!"));
  graph.UnlockMpeg2Data(nullptr);  // nothing was locked

  platform::media::Component* si = nullptr;
  ASSERT_EQ(graph.LoadZorbSI(&si), GRAPH_S_OK);
  graph.m_pMpeg2Data = si->Query<platform::media::ISectionSource>();
  graph.LockMpeg2Data(sections);
  ASSERT_EQ(sections, graph.m_pMpeg2Data);
  std::atomic<bool> got{false};
  // The second thread blocks in LockMpeg2Data until this one unlocks, so the unlock has to come
  // before the join.
  std::thread other([&] {
    platform::media::ISectionSource* mine = nullptr;
    graph.LockMpeg2Data(mine);
    got = true;
    graph.UnlockMpeg2Data(mine);
  });
  (void)platform::Sleep(50);
  EXPECT_FALSE(got);
  graph.UnlockMpeg2Data(sections);
  other.join();
  EXPECT_TRUE(got);
}

TEST_F(BaseTest, SettingsTellWhetherTheCurrentGraphRendersAc3) {
  EXPECT_FALSE(glbSettings->IsAC3Active(FALSE));  // no graph
  DemoGraph graph;
  graph.m_bBuilt = 1;
  // With LastPIP at 1, the graph in m_slots[0] is the one the settings answer for.
  m_app.m_slots[0] = &graph;
  glbSettings->LastPIP = 1;
  // Having an AC3 PID is not enough; only the format that says AC3 is being rendered counts as
  // active.
  for (auto [format, active] : {std::pair{AUDIO_FORMAT_UNKNOWN, FALSE},
                                std::pair{AUDIO_FORMAT_MPEG, FALSE},
                                std::pair{AUDIO_FORMAT_AC3_PID, FALSE},
                                std::pair{AUDIO_FORMAT_AC3_RENDERED, TRUE}}) {
    graph.m_nAudioFormat = format;
    EXPECT_EQ(glbSettings->IsAC3Active(TRUE), active) << format;
  }
  // The graph is local to this test, so the application must not keep a pointer to it.
  m_app.m_slots[0] = nullptr;
}

// The two checks differ in strictness. IsValidPID accepts even 0x1FFFFFFF and turns down -1, while
// IsPIDInRange takes 1 to 8191 (0x1FFF) and refuses 0, 8192 and -1.
TEST(GraphPids, ValidAndMappableRanges) {
  EXPECT_TRUE(IsValidPID(0x1FFF));
  EXPECT_TRUE(IsValidPID(0x1FFFFFFF));
  EXPECT_FALSE(IsValidPID(DWORD(-1)));
  EXPECT_FALSE(IsPIDInRange(0));
  EXPECT_TRUE(IsPIDInRange(1));
  EXPECT_TRUE(IsPIDInRange(8191));
  EXPECT_FALSE(IsPIDInRange(8192));
  EXPECT_FALSE(IsPIDInRange(-1));
}

TEST(GraphStatusRecord, PacksIntoOneValue) {
  // Walks the states by number, so it relies on GRAPH_STATE_INIT and GRAPH_STATE_STOP_RECORD being
  // the first and last. Each state is combined with every listed type and role to show that no
  // field spills into another.
  for (int state = GRAPH_STATE_INIT; state <= GRAPH_STATE_STOP_RECORD; ++state)
    for (int type : {GRAPH_NONE, GRAPH_DIGITAL, GRAPH_ANALOG, GRAPH_NETWORK, GRAPH_PLAY})
      for (int role : {TIMESHIFT_NONE, TIMESHIFT_RECORDING, TIMESHIFT_PLAYING}) {
        const GraphStatus back = UnpackGraphStatus(PackGraphStatus({state, type, role}));
        EXPECT_EQ(back.state, state);
        EXPECT_EQ(back.type, type);
        EXPECT_EQ(back.role, role);
      }
}

}  // namespace
}  // namespace graph_test
