#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/core/Path.h"
#include "platform/media/ConsumerPacing.h"
#include "platform/media/Graph.h"
#include "platform/media/PsiParser.h"
#include "platform/media/SectionSource.h"
#include "platform/media/TsDemux.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/support/FileSectionGraph.h"

using namespace platform::media;
using namespace media_test;

namespace {

// Records the sections its callback receives.
struct Collector {
  std::mutex lock;
  std::vector<Bytes> sections;
  platform::Event arrived;
  std::atomic<bool> inCallback{false};
  std::function<void(const Bytes&)> also;

  static void OnSection(const uint8_t* s, uint32_t length, uintptr_t context) {
    auto* self = reinterpret_cast<Collector*>(context);
    self->inCallback = true;
    Bytes copy(s, s + length);
    if (self->also) self->also(copy);
    {
      std::lock_guard<std::mutex> guard(self->lock);
      self->sections.push_back(copy);
    }
    self->inCallback = false;
    self->arrived.Set();
  }
  // Up to 10 s.
  bool WaitFor(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (sections.size() >= count) return true;
      }
      arrived.Wait(50);
    }
    return false;
  }
  std::vector<Bytes> Got() {
    std::lock_guard<std::mutex> guard(lock);
    return sections;
  }
};

// The SI tables of a small multiplex, as a DVB receiver sees them.
struct DemoSet {
  Bytes pat = Pat(0x0401, {{0, 0x10}, {0x6D66, 0x64}, {0x6D67, 0x65}});
  Bytes pmt1 = Pmt(0x6D66, 0x100, {{0x02, 0x100}, {0x03, 0x101}, {0x06, 0x102}});
  Bytes pmt2 = Pmt(0x6D67, 0x1FFF, {{0x03, 0x201}});
  Bytes nit = TableSection(0x40, 0x0001, 1, 0, 0, {0xF0, 0x00, 0xF0, 0x00});
  Bytes sdt = TableSection(0x42, 0x0401, 2, 0, 0, {0x00, 0x01, 0xFF});
  Bytes eit = TableSection(0x4E, 0x6D66, 4, 0, 1, Bytes(300, 0x20));  // spans packets
  Bytes tdt = ShortSection(0x70, {0xE3, 0x5A, 0x12, 0x00, 0x00});
  Bytes tot = ShortSectionWithCrc(0x73, {0xE3, 0x5A, 0x12, 0x00, 0x00, 0xF0, 0x00});

  Bytes Stream() const {
    TsWriter ts;
    return Stream(ts);
  }
  // Into a writer whose continuity counters run on from earlier packets.
  Bytes Stream(TsWriter& ts) const {
    const size_t before = ts.Data().size();
    ts.Sections(0x00, {pat});
    ts.Sections(0x64, {pmt1});
    ts.Sections(0x65, {pmt2});
    ts.Sections(0x10, {nit});
    ts.Sections(0x11, {sdt});
    ts.Sections(0x12, {eit});
    ts.Sections(0x14, {tdt, tot}, true);
    return Bytes(ts.Data().begin() + std::ptrdiff_t(before), ts.Data().end());
  }
};

class SectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto demux = std::make_unique<TsDemux>();
    m_demux = demux.get();
    ASSERT_EQ(m_graph.Add(std::move(demux), ""), Result::Ok);
    ASSERT_EQ(m_demux->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &m_psi),
              Result::Ok);
    auto source = std::make_unique<SectionSource>();
    m_source = source.get();
    ASSERT_EQ(m_graph.Add(std::move(source), ""), Result::Ok);
    ASSERT_EQ(m_graph.Render(*m_psi), Result::Ok);
    (void)m_source->SetSectionCallback(&Collector::OnSection, reinterpret_cast<uintptr_t>(&m_got));
  }
  void TearDown() override { (void)m_graph.Stop(); }

  void Feed(const Bytes& data) {
    Sample s;
    s.data = data.data();
    s.size = data.size();
    m_demux->Input()->Receive(s);
  }
  std::set<uint16_t> Mapped() {
    std::set<uint16_t> pids;
    for (const PidMapping& m : m_psi->Query<IPidMap>()->EnumPidMap()) pids.insert(m.pid);
    return pids;
  }

  Graph m_graph;
  TsDemux* m_demux = nullptr;
  Pin* m_psi = nullptr;
  SectionSource* m_source = nullptr;
  Collector m_got;
};

}  // namespace

TEST_F(SectionFixture, EveryTableOfTheDemoSetArrivesThroughItsFilter) {
  DemoSet demo;
  EXPECT_EQ(m_source->AddFilter(0x00, 0x00, 0xFF), Result::Ok);
  EXPECT_EQ(m_source->AddFilter(0x10, 0x40, 0xFF), Result::Ok);
  EXPECT_EQ(m_source->AddFilter(0x11, 0x42, 0xFB), Result::Ok);  // SDT actual and other
  EXPECT_EQ(m_source->AddFilter(0x12, 0x40, 0xC0), Result::Ok);  // every EIT (0x4E..0x6F)
  EXPECT_EQ(m_source->AddFilter(0x14, 0x70, 0xFC), Result::Ok);  // TDT and TOT
  EXPECT_EQ(m_source->AddFilter(0x14, 0x70, 0xFC), Result::Ok);  // the same filter once
  uint32_t pmts[] = {0x64, 0x65};
  EXPECT_EQ(m_source->SetPmtPidList(pmts), Result::Ok);  // PMTs without a filter
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  Feed(demo.Stream());

  ASSERT_TRUE(m_got.WaitFor(8));
  std::vector<Bytes> expected = {demo.pat, demo.pmt1, demo.pmt2, demo.nit,
                                 demo.sdt, demo.eit,  demo.tdt,  demo.tot};
  EXPECT_EQ(m_got.Got(), expected);
  EXPECT_EQ(m_source->GetStatistics().delivered, 8u);
}

TEST_F(SectionFixture, SectionsFailingTheirCheckAreDroppedAndCounted) {
  ASSERT_EQ(m_source->AddFilter(0x12, 0x4E, 0xFF), Result::Ok);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  Bytes good = TableSection(0x4E, 1, 0, 0, 0, Bytes(40, 1));
  Bytes badCrc = good;
  badCrc[20] ^= 0x01;
  Bytes lying = good;
  lying[2] = static_cast<uint8_t>(lying[2] - 8);  // shorter than the data it came with
  for (const Bytes& s : {badCrc, lying, good}) {
    Sample sample;
    sample.data = s.data();
    sample.size = s.size();
    sample.pid = 0x12;
    m_source->Input()->Receive(sample);
  }
  ASSERT_TRUE(m_got.WaitFor(1));
  EXPECT_EQ(m_got.Got(), std::vector<Bytes>{good});
  SectionSourceStatistics s = m_source->GetStatistics();
  EXPECT_EQ(s.crcErrors, 1u);
  EXPECT_EQ(s.malformed, 1u);
}

// Every section that reaches the source is in one counter: delivered, dropped by a check,
// discarded by a stop, or unrequested (no filter of the callback asked for it, whether or not a
// stream took it). The demo set's PAT, SDT and EIT reach the source on its own PIDs; the NIT
// and TDT/TOT only where a filter maps their PIDs, the PMTs also while a filter asks for the
// PAT that names them.
TEST_F(SectionFixture, EverySectionReceivedIsInOneCounter) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint8_t>> filters;  // PID, table id (mask 0xFF)
    bool eitStream;
    bool corruptSdt;
    uint64_t received, delivered, crcErrors, unrequested;
  } cases[] = {
      {"no filter", {}, false, false, 3, 0, 0, 3},
      {"the PAT asked for", {{0x00, 0x00}}, false, false, 5, 1, 0, 4},
      {"the NIT's PID mapped, another table id asked for", {{0x10, 0x41}}, false, false, 4, 0, 0,
       4},
      {"the EIT in a stream only", {{0x00, 0x00}}, true, false, 5, 1, 0, 4},
      {"an SDT that fails its check", {{0x11, 0x42}}, false, true, 3, 0, 1, 2},
  };
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;  // the continuity counters run on from case to case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(m_source->ResetFilters(), Result::Ok);
    for (auto [pid, tableId] : c.filters)
      ASSERT_EQ(m_source->AddFilter(pid, tableId, 0xFF), Result::Ok);
    auto stream = c.eitStream ? m_source->OpenSectionStream(0x12, 0x4E, 0xFF) : nullptr;
    const SectionSourceStatistics before = m_source->GetStatistics();
    DemoSet demo;
    if (c.corruptSdt) demo.sdt[8] ^= 0x01;
    Feed(demo.Stream(ts));
    SectionSourceStatistics s;
    for (int i = 0; i < 2000; ++i) {
      s = m_source->GetStatistics();
      if (s.received - before.received >= c.received &&
          s.received == s.delivered + s.crcErrors + s.malformed + s.queueDrops + s.discarded +
                             s.unrequested)
        break;
      platform::Sleep(5);
    }
    EXPECT_EQ(s.received - before.received, c.received);
    EXPECT_EQ(s.delivered - before.delivered, c.delivered);
    EXPECT_EQ(s.crcErrors - before.crcErrors, c.crcErrors);
    EXPECT_EQ(s.unrequested - before.unrequested, c.unrequested);
    EXPECT_EQ(s.received,
              s.delivered + s.crcErrors + s.malformed + s.queueDrops + s.discarded + s.unrequested);
    if (stream) {
      Bytes got;
      EXPECT_TRUE(stream->Read(got));
      EXPECT_EQ(got, demo.eit);
      m_source->CloseSectionStream(stream);
    }
  }
}

// A live stream whose sections the delivery thread takes long after the demultiplexer has
// read them, as on a busy machine: the callback holds on to the first PAT until the whole
// stream has been pushed, then lists the PAT's PMT PIDs as the SI controller does. Every
// section sent is received and delivered, in order: also the PMTs behind a PAT whose PIDs
// the callback has yet to list, and those of the PMT PID that a later PAT version adds.
TEST_F(SectionFixture, ALiveStreamLosesNoPmtBehindAPatTheCallbackHasYetToTake) {
  using Programs = std::vector<std::pair<uint16_t, uint16_t>>;
  const Programs first = {{0, 0x10}, {1, 0x100}, {2, 0x101}};
  Programs second = first;
  second.push_back({3, 0x102});
  constexpr int kRounds = 30;
  TsWriter ts;
  std::vector<Bytes> sent;
  auto send = [&](uint16_t pid, const Bytes& section) {
    ts.Sections(pid, {section});
    sent.push_back(section);
  };
  for (int round = 0; round < kRounds; ++round) {
    const uint8_t version = round < kRounds / 2 ? 0 : 1;
    const Programs& programs = version == 0 ? first : second;
    send(0x00, Pat(0x0401, programs, version));
    for (auto [program, pid] : programs)
      if (program != 0)
        send(pid, Pmt(program, 0x1FFF, {{0x02, uint16_t(0x200 + program)}}, version));
    send(0x10, TableSection(0x40, 0x0001, version, 0, 0, {0xF0, 0x00, 0xF0, 0x00}));
    send(0x11, TableSection(0x42, 0x0401, version, 0, 0, {0x00, 0x01, 0xFF}));
    send(0x12, TableSection(0x4E, 1, uint8_t(round % 32), 0, 1, Bytes(300, 0x20)));
    send(0x14, ShortSection(0x70, {0xE3, 0x5A, 0x12, 0x00, uint8_t(round)}));
  }

  for (auto [pid, tableId] : std::vector<std::pair<uint16_t, uint8_t>>{
           {0x00, 0x00}, {0x10, 0x40}, {0x11, 0x42}, {0x12, 0x4E}, {0x14, 0x70}})
    ASSERT_EQ(m_source->AddFilter(pid, tableId, 0xFF), Result::Ok);
  platform::Event gate(true, false);
  bool held = false;
  m_got.also = [&](const Bytes& section) {
    if (section[0] != 0x00) return;
    if (!std::exchange(held, true)) gate.Wait(10000);
    std::vector<uint32_t> pids;
    for (size_t at = 8; at + 8 <= section.size(); at += 4)
      pids.push_back(uint32_t(section[at + 2] & 0x1F) << 8 | section[at + 3]);
    (void)m_source->SetPmtPidList(pids);
  };
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  // As a receiver pushes: chunks that cut packets and sections anywhere, never held.
  constexpr size_t kChunk = 1000;
  const Bytes& stream = ts.Data();
  for (size_t at = 0; at < stream.size(); at += kChunk)
    Feed(Bytes(stream.begin() + std::ptrdiff_t(at),
               stream.begin() + std::ptrdiff_t(std::min(stream.size(), at + kChunk))));
  gate.Set();

  const uint64_t received = m_source->GetStatistics().received;  // the input is done
  ASSERT_TRUE(m_got.WaitFor(received));
  const SectionSourceStatistics s = m_source->GetStatistics();
  EXPECT_EQ(s.received, sent.size());
  EXPECT_EQ(s.delivered, sent.size());
  EXPECT_EQ(s.unrequested + s.queueDrops + s.crcErrors + s.malformed + s.discarded, 0u);
  EXPECT_TRUE(m_got.Got() == sent) << "not the sections sent, in their order";
  const DemuxStatistics d = m_demux->GetStatistics();
  EXPECT_EQ(d.continuityErrors + d.sectionErrors + d.syncLosses + d.duplicates, 0u);
}

// The PMT PIDs a new PAT names are mapped as it passes the source, while a filter asks for the
// PAT; a later version maps its own.
TEST_F(SectionFixture, MapsThePmtPidsOfANewPatWhileThePatIsAskedFor) {
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  auto feedPat = [&](const Bytes& pat) {
    const size_t before = ts.Data().size();
    ts.Sections(0x00, {pat});
    Feed(Bytes(ts.Data().begin() + std::ptrdiff_t(before), ts.Data().end()));
  };
  const std::set<uint16_t> base = {0x00, 0x11, 0x12};
  feedPat(Pat(0x0401, {{0, 0x10}, {1, 0x100}, {2, 0x101}}));
  EXPECT_EQ(Mapped(), base) << "nothing asks for the PAT";
  ASSERT_EQ(m_source->AddFilter(0x00, 0x00, 0xFF), Result::Ok);
  EXPECT_EQ(Mapped(), (std::set<uint16_t>{0x00, 0x11, 0x12, 0x100, 0x101}))
      << "the network PID of program 0 is no PMT PID";
  feedPat(Pat(0x0401, {{2, 0x101}, {3, 0x102}}, 1));
  EXPECT_EQ(Mapped(), (std::set<uint16_t>{0x00, 0x11, 0x12, 0x101, 0x102}));
  ASSERT_EQ(m_source->RemoveFilter(0x00), Result::Ok);
  EXPECT_EQ(Mapped(), base);
}

TEST_F(SectionFixture, MapsThePidsItNeedsOnItsOwn) {
  EXPECT_EQ(Mapped(), (std::set<uint16_t>{0x00, 0x11, 0x12})) << "PAT, SDT and EIT at once";
  ASSERT_EQ(m_source->AddFilter(0x14, 0x70, 0xFF), Result::Ok);
  uint32_t pmts[] = {0x64, 0x2064};  // high bits beyond 13 are not part of the PID
  ASSERT_EQ(m_source->SetPmtPidList(pmts), Result::Ok);
  auto stream = m_source->OpenSectionStream(0x1234, 0x4E, 0xFF);
  EXPECT_EQ(Mapped(), (std::set<uint16_t>{0x00, 0x11, 0x12, 0x14, 0x64, 0x1234}));
  EXPECT_EQ(m_source->AddFilter(0x2000, 0x70, 0xFF), Result::InvalidArg);
  EXPECT_EQ(m_source->OpenSectionStream(0x2000, 0, 0), nullptr);
  ASSERT_EQ(m_source->RemoveFilter(0x14), Result::Ok);
  ASSERT_EQ(m_source->SetPmtPidList({}), Result::Ok);
  m_source->CloseSectionStream(stream);
  EXPECT_EQ(Mapped(), (std::set<uint16_t>{0x00, 0x11, 0x12}));
  ASSERT_EQ(m_graph.Disconnect(*m_psi), Result::Ok);
  EXPECT_TRUE(Mapped().empty()) << "a disconnected source takes its PIDs back";
}

TEST_F(SectionFixture, SectionStreamsQueueForAPollingReader) {
  auto stream = m_source->OpenSectionStream(0x12, 0x4E, 0xFE);  // 0x4E and 0x4F
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  Bytes a = TableSection(0x4E, 1, 0, 0, 0, Bytes(10, 1));
  Bytes b = TableSection(0x4F, 1, 0, 0, 0, Bytes(20, 2));
  Bytes other = TableSection(0x50, 1, 0, 0, 0, Bytes(5, 3));
  TsWriter ts;
  ts.Sections(0x12, {a, other, b});
  Feed(ts.Data());
  ASSERT_EQ(stream->DataReady().Wait(10000), platform::WaitResult::Signaled);
  uint8_t small[8];
  size_t length = 0;
  EXPECT_EQ(stream->Read(small, sizeof small, &length), Result::BufferTooSmall);
  EXPECT_EQ(length, a.size());
  Bytes got;
  ASSERT_TRUE(stream->Read(got));
  EXPECT_EQ(got, a);
  for (int i = 0; i < 200 && !stream->DataReady().IsSet(); ++i) platform::Sleep(10);
  ASSERT_TRUE(stream->Read(got));
  EXPECT_EQ(got, b);
  EXPECT_FALSE(stream->Read(got));
  EXPECT_EQ(stream->Read(small, sizeof small, &length), Result::NotFound);
  EXPECT_FALSE(stream->DataReady().IsSet());
  EXPECT_TRUE(m_got.Got().empty()) << "a stream is no filter for the callback";
}

TEST_F(SectionFixture, TheCallbackMayCallBackAndNoneRunsAfterANullCallbackOrStop) {
  // From inside the callback: add a filter (as a PAT handler adds its PMT filters).
  m_got.also = [&](const Bytes& s) {
    if (s[0] == 0x00) {
      EXPECT_EQ(m_source->AddFilter(0x64, 0x02, 0xFF), Result::Ok);
    }
  };
  ASSERT_EQ(m_source->AddFilter(0x00, 0x00, 0xFF), Result::Ok);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  DemoSet demo;
  TsWriter ts;  // one writer, so that the continuity counters run on between feeds
  auto feedNext = [&](uint16_t pid, const Bytes& section) {
    size_t before = ts.Data().size();
    ts.Sections(pid, {section});
    Feed(Bytes(ts.Data().begin() + static_cast<std::ptrdiff_t>(before), ts.Data().end()));
  };
  feedNext(0x00, demo.pat);
  ASSERT_TRUE(m_got.WaitFor(1));
  feedNext(0x64, demo.pmt1);
  ASSERT_TRUE(m_got.WaitFor(2));

  // A slow callback in progress: clearing the callback waits for it.
  std::atomic<bool> release{false};
  m_got.also = [&](const Bytes&) {
    for (int i = 0; i < 10000 && !release; ++i) platform::Sleep(1);
  };
  feedNext(0x00, Pat(0x0401, {{1, 0x64}}, 1));
  for (int i = 0; i < 10000 && !m_got.inCallback; ++i) platform::Sleep(1);
  ASSERT_TRUE(m_got.inCallback);
  std::thread releaser([&] {
    platform::Sleep(20);
    release = true;
  });
  EXPECT_EQ(m_source->SetSectionCallback(nullptr, 0), Result::Ok);
  EXPECT_FALSE(m_got.inCallback) << "SetSectionCallback(nullptr) returned during a callback";
  releaser.join();
  size_t count = m_got.Got().size();
  feedNext(0x00, Pat(0x0401, {{1, 0x64}}, 2));
  ASSERT_EQ(m_graph.Stop(), Result::Ok);
  EXPECT_EQ(m_got.Got().size(), count);
}

namespace {

// A section source with a small queue on its own, fed directly; its callback holds on to the
// first section until the test opens the gate, so the queue fills up behind it.
class FullQueueFixture : public ::testing::Test {
 protected:
  // The first section takes a 32-byte record, each other one 1008 bytes: eight of those fit.
  static constexpr size_t kQueueBytes = 8192;
  static constexpr size_t kFitting = 8;

  void SetUp() override {
    auto source = std::make_unique<SectionSource>(kQueueBytes);
    m_source = source.get();
    ASSERT_EQ(m_graph.Add(std::move(source), ""), Result::Ok);
    ASSERT_EQ(m_source->AddFilter(0x12, 0x4E, 0xFF), Result::Ok);
    ASSERT_EQ(m_source->SetSectionCallback(&OnSection, reinterpret_cast<uintptr_t>(this)),
              Result::Ok);
    ASSERT_EQ(m_graph.Run(), Result::Ok);
  }
  void TearDown() override {
    m_gate.Set();
    (void)m_graph.Stop();
  }

  static void OnSection(const uint8_t* s, uint32_t length, uintptr_t context) {
    auto* self = reinterpret_cast<FullQueueFixture*>(context);
    if (self->m_calls++ == 0) {
      self->m_holding.Set();
      // A deaf callback waits on the gate alone, not interrupted by a stop.
      if (self->m_deaf) {
        for (int i = 0; i < 2000 && !self->m_gate.IsSet(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else {
        self->m_gate.Wait(10000);
      }
    }
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_got.emplace_back(s, s + length);
  }

  // The i-th section of 1000 bytes (i = 0: the small first one).
  static Bytes Nth(int i) {
    return TableSection(0x4E, static_cast<uint16_t>(i), 0, 0, 0,
                        Bytes(i == 0 ? 8 : 988, static_cast<uint8_t>(i)));
  }
  void Push(int i) {
    Bytes s = Nth(i);
    Sample sample;
    sample.data = s.data();
    sample.size = s.size();
    sample.pid = 0x12;
    m_source->Input()->Receive(sample);
  }
  // The first section is in the callback, which waits for the gate.
  void HoldTheCallback() {
    Push(0);
    ASSERT_EQ(m_holding.Wait(10000), platform::WaitResult::Signaled);
  }
  bool WaitForReceived(uint64_t count) {
    for (int i = 0; i < 1000 && m_source->GetStatistics().received < count; ++i)
      platform::Sleep(5);
    return m_source->GetStatistics().received >= count;
  }
  bool WaitForCalls(size_t count) {
    for (int i = 0; i < 1000 && m_calls < count; ++i) platform::Sleep(5);
    return m_calls >= count;
  }
  std::vector<Bytes> Got() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_got;
  }

  Graph m_graph;
  SectionSource* m_source = nullptr;
  std::atomic<size_t> m_calls{0};
  std::atomic<bool> m_deaf{false};
  platform::Event m_holding{true, false};
  platform::Event m_gate{true, false};
  std::mutex m_lock;
  std::vector<Bytes> m_got;
};

}  // namespace

TEST_F(FullQueueFixture, ALiveSourceIsNeverHeldItsDropsAreCountedAndTracedOnceWithTheirNumber) {
  testing_support::TraceCapture trace;
  HoldTheCallback();
  for (int i = 1; i <= 12; ++i) Push(i);  // returns at once although the queue is full
  EXPECT_EQ(m_source->GetStatistics().queueDrops, 12 - kFitting);
  EXPECT_FALSE(trace.Contains("delivery queue full")) << "traced when the spell is over";

  m_gate.Set();
  ASSERT_TRUE(WaitForCalls(1 + kFitting));
  Push(13);  // room again: the spell of drops is traced now, with its number
  ASSERT_TRUE(WaitForCalls(2 + kFitting));
  std::vector<Bytes> expected;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) expected.push_back(Nth(i));
  EXPECT_EQ(Got(), expected);
  std::vector<std::string> lines;
  for (const std::string& line : trace.Lines())
    if (line.find("delivery queue full") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Zorb SI: delivery queue full, 4 sections dropped"), std::string::npos)
      << lines[0];
}

TEST_F(FullQueueFixture, AFileSourceWaitsForRoomAndLosesNothing) {
  HoldTheCallback();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    ConsumerPacedScope paced;
    for (int i = 1; i <= 12; ++i) Push(i);
    done = true;
  });
  // Eight fit, the ninth waits for room.
  ASSERT_TRUE(WaitForReceived(1 + kFitting + 1));
  platform::Sleep(20);
  EXPECT_FALSE(done) << "the reader went on past a full queue";
  m_gate.Set();
  reader.join();
  ASSERT_TRUE(WaitForCalls(13));
  std::vector<Bytes> expected;
  for (int i = 0; i <= 12; ++i) expected.push_back(Nth(i));
  EXPECT_EQ(Got(), expected);
  EXPECT_EQ(m_source->GetStatistics().queueDrops, 0u);
}

TEST_F(FullQueueFixture, AWaitingFileSourceLetsGoWhenItsThreadIsStopped) {
  HoldTheCallback();
  platform::Interrupt stop;
  std::thread reader([&] {
    platform::ScopedInterrupt interruptible(&stop);
    ConsumerPacedScope paced;
    for (int i = 1; i <= 12; ++i) Push(i);
  });
  ASSERT_TRUE(WaitForReceived(1 + kFitting + 1));
  stop.Request();  // as the graph stops the reader's streaming thread
  reader.join();   // the waiting push gave up; the rest were not held either
  m_gate.Set();
  ASSERT_TRUE(WaitForCalls(1 + kFitting));
  platform::Sleep(20);
  EXPECT_EQ(Got().size(), 1 + kFitting);
}

TEST_F(FullQueueFixture, StoppingTheGraphReleasesAWaitingFileSource) {
  HoldTheCallback();
  std::thread reader([&] {
    ConsumerPacedScope paced;
    for (int i = 1; i <= 12; ++i) Push(i);
  });
  ASSERT_TRUE(WaitForReceived(1 + kFitting + 1));
  std::thread opener([&] {
    platform::Sleep(50);
    m_gate.Set();  // the delivery thread must leave its callback for the stop to finish
  });
  ASSERT_EQ(m_graph.Stop(), Result::Ok);
  reader.join();
  opener.join();
  EXPECT_EQ(m_source->GetStatistics().queueDrops, 0u) << "a stop is no drop";
}

// What a stop leaves in the queue is discarded, not lost from the counts: every section
// received is delivered, dropped or discarded. The callback holds the first section until the
// stop interrupts it; a live input then fills the queue and drops the rest, a file input
// waits for room with its last section.
TEST_F(FullQueueFixture, SectionsQueuedAtAStopCountAsDiscarded) {
  struct Case {
    const char* name;
    bool paced;
    int pushed;  // after the held first one
    uint64_t dropped, discarded;
  } cases[] = {
      {"live", false, 12, 12 - kFitting, kFitting},
      {"file", true, kFitting + 1, 0, kFitting + 1},  // the last one waits for room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_calls = 0;
    m_holding.Reset();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_got.clear();
    }
    const SectionSourceStatistics before = m_source->GetStatistics();
    HoldTheCallback();
    std::thread input([&] {
      ConsumerPacedScope paced(c.paced);
      for (int i = 1; i <= c.pushed; ++i) Push(i);
    });
    ASSERT_TRUE(WaitForReceived(before.received + 1 + uint64_t(c.pushed)));
    if (!c.paced) input.join();
    ASSERT_EQ(m_graph.Stop(), Result::Ok);  // interrupts the held callback
    if (c.paced) input.join();              // the waiting push gave up
    const SectionSourceStatistics s = m_source->GetStatistics();
    EXPECT_EQ(s.received - before.received, 1 + uint64_t(c.pushed));
    EXPECT_EQ(s.delivered - before.delivered, 1u);
    EXPECT_EQ(s.queueDrops - before.queueDrops, c.dropped);
    EXPECT_EQ(s.discarded - before.discarded, c.discarded);
    EXPECT_EQ(s.received, s.delivered + s.queueDrops + s.crcErrors + s.malformed + s.discarded +
                              s.unrequested);
    EXPECT_EQ(Got(), std::vector<Bytes>{Nth(0)}) << "nothing delivered after the stop";
    ASSERT_EQ(m_graph.Run(), Result::Ok);
  }
}

// A callback that does not heed the stop: the stop gives up on it. Its section stays
// delivered, not discarded as well; the ones queued behind it are discarded.
TEST_F(FullQueueFixture, ASectionWhoseCallbackAStopGaveUpOnIsCountedOnce) {
  m_deaf = true;
  const SectionSourceStatistics before = m_source->GetStatistics();
  HoldTheCallback();
  for (int i = 1; i <= 3; ++i) Push(i);
  ASSERT_TRUE(WaitForReceived(before.received + 4));
  ASSERT_EQ(m_graph.Stop(), Result::Ok);  // gives up on the held callback
  const SectionSourceStatistics s = m_source->GetStatistics();
  m_gate.Set();
  EXPECT_EQ(s.received - before.received, 4u);
  EXPECT_EQ(s.delivered - before.delivered, 1u);
  EXPECT_EQ(s.discarded - before.discarded, 3u);
  EXPECT_EQ(s.received, s.delivered + s.queueDrops + s.crcErrors + s.malformed + s.discarded +
                            s.unrequested);
}

// A recording read by "Zorb TS Reader" goes as fast as its sections are taken: a slow
// callback and a queue of a few sections lose none of them.
TEST(SectionSourceOnAFile, AFileReadFasterThanItsSectionsAreTakenLosesNone) {
  constexpr int kSections = 400;
  std::vector<Bytes> sections;
  for (int i = 0; i < kSections; ++i)
    sections.push_back(TableSection(0x4E, static_cast<uint16_t>(i), 0, 0, 0,
                                    Bytes(900, static_cast<uint8_t>(i))));
  TsWriter ts;
  ts.Sections(0x12, sections);
  FileSectionGraph g;
  ASSERT_TRUE(g.Build(platform::JoinPath(TempDir(), "sections.ts"), ts.Data(), 8192));
  SectionSource* source = g.source;
  ASSERT_EQ(source->AddFilter(0x12, 0x4E, 0xFF), Result::Ok);
  Collector got;
  int calls = 0;
  got.also = [&](const Bytes&) {
    if (++calls % 10 == 0) platform::Sleep(1);  // slower than the file
  };
  ASSERT_EQ(source->SetSectionCallback(&Collector::OnSection, reinterpret_cast<uintptr_t>(&got)),
            Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  ASSERT_TRUE(got.WaitFor(kSections));
  EXPECT_EQ(got.Got(), sections);
  EXPECT_EQ(source->GetStatistics().queueDrops, 0u);
  ASSERT_EQ(g.graph.Stop(), Result::Ok);
}

// A recording whose PAT changes version every round, and at last names a new PMT PID whose
// PMT follows right behind it. The callback lists the PAT's PMT PIDs, as the SI controller
// does: read as fast as the sections are taken, the file loses no PAT and no PMT, also not
// the new PID's first one.
TEST(SectionSourceOnAFile, EveryPmtBehindAPatArrivesAlsoOfANewPid) {
  using Programs = std::vector<std::pair<uint16_t, uint16_t>>;
  const Programs two = {{1, 0x100}, {2, 0x101}};
  TsWriter ts;
  std::vector<Bytes> expected;
  for (uint8_t round = 0; round < 40; ++round) {
    const uint8_t version = round % 32;
    Bytes pat = Pat(0x0401, two, version);
    Bytes pmt1 = Pmt(1, 0x1FFF, {{0x02, 0x200}}, version);
    Bytes pmt2 = Pmt(2, 0x1FFF, {{0x03, 0x201}}, version);
    ts.Sections(0x00, {pat});
    ts.Sections(0x100, {pmt1});
    ts.Sections(0x101, {pmt2});
    expected.insert(expected.end(), {pat, pmt1, pmt2});
  }
  Bytes pat = Pat(0x0401, {{1, 0x100}, {2, 0x101}, {3, 0x102}}, 8);
  Bytes pmt3 = Pmt(3, 0x1FFF, {{0x02, 0x202}});
  ts.Sections(0x00, {pat});
  ts.Sections(0x102, {pmt3});
  expected.insert(expected.end(), {pat, pmt3});

  FileSectionGraph g;
  ASSERT_TRUE(g.Build(platform::JoinPath(TempDir(), "pats.ts"), ts.Data()));
  SectionSource* source = g.source;
  ASSERT_EQ(source->AddFilter(0x00, 0x00, 0xFF), Result::Ok);
  Collector got;
  got.also = [&](const Bytes& section) {
    if (section[0] != 0x00) return;
    std::vector<uint32_t> pids;
    for (size_t at = 8; at + 8 <= section.size(); at += 4)
      pids.push_back(uint32_t(section[at + 2] & 0x1F) << 8 | section[at + 3]);
    (void)source->SetPmtPidList(pids);
  };
  ASSERT_EQ(source->SetSectionCallback(&Collector::OnSection, reinterpret_cast<uintptr_t>(&got)),
            Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  ASSERT_TRUE(g.events.WaitFor(GraphEventCode::EndOfStream));
  EXPECT_TRUE(got.WaitFor(expected.size()));
  EXPECT_EQ(got.Got(), expected);
  ASSERT_EQ(g.graph.Stop(), Result::Ok);
  const SectionSourceStatistics stats = source->GetStatistics();
  EXPECT_EQ(stats.received, stats.delivered + stats.discarded);
  EXPECT_EQ(stats.discarded, 0u);
}

TEST(PsiParser, LearnsTheProgramListAndMapsThePmtPids) {
  Graph graph;
  auto demux = std::make_unique<TsDemux>();
  TsDemux* d = demux.get();
  ASSERT_EQ(graph.Add(std::move(demux), ""), Result::Ok);
  Pin* psi = nullptr;
  ASSERT_EQ(d->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &psi), Result::Ok);
  auto parser = std::make_unique<PsiParser>();
  PsiParser* p = parser.get();
  ASSERT_EQ(graph.Add(std::move(parser), ""), Result::Ok);
  ASSERT_EQ(graph.Render(*psi), Result::Ok);
  ASSERT_EQ(graph.Run(), Result::Ok);
  EXPECT_EQ(p->GetTransportStreamId(), -1);

  DemoSet demo;
  // The PMT PIDs are mapped when the PAT has been read: the PMTs come in a later sample.
  TsWriter pat, pmts;
  pat.Sections(0x00, {demo.pat});
  pmts.Sections(0x64, {demo.pmt1});
  pmts.Sections(0x65, {TableSection(0x02, 0x6D67, 0, 0, 0, Bytes(3, 0xE0))});
  for (TsWriter* ts : {&pat, &pmts}) {
    Sample s;
    s.data = ts->Data().data();
    s.size = ts->Data().size();
    d->Input()->Receive(s);
  }

  auto programs = p->GetPrograms();
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(p->GetTransportStreamId(), 0x0401);
  EXPECT_EQ(programs[0].programNumber, 0x6D66);
  EXPECT_TRUE(programs[0].hasPmt);
  EXPECT_EQ(programs[0].pcrPid, 0x100);
  ASSERT_EQ(programs[0].streams.size(), 3u);
  EXPECT_EQ(programs[0].streams[2].streamType, 0x06);
  EXPECT_EQ(programs[0].streams[2].pid, 0x102);
  EXPECT_FALSE(programs[1].hasPmt) << "a PMT too short for its header is ignored";
  std::set<uint16_t> mapped;
  for (const PidMapping& m : psi->Query<IPidMap>()->EnumPidMap()) mapped.insert(m.pid);
  EXPECT_EQ(mapped, (std::set<uint16_t>{0x00, 0x64, 0x65}));

  p->ResetPrograms();
  EXPECT_TRUE(p->GetPrograms().empty());
  EXPECT_EQ(p->GetTransportStreamId(), -1);
}
