// The dynamic PID monitor: its state loop driven step by step with an injected clock, the
// changes it reports, its rescans, its standing aside for a channel scan, and its thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/threads/Priority.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "si/DynamicPIDsApp.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramListApp.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;
using Filter = FakeSectionFilter::Filter;

constexpr WORD kService = 0x10;
constexpr WORD kPmtPid = 0x500;

// Only ever moved forward, and not reset between tests, so tests work with differences, not
// absolute values. Atomic because the monitor's own thread reads it in the threaded tests while
// the test thread owns the changes.
std::atomic<uint32_t> g_tick{1000};
uint32_t FakeTick() { return g_tick; }

// What the callback was given, copied as the contract asks.
struct Reported {
  CPIDData m_Set;
  void* m_pContext = nullptr;
  uint32_t m_ThreadId = 0;
};
// Guards g_reports, which the monitor's thread may append to while a test reads it.
std::mutex g_reportLock;
std::vector<Reported> g_reports;
platform::Event g_reported(true);
CDynamicPIDsApp* g_reenter = nullptr;  // a monitor the callback tries to start and stop

// Runs on whichever thread drives the loop: the test's own when it calls Step, the monitor's after
// Start. The event is set only after the report is stored, so a test that wakes from g_reported
// finds it in the list.
void OnChange(const DynPIDParam* param) {
  Reported r;
  r.m_Set.Assign(*param);
  r.m_pContext = param->pContext;
  r.m_ThreadId = platform::CurrentThreadId();
  // The calls back into the monitor come before the report is stored, so once g_reported is set
  // their trace lines are already there to be checked.
  if (g_reenter) {
    g_reenter->Stop();
    g_reenter->Start(&OnChange, param);
  }
  std::lock_guard<std::mutex> guard(g_reportLock);
  g_reports.push_back(std::move(r));
  g_reported.Set();
}

// Puts the video first, then the audio tracks in the order given, which the position tests depend
// on. The AC-3 track is private data (0x06) and recognisable only by its 0x6A descriptor; an ac3
// of 0 leaves the stream out.
Bytes ServicePmt(BYTE version, WORD video, std::vector<WORD> audio, WORD ac3,
                 BYTE videoType = 0x02) {
  std::vector<PmtStream> streams = {{videoType, video, {}}};
  for (WORD a : audio) streams.push_back({0x03, a, {}});
  if (ac3) streams.push_back({0x06, ac3, Descriptor(0x6A, {0x00})});
  return Pmt(kService, version, streams);
}

// Drives a monitor by hand: Prepare sets it up, StepTo and FirstCheck move its loop, m_Filter
// feeds it sections and g_tick supplies the time. The threaded tests call Start instead and only
// watch the state.
class DynamicPIDsTest : public SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    platform::SetTickSource(&FakeTick);
    glbSectionCollector.SetSectionFilter(&m_Filter);
    std::lock_guard<std::mutex> guard(g_reportLock);
    g_reports.clear();
    g_reported.Reset();
    g_reenter = nullptr;
  }
  void TearDown() override {
    // The monitor goes first, while the fake clock and the filter it works with are still in
    // place.
    m_Monitor.reset();
    platform::SetTickSource(nullptr);
    SiFixture::TearDown();
  }

  // The PID set in use when the monitor starts: video 0x100, audio 0x101 and 0x102, AC-3 0x103.
  DynPIDParam StartSet(LONG audio = 0x101) {
    // The record points into the fixture's own arrays, so it is good only as long as the fixture
    // lives. The audio argument chooses the track in use: 0x101 is the first position, 0x102 the
    // second.
    DynPIDParam p;
    p.pContext = &m_Context;
    p.lServiceID = kService;
    p.lVideoPID = 0x100;
    p.lAudioPID = audio;
    p.lAC3PID = 0x103;
    p.pAudioPIDs = m_Audio;
    p.nAudioPIDs = 2;
    p.pAC3PIDs = m_AC3;
    p.nAC3PIDs = 1;
    return p;
  }
  // The record is a local and gone on return; only the arrays and the context it points to live
  // on. No thread is involved, the test itself calls Step afterwards.
  void Prepare(LONG audio = 0x101) {
    DynPIDParam p = StartSet(audio);
    ASSERT_TRUE(m_Monitor->Prepare(&OnChange, &p));
  }
  // Steps until the monitor is in `state`; fails after a bounded number of steps.
  void StepTo(int state) {
    // Takes no step if the state is already reached. The bound is needed because a waiting state
    // does not end by itself while the fake clock stands still. A failed ASSERT here leaves only
    // this helper, so the calling test runs on.
    for (int i = 0; i < 20 && m_Monitor->GetMonitorState() != state; ++i) m_Monitor->Step();
    ASSERT_EQ(m_Monitor->GetMonitorState(), state);
  }
  // From the start to the first comparison's result with the given PMT.
  void FirstCheck(const Bytes& pmt) {
    // Also works from a later round: it steps out of a wait whose time has passed, or begins at
    // once if the monitor already waits for the PAT. Program 0 in the PAT names the network PID
    // and is no service.
    StepTo(CDynamicPIDsApp::stateWaitForPAT);
    ASSERT_TRUE(m_Filter.Deliver(0x00, Pat(1, 0, {{0, 0x10}, {kService, kPmtPid}})));
    StepTo(CDynamicPIDsApp::stateWaitForPMT);
    ASSERT_TRUE(m_Filter.Deliver(kPmtPid, pmt));
    StepTo(CDynamicPIDsApp::stateComparePIDs);
    // This step makes the comparison itself; the state it leaves behind shows the outcome,
    // stateWaitBeforeCheck for no difference and stateScanPMT for a first one.
    m_Monitor->Step();
  }
  std::vector<Reported> Reports() {
    std::lock_guard<std::mutex> guard(g_reportLock);
    return g_reports;
  }

  DWORD m_Audio[2] = {0x101, 0x102};
  DWORD m_AC3[1] = {0x103};
  int m_Context = 0;
  // Declared before the monitor and therefore destroyed after it.
  FakeSectionFilter m_Filter;
  std::unique_ptr<CDynamicPIDsApp> m_Monitor = std::make_unique<CDynamicPIDsApp>();
};

TEST_F(DynamicPIDsTest, UnchangedPIDsAreCheckedAgainEveryThreeSeconds) {
  Prepare();
  FirstCheck(ServicePmt(0, 0x100, {0x101, 0x102}, 0x103));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitBeforeCheck);
  // The clock has not moved, so another step must change nothing.
  m_Monitor->Step();
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitBeforeCheck);
  g_tick += CDynamicPIDsApp::kCheckIntervalMs;
  m_Monitor->Step();
  // PAT and PMT are fetched anew: the PAT filter is set again, the PMT's is gone.
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitForPAT);
  EXPECT_EQ(m_Filter.Filters(), (std::vector<Filter>{{0x00, 0x00, 0xFF}}));
  // The tables of the last round are gone too, so the next comparison can only use sections
  // delivered from here on.
  EXPECT_EQ(glbSILibController.GetPAT(), nullptr);
  EXPECT_EQ(glbSILibController.GetTableList(SI_PMT), nullptr);
  FirstCheck(ServicePmt(0, 0x100, {0x101, 0x102}, 0x103));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitBeforeCheck);
  EXPECT_TRUE(Reports().empty());
  // The same PAT version again does not pile up in the PAT list.
  ASSERT_NE(glbSILibController.GetPAT(), nullptr);
  EXPECT_EQ(glbSILibController.GetPAT()->m_pNextTable, nullptr);
}

TEST_F(DynamicPIDsTest, AChangeIsReportedOnTheSecondComparisonThatSeesIt) {
  Prepare();
  // 0x101 was in use at the first position, where the new PMT has 0x104; the second track, video
  // and AC-3 are unchanged.
  FirstCheck(ServicePmt(1, 0x100, {0x104, 0x102}, 0x103));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateScanPMT);  // counted only
  EXPECT_TRUE(Reports().empty());
  // Capturing starts after the first comparison, so the messages checked below cannot come from
  // it.
  TraceCapture trace;
  // No new section is delivered: the loop gets to its second comparison with the PMT it was
  // already given.
  StepTo(CDynamicPIDsApp::stateComparePIDs);
  m_Monitor->Step();
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const CPIDData& set = reports[0].m_Set;
  EXPECT_EQ(reports[0].m_pContext, &m_Context);
  EXPECT_EQ(set.m_iServiceID, kService);
  EXPECT_EQ(set.m_iVideoPID, 0x100);
  EXPECT_EQ(set.m_iAudioPID, 0x104);
  EXPECT_EQ(set.m_AudioPIDs, (std::vector<DWORD>{0x104, 0x102}));
  EXPECT_EQ(set.m_iAC3PID, 0x103);
  // The trace prints PIDs in decimal: 257 is 0x101 and 260 is 0x104.
  EXPECT_TRUE(trace.Contains(
      "CDynamicPIDsApp::stateComparePIDs: 1. Audio-PID from 257 to 260 was changed."));
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::stateComparePIDs() change PID's"));
  // The new set is the one in use now: the next comparison sees no difference.
  StepTo(CDynamicPIDsApp::stateComparePIDs);
  m_Monitor->Step();
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitBeforeCheck);
  EXPECT_EQ(Reports().size(), 1u);
}

// The audio track is followed by its index in the PMT, not by its PID. With 0x102 in use, index 1,
// the list 0x201, 0x202 gives 0x202; the list with 0x201 alone has no index 1 and falls back to
// index 0. AC-3 moves to 0x203 in every row.
TEST_F(DynamicPIDsTest, TheTrackInUseKeepsItsPosition) {
  struct Case {
    LONG audioInUse;
    std::vector<WORD> newAudio;
    LONG reported;
  } cases[] = {
      {0x101, {0x201, 0x202}, 0x201},  // first track stays first
      {0x102, {0x201, 0x202}, 0x202},  // second track stays second
      {0x102, {0x201}, 0x201},         // its position is gone: the first track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audioInUse);
    m_Monitor.reset();  // its stop deletes every table and trees: the next case starts afresh
    m_Monitor = std::make_unique<CDynamicPIDsApp>();
    {
      // Reports of the previous row would otherwise break the count of one below.
      std::lock_guard<std::mutex> guard(g_reportLock);
      g_reports.clear();
    }
    Prepare(c.audioInUse);
    FirstCheck(ServicePmt(1, 0x100, c.newAudio, 0x203));
    StepTo(CDynamicPIDsApp::stateComparePIDs);
    m_Monitor->Step();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].m_Set.m_iAudioPID, c.reported);
    EXPECT_EQ(reports[0].m_Set.m_iAC3PID, 0x203);
  }
}

TEST_F(DynamicPIDsTest, VideoOfStreamTypes1And2CountsButNotH264) {
  Prepare();
  // Stream type 0x1B is H.264. Its PID 0x180 differs from the 0x100 in use, yet the comparison
  // ends as unchanged.
  FirstCheck(ServicePmt(0, 0x180, {0x101, 0x102}, 0x103, 0x1B));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitBeforeCheck);
  g_tick += CDynamicPIDsApp::kCheckIntervalMs;
  // The same PID with type 0x01 is a difference, and is reported after the second comparison.
  FirstCheck(ServicePmt(1, 0x180, {0x101, 0x102}, 0x103, 0x01));
  StepTo(CDynamicPIDsApp::stateComparePIDs);
  m_Monitor->Step();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].m_Set.m_iVideoPID, 0x180);
}

TEST_F(DynamicPIDsTest, TimeOutsAndErrorsRescanFromThePAT) {
  TraceCapture trace;
  Prepare();
  StepTo(CDynamicPIDsApp::stateWaitForPAT);
  // One millisecond short of the limit the monitor still waits; the next tick reaches the limit
  // exactly and that is enough for the timeout.
  g_tick += CDynamicPIDsApp::kTableTimeoutMs - 1;
  m_Monitor->Step();
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitForPAT);
  g_tick += 1;
  m_Monitor->Step();
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::Run() Timeout stateWaitForPAT"));
  StepTo(CDynamicPIDsApp::stateWaitBeforeRescan);
  // By the time it waits for the rescan, the monitor has taken its filters down.
  EXPECT_TRUE(m_Filter.Filters().empty());
  g_tick += CDynamicPIDsApp::kRescanDelayMs;
  m_Monitor->Step();
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::Run() Rescan All"));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateScanPAT);

  // A PMT that never arrives.
  StepTo(CDynamicPIDsApp::stateWaitForPAT);
  m_Filter.Deliver(0x00, Pat(1, 0, {{kService, kPmtPid}}));
  StepTo(CDynamicPIDsApp::stateWaitForPMT);
  // The PAT was accepted, so this timeout counts from the wait for the PMT and ends in
  // stateStopAll as well.
  g_tick += CDynamicPIDsApp::kTableTimeoutMs;
  m_Monitor->Step();
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::Run() Timeout stateWaitForPMT"));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateStopAll);

  // A PAT without the service.
  StepTo(CDynamicPIDsApp::stateWaitBeforeRescan);
  g_tick += CDynamicPIDsApp::kRescanDelayMs;
  StepTo(CDynamicPIDsApp::stateWaitForPAT);
  // Only service 0x77 is listed. The first step below takes the PAT and leaves the wait, the
  // second searches it for service 0x10, which the trace prints as 16.
  m_Filter.Deliver(0x00, Pat(1, 1, {{0x77, kPmtPid}}));
  m_Monitor->Step();
  m_Monitor->Step();
  EXPECT_TRUE(
      trace.Contains("CDynamicPIDsApp::stateAnalysePAT() PMT-PID for ServiceID: 16 not found!"));
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateStopAll);
}

TEST_F(DynamicPIDsTest, OtherServicesPMTsDoNotCountAsTheServicesOwn) {
  Prepare();
  StepTo(CDynamicPIDsApp::stateWaitForPAT);
  m_Filter.Deliver(0x00, Pat(1, 0, {{kService, kPmtPid}, {0x20, 0x600}}));
  StepTo(CDynamicPIDsApp::stateWaitForPMT);
  // This PMT arrives on a PID the PAT lists, but for service 0x20, so the wait must go on until
  // the one on 0x500 has come.
  m_Filter.Deliver(0x600, Pmt(0x20, 0, {{0x02, 0x601, {}}}));  // one PMT of two services
  m_Monitor->Step();
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitForPMT);
  m_Filter.Deliver(kPmtPid, ServicePmt(0, 0x100, {0x101, 0x102}, 0x103));
  m_Monitor->Step();
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateAnalysePMT);
}

TEST_F(DynamicPIDsTest, AServiceMovedToAnotherPMTPIDIsFollowed) {
  Prepare();
  FirstCheck(ServicePmt(0, 0x100, {0x101, 0x102}, 0x103));
  g_tick += CDynamicPIDsApp::kCheckIntervalMs;
  m_Monitor->Step();
  ASSERT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitForPAT);
  // A new PAT version moves the service from PID 0x500 to 0x700, while the PMT delivered below has
  // the same content as before. Only the PID has changed.
  ASSERT_TRUE(m_Filter.Deliver(0x00, Pat(1, 1, {{kService, 0x700}})));
  StepTo(CDynamicPIDsApp::stateWaitForPMT);
  const auto filters = m_Filter.Filters();
  // 0x02 is the table id of a PMT, and the mask 0xFF compares all of its bits.
  EXPECT_NE(std::find(filters.begin(), filters.end(), Filter{0x700, 0x02, 0xFF}), filters.end());
  ASSERT_TRUE(m_Filter.Deliver(0x700, ServicePmt(0, 0x100, {0x101, 0x102}, 0x103)));
  m_Monitor->Step();
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateAnalysePMT);
}

TEST_F(DynamicPIDsTest, AChannelScanKeepsItsTablesWhileTheMonitorWaits) {
  Prepare();
  StepTo(CDynamicPIDsApp::stateWaitForPAT);
  auto scan = std::make_unique<CProgramListApp>();
  scan->restartScan();
  m_Filter.Deliver(0x00, Pat(1, 0, {{kService, kPmtPid}}));
  m_Filter.Deliver(0x11, LongSection(0x42, 1, 0, 0, 0, {0x00, 0x01, 0xFF}));
  for (int i = 0; i < 5; ++i) {
    // Each round passes a whole table timeout. A monitor that did not stand aside would give up
    // its wait here and clear the tables the scan has collected.
    g_tick += CDynamicPIDsApp::kTableTimeoutMs;
    m_Monitor->Step();
  }
  EXPECT_NE(glbSILibController.GetPAT(), nullptr);
  EXPECT_NE(glbSILibController.GetTableList(SI_SDT), nullptr);
  EXPECT_FALSE(m_Monitor->m_bScan[SI_PAT]);
  EXPECT_FALSE(m_Monitor->m_bScan[SI_PMT]);
  // The scan's own rounds run as without the monitor.
  scan->stopScan();
  scan->restartScan();
  // The scan's own reference is the only one: the monitor holds none while it stands aside.
  EXPECT_EQ(glbSILibController.GetRefCount(SI_PAT), 1);
  m_Monitor->Stop();  // leaves the scan's tables and collection alone
  EXPECT_TRUE(glbSILibController.LoopThrough);
  // The scan still collects after the monitor's stop, so this PAT must reach the table list.
  m_Filter.Deliver(0x00, Pat(1, 0, {{kService, kPmtPid}}));
  EXPECT_NE(glbSILibController.GetPAT(), nullptr);

  Prepare();
  // The scan ends between the monitor's Prepare and its first step, and that single step must
  // already bring it to the wait for the PAT.
  scan.reset();
  m_Monitor->Step();  // the scan is over: a full rescan from the PAT
  EXPECT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitForPAT);
  EXPECT_TRUE(m_Monitor->m_bScan[SI_PAT]);
}

TEST_F(DynamicPIDsTest, StopSwitchesTheMonitorsScansOffForGood) {
  Prepare();
  FirstCheck(ServicePmt(0, 0x100, {0x101, 0x102}, 0x103));
  m_Monitor->Stop();
  EXPECT_FALSE(m_Monitor->m_bScan[SI_PAT]);
  EXPECT_FALSE(m_Monitor->m_bScan[SI_PMT]);
  EXPECT_FALSE(glbSILibController.LoopThrough);
  RecordingClient other;
  // Another client asks for the SDT alone. If the monitor's requests had outlived its stop, PAT or
  // PMT filters would show up beside the one expected. The mask 0xFB ignores bit 2, so 0x42 and
  // 0x46 both pass: 0x46 & 0xFB is 0x42.
  other.m_bScan[SI_SDT] = TRUE;
  other.startScan();
  EXPECT_EQ(m_Filter.Filters(), (std::vector<Filter>{{0x11, 0x42, 0xFB}}));
}

TEST_F(DynamicPIDsTest, StartNeedsARecord) {
  TraceCapture trace;
  // Without a record Start returns false and the worker stays stopped.
  EXPECT_FALSE(m_Monitor->Start(&OnChange, nullptr));
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::Start: Invalid Pointer!"));
  EXPECT_EQ(m_Monitor->GetState(), CWorkerThread::STATE_STOPPED);
}

TEST_F(DynamicPIDsTest, ThreadCallsBackOnItsOwnThreadAndRefusesStartAndStopThere) {
  TraceCapture trace;
  m_Monitor->SetCyclePause(1);
  // Set before Start, since the callback reads it on the monitor's thread without a lock.
  g_reenter = m_Monitor.get();
  DynPIDParam p = StartSet();
  ASSERT_TRUE(m_Monitor->Start(&OnChange, &p));
  // Polls against the real clock, as g_tick stands still here. That makes it fit only for states
  // that hold until a section arrives: the two waits used below cannot time out, while a state
  // passed through in one step could be missed between two polls.
  auto waitFor = [this](int state) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_Monitor->GetMonitorState() != state && std::chrono::steady_clock::now() < limit)
      platform::Sleep(1);
    return m_Monitor->GetMonitorState() == state;
  };
  ASSERT_TRUE(waitFor(CDynamicPIDsApp::stateWaitForPAT));
  m_Filter.Deliver(0x00, Pat(1, 0, {{kService, kPmtPid}}));
  ASSERT_TRUE(waitFor(CDynamicPIDsApp::stateWaitForPMT));
  // One delivery is enough for both comparisons, the first that counts the change and the second
  // that reports it.
  m_Filter.Deliver(kPmtPid, ServicePmt(0, 0x100, {0x104, 0x102}, 0x103));
  ASSERT_EQ(g_reported.Wait(20000), platform::WaitResult::Signaled);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  // Compared while the monitor still runs, before Stop ends its thread.
  EXPECT_EQ(reports[0].m_ThreadId, m_Monitor->GetThreadID());
  EXPECT_NE(reports[0].m_ThreadId, platform::CurrentThreadId());
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::Stop: refused on the monitor's own thread!"));
  EXPECT_TRUE(trace.Contains("CDynamicPIDsApp::Start: refused on the monitor's own thread!"));
  EXPECT_TRUE(m_Monitor->IsRunning());  // neither call touched the running monitor
  // The same call that was refused inside the callback is accepted from the test's thread.
  m_Monitor->Stop();
  EXPECT_EQ(m_Monitor->GetState(), CWorkerThread::STATE_STOPPED);
  EXPECT_TRUE(trace.Contains("xxxx: CleanUp DynamicPIDs"));
  EXPECT_TRUE(m_Filter.Filters().empty());
}

TEST_F(DynamicPIDsTest, StopRunReturnsOnceTheLoopHasEndedEvenInTheMiddleOfItsPause) {
  TraceCapture trace;
  m_Monitor->SetCyclePause(600000);  // the loop would sleep ten minutes after its first step
  DynPIDParam p = StartSet();
  ASSERT_TRUE(m_Monitor->Start(&OnChange, &p));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Once this state is seen the loop has done its first step and has the long pause ahead of it,
  // or is already in it.
  while (m_Monitor->GetMonitorState() != CDynamicPIDsApp::stateWaitForPAT &&
         std::chrono::steady_clock::now() < limit)
    platform::Sleep(1);
  ASSERT_EQ(m_Monitor->GetMonitorState(), CDynamicPIDsApp::stateWaitForPAT);
  // Shows that the clean-up line found after StopRun was written because of that call.
  EXPECT_FALSE(trace.Contains("xxxx: CleanUp DynamicPIDs"));
  m_Monitor->StopRun();
  // The loop has left its pause and released its scans before StopRun returned.
  EXPECT_TRUE(trace.Contains("xxxx: CleanUp DynamicPIDs"));
  EXPECT_FALSE(m_Monitor->m_bScan[SI_PAT]);
  // StopRun ends the loop; Stop is still called after it and leaves the worker in STATE_STOPPED.
  m_Monitor->Stop();
  EXPECT_EQ(m_Monitor->GetState(), CWorkerThread::STATE_STOPPED);
  // A monitor started again runs its loop again, and is stopped the same way.
  ASSERT_TRUE(m_Monitor->Start(&OnChange, &p));
  // The pause of ten minutes still applies, so Stop alone must also be able to end the loop early.
  m_Monitor->Stop();
  EXPECT_EQ(m_Monitor->GetState(), CWorkerThread::STATE_STOPPED);
}

}  // namespace
}  // namespace si_test
