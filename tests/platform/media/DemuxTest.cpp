#include <gtest/gtest.h>

#include <random>

#include "platform/core/Path.h"
#include "platform/media/DemuxOutputPin.h"
#include "platform/media/FileWriter.h"
#include "platform/media/Graph.h"
#include "platform/media/TsDemux.h"
#include "platform/ts/Packet.h"
#include "tests/platform/media/TestSink.h"

using namespace platform::media;
using namespace media_test;

namespace {

// A running graph with a demultiplexer and one test sink per output pin.
class DemuxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto demux = std::make_unique<TsDemux>();
    m_demux = demux.get();
    ASSERT_EQ(m_graph.Add(std::move(demux), ""), Result::Ok);
  }

  // Creates an output pin with a sink and maps the PIDs on it.
  TestSink* Output(const std::string& name, MediaKind kind, std::vector<uint32_t> pids,
                   PidMappingType type) {
    Pin* pin = nullptr;
    EXPECT_EQ(m_demux->CreateOutputPin(name, MediaType::Of(kind), &pin), Result::Ok);
    auto sink = std::make_unique<TestSink>();
    TestSink* raw = sink.get();
    EXPECT_EQ(m_graph.Add(std::move(sink), name + " sink"), Result::Ok);
    EXPECT_EQ(m_graph.ConnectDirect(*pin, *raw->Input()), Result::Ok);
    EXPECT_EQ(pin->Query<IPidMap>()->MapPids(pids, type), Result::Ok);
    return raw;
  }

  void Feed(const Bytes& data) {
    Sample s;
    s.data = data.data();
    s.size = data.size();
    m_demux->Input()->Receive(s);
  }
  void FeedInChunks(const Bytes& data, unsigned seed) {
    std::mt19937 random(seed);
    for (size_t off = 0; off < data.size();) {
      size_t n = std::min<size_t>(1 + random() % 400, data.size() - off);
      Feed(Bytes(data.begin() + off, data.begin() + off + n));
      off += n;
    }
  }

  Graph m_graph;
  TsDemux* m_demux = nullptr;
};

Bytes Payload(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

}  // namespace

TEST_F(DemuxFixture, ReassemblesPesAcrossPacketsWithTimestampsWhateverTheChunking) {
  TestSink* video = Output("Video", MediaKind::Mpeg2Video, {0x100},
                           PidMappingType::ElementaryStream);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  Bytes first = Payload(1000, 1), second = Payload(30, 2), third = Payload(400, 3);
  ts.PesPacket(0x100, Pes(0xE0, first, 0x1FFFFFFFFLL, 0x123456789LL), 27000000);
  ts.PesPacket(0x100, Pes(0xE0, second, 9000, -1, false));  // unbounded: ends at the next start
  ts.Raw(0x200, true, Payload(184, 9));                    // another PID in between
  ts.PesPacket(0x100, Pes(0xE0, third, -1));
  ts.PesPacket(0x100, Pes(0xE0, {1}, -1));  // only to end the third (bounded, complete anyway)
  FeedInChunks(ts.Data(), 7);

  auto got = video->Samples();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].data, first);
  EXPECT_EQ(got[0].pts, 0x1FFFFFFFFLL);
  EXPECT_EQ(got[0].dts, 0x123456789LL);
  EXPECT_EQ(got[1].data, second);
  EXPECT_EQ(got[1].pts, 9000);
  EXPECT_EQ(got[1].dts, kNoTime);
  EXPECT_EQ(got[2].data, third);
  EXPECT_EQ(got[2].pts, kNoTime);
  for (const Received& r : got) {
    EXPECT_EQ(r.pid, 0x100);
    EXPECT_FALSE(r.discontinuity);
  }
}

TEST_F(DemuxFixture, ElementaryStreamCarriesTheProgramClockOfItsPid) {
  TestSink* video = Output("Video", MediaKind::Mpeg2Video, {0x100},
                           PidMappingType::ElementaryStream);
  TestSink* audio = Output("Audio", MediaKind::MpegAudio, {0x101},
                           PidMappingType::ElementaryStream);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  ts.PesPacket(0x100, Pes(0xE0, Payload(400, 1), 90000), 27'000'000);  // PCR base 90 000
  ts.PesPacket(0x101, Pes(0xC0, Payload(100, 2), 99000));
  ts.PesPacket(0x100, Pes(0xE0, Payload(300, 3), 93600));             // no PCR of its own
  ts.PesPacket(0x100, Pes(0xE0, Payload(300, 4), 97200), 27'000'000 + 300 * 7200);
  ts.PesPacket(0x100, Pes(0xE0, {1}, -1));
  FeedInChunks(ts.Data(), 3);

  auto pictures = video->Samples();
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[0].clock, 90000);
  EXPECT_EQ(pictures[1].clock, kNoTime);  // a clock is handed on once, with fresh data only
  EXPECT_EQ(pictures[2].clock, 97200);
  auto sound = audio->Samples();
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].clock, kNoTime);  // the clock travels on the video's PID
}

// A stream held back on its way is timed by when it came: each elementary-stream sample with a
// clock says when the packet of that clock came, and a packet batch when its first packet came.
TEST_F(DemuxFixture, TheClockAndThePacketsKeepTheMomentTheyCame) {
  TestSink* video = Output("Video", MediaKind::Mpeg2Video, {0x100},
                           PidMappingType::ElementaryStream);
  TestSink* dump = Output("TS complete", MediaKind::TransportPackets, {0x100},
                          PidMappingType::TransportPacket);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter first, second;
  first.PesPacket(0x100, Pes(0xE0, Payload(400, 1), 90000), 27'000'000);
  second.PesPacket(0x100, Pes(0xE0, Payload(300, 2), 93600));  // no clock of its own
  second.PesPacket(0x100, Pes(0xE0, Payload(300, 3), 97200), 27'000'000 + 300 * 7200);
  second.PesPacket(0x100, Pes(0xE0, {1}, -1));
  const int64_t arrivals[] = {5'000'000'000, 5'040'000'000};
  for (int i = 0; i < 2; ++i) {
    const Bytes& data = (i == 0 ? first : second).Data();
    Sample s;
    s.data = data.data();
    s.size = data.size();
    s.arrival = arrivals[i];
    m_demux->Input()->Receive(s);
  }
  auto pictures = video->Samples();
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[0].clock, 90000);
  EXPECT_EQ(pictures[0].arrival, arrivals[0]);
  EXPECT_EQ(pictures[1].clock, kNoTime);
  EXPECT_EQ(pictures[1].arrival, kNoTime);
  EXPECT_EQ(pictures[2].clock, 97200);
  EXPECT_EQ(pictures[2].arrival, arrivals[1]);
  EXPECT_EQ(pictures[3].arrival, kNoTime);
  auto batches = dump->Samples();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].arrival, arrivals[0]);
  EXPECT_EQ(batches[1].arrival, arrivals[1]);
}

TEST_F(DemuxFixture, DeliversWholeSectionsSpanningAndSharingPackets) {
  TestSink* psi = Output("PSI", MediaKind::PsiSections, {0x00, 0x12}, PidMappingType::Psi);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  Bytes big = TableSection(0x4E, 0x6D66, 3, 0, 0, Payload(900, 4));  // spans 5 packets
  Bytes pat = Pat(0x0401, {{0x6D66, 0x64}});
  Bytes small1 = TableSection(0x4F, 1, 0, 0, 0, Payload(20, 5));
  Bytes small2 = TableSection(0x4F, 2, 0, 0, 0, Payload(30, 6));
  TsWriter ts;
  ts.Sections(0x12, {big});
  ts.Sections(0x00, {pat});
  ts.Sections(0x12, {small1, small2}, true);  // two sections in one packet
  FeedInChunks(ts.Data(), 3);

  auto got = psi->Samples();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].data, big);
  EXPECT_EQ(got[0].pid, 0x12);
  EXPECT_EQ(got[1].data, pat);
  EXPECT_EQ(got[1].pid, 0x00);
  EXPECT_EQ(got[2].data, small1);
  EXPECT_EQ(got[3].data, small2);
}

TEST_F(DemuxFixture, PayloadAndPacketMappingsKeepUnitStartsAndBatchPackets) {
  TestSink* ttx = Output("TeleTxt", MediaKind::TransportPayload, {0x300},
                         PidMappingType::TransportPayload);
  TestSink* dump = Output("TS complete", MediaKind::TransportPackets, {0x100, 0x300},
                          PidMappingType::TransportPacket);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  ts.Raw(0x300, true, Payload(184, 1));
  ts.Raw(0x100, false, Payload(184, 2));
  ts.Raw(0x301, false, Payload(184, 3));  // not mapped
  ts.Raw(0x300, false, Payload(184, 4));
  Feed(ts.Data());

  auto payloads = ttx->Samples();
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_TRUE(payloads[0].unitStart);
  EXPECT_FALSE(payloads[1].unitStart);
  EXPECT_EQ(payloads[1].data, Payload(184, 4));
  ASSERT_EQ(dump->Count(), 1u) << "packets of one input sample go out in one batch";
  Bytes expected(ts.Data().begin(), ts.Data().begin() + 2 * 188);
  expected.insert(expected.end(), ts.Data().begin() + 3 * 188, ts.Data().end());
  EXPECT_EQ(dump->AllBytes(), expected);
}

TEST_F(DemuxFixture, CorruptInputIsCountedAndDroppedNeverReadPastTheData) {
  TestSink* video = Output("Video", MediaKind::Mpeg2Video, {0x100},
                           PidMappingType::ElementaryStream);
  TestSink* psi = Output("PSI", MediaKind::PsiSections, {0x12}, PidMappingType::Psi);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  Bytes garbage = {0x00, 0x47, 0x13, 0x99};  // garbage with a false sync
  ts.Data() = garbage;
  // A PES whose header length runs past its packet.
  Bytes badHeader = Pes(0xE0, Payload(10, 1), 100);
  badHeader[8] = 200;
  ts.PesPacket(0x100, badHeader);
  // A bounded PES cut short by the next start.
  Bytes cut = Pes(0xE0, Payload(500, 2), 200);
  ts.PesPacket(0x100, Bytes(cut.begin(), cut.begin() + 300));
  // A section longer than any section may be, and a pointer field past the payload.
  Bytes huge = {0x4E, 0xBF, 0xFF, 0, 0, 0};
  ts.Sections(0x12, {huge});
  Bytes pointer(184, 0xFF);
  pointer[0] = 200;
  ts.Raw(0x12, true, pointer);
  ts.PesPacket(0x100, Pes(0xE0, Payload(50, 3), 300));
  ts.PesPacket(0x100, Pes(0xE0, Payload(60, 4), 400));
  ts.Sections(0x12, {TableSection(0x4E, 1, 0, 0, 0, Payload(10, 5))});
  // Packets with the transport error flag and with an impossible adaptation field.
  Bytes tei(188, 0xFF);
  tei[0] = 0x47, tei[1] = 0x80 | 0x01, tei[2] = 0x00, tei[3] = 0x10;
  Bytes badAdaptation = tei;
  badAdaptation[1] = 0x01, badAdaptation[3] = 0x30, badAdaptation[4] = 183;
  Bytes reserved = tei;
  reserved[1] = 0x01, reserved[3] = 0x00;
  Bytes tail = ts.Data();
  tail.insert(tail.end(), tei.begin(), tei.end());
  tail.insert(tail.end(), badAdaptation.begin(), badAdaptation.end());
  tail.insert(tail.end(), reserved.begin(), reserved.end());
  tail.insert(tail.end(), 100, 0x00);  // a truncated packet's worth of junk at the end
  FeedInChunks(tail, 11);

  DemuxStatistics s = m_demux->GetStatistics();
  EXPECT_EQ(s.syncLosses, 2u) << "the garbage in front and the junk at the end";
  EXPECT_GE(s.droppedBytes, 4u);
  EXPECT_EQ(s.pesErrors, 2u);
  EXPECT_EQ(s.sectionErrors, 2u);
  EXPECT_EQ(s.transportErrors, 1u);
  EXPECT_EQ(s.badAdaptation, 2u);
  auto es = video->Samples();
  ASSERT_EQ(es.size(), 2u) << "only the two good PES packets; the last is ended by none";
  EXPECT_EQ(es[0].data, Payload(50, 3));
  EXPECT_EQ(es[1].data, Payload(60, 4));
  ASSERT_EQ(psi->Count(), 1u);
}

TEST_F(DemuxFixture, LostPacketsDropThePartialUnitAndMarkTheNextOne) {
  TestSink* psi = Output("PSI", MediaKind::PsiSections, {0x12}, PidMappingType::Psi);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  ts.Sections(0x12, {TableSection(0x4E, 1, 0, 0, 0, Payload(400, 1))});  // 3 packets
  Bytes data = ts.Data();
  data.erase(data.begin() + 188, data.begin() + 2 * 188);  // lose the middle one
  TsWriter more;
  for (int i = 0; i < 3; ++i) more.NextCounter(0x12);  // continue the counter after the loss
  Bytes second = TableSection(0x4E, 2, 0, 0, 0, Payload(20, 2));
  more.Sections(0x12, {second});
  data.insert(data.end(), more.Data().begin(), more.Data().end());
  // The same packet twice: the repeat is dropped.
  data.insert(data.end(), more.Data().end() - 188, more.Data().end());
  Feed(data);

  auto got = psi->Samples();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, second);
  EXPECT_TRUE(got[0].discontinuity);
  DemuxStatistics s = m_demux->GetStatistics();
  EXPECT_EQ(s.continuityErrors, 1u);
  EXPECT_EQ(s.duplicates, 1u);
  EXPECT_EQ(s.sectionErrors, 1u);
}

TEST_F(DemuxFixture, PidMapsAreCheckedEnumeratedAndChangedWhileRunning) {
  Pin* pin = nullptr;
  ASSERT_EQ(m_demux->CreateOutputPin("Audio", MediaType::Of(MediaKind::MpegAudio), &pin),
            Result::Ok);
  IPidMap* map = pin->Query<IPidMap>();
  ASSERT_NE(map, nullptr);
  std::vector<uint32_t> bad = {0x101, 0x2000};
  EXPECT_EQ(map->MapPids(bad, PidMappingType::ElementaryStream), Result::InvalidArg);
  EXPECT_TRUE(map->EnumPidMap().empty()) << "a refused list maps nothing";
  EXPECT_EQ(map->MapPid(0xFFFFFFFFu, PidMappingType::Psi), Result::InvalidArg);
  std::vector<uint32_t> pids = {0x1FFF, 0x101, 0};
  ASSERT_EQ(map->MapPids(pids, PidMappingType::ElementaryStream), Result::Ok);
  ASSERT_EQ(map->MapPid(0, PidMappingType::Psi), Result::Ok);
  EXPECT_EQ(map->EnumPidMap(),
            (std::vector<PidMapping>{{0, PidMappingType::Psi},
                                     {0x101, PidMappingType::ElementaryStream},
                                     {0x1FFF, PidMappingType::ElementaryStream}}));
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  EXPECT_EQ(map->UnmapPid(0x101), Result::Ok);
  EXPECT_EQ(map->UnmapAll(), Result::Ok);
  EXPECT_TRUE(map->EnumPidMap().empty());
  EXPECT_EQ(m_demux->CreateOutputPin("Late", MediaType::Of(MediaKind::MpegAudio), nullptr),
            Result::WrongState);
  EXPECT_EQ(m_demux->DeleteOutputPin("Audio"), Result::WrongState);
  ASSERT_EQ(m_graph.Stop(), Result::Ok);
  EXPECT_EQ(m_demux->CreateOutputPin("Audio", MediaType::Anything(), nullptr),
            Result::AlreadyExists);
  EXPECT_EQ(m_demux->SetOutputPinMediaType("Audio", MediaType::Of(MediaKind::Ac3Audio)),
            Result::Ok);
  EXPECT_EQ(pin->MediaTypes().front().kind, MediaKind::Ac3Audio);
  EXPECT_EQ(m_demux->DeleteOutputPin("Audio"), Result::Ok);
  EXPECT_EQ(m_demux->FindPin("Audio"), nullptr);
  EXPECT_EQ(m_demux->DeleteOutputPin("Audio"), Result::NotFound);
}

TEST_F(DemuxFixture, ElementaryStreamsOfARealStreamKeepEveryPacketAndTimestamp) {
  const std::string& file = FfmpegStream();
  ASSERT_FALSE(file.empty()) << "ffmpeg could not make the test stream";
  TestSink* video = Output("Video", MediaKind::Mpeg2Video, {0x100},
                           PidMappingType::ElementaryStream);
  TestSink* audio = Output("Audio", MediaKind::MpegAudio, {0x101},
                           PidMappingType::ElementaryStream);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  std::string bytes = ShellOutput("cat '" + file + "'");
  FeedInChunks(Bytes(bytes.begin(), bytes.end()), 5);

  // ffprobe lists the stream's frames with their PTS. Video has one frame per PES packet, so
  // the sequences agree (but for the last packet, which only a following start would end);
  // audio packs several frames into one PES packet, whose PTS is its first frame's.
  for (auto [sink, index] : {std::pair{video, 0}, std::pair{audio, 1}}) {
    std::string lines = ShellOutput("ffprobe -v error -select_streams " + std::to_string(index) +
                                    " -show_entries packet=pts -of csv=p=0 '" + file + "'");
    std::vector<int64_t> frames;
    for (size_t pos = 0; pos < lines.size();) {
      size_t end = lines.find('\n', pos);
      if (end == std::string::npos) end = lines.size();
      if (end > pos) frames.push_back(std::stoll(lines.substr(pos, end - pos)));
      pos = end + 1;
    }
    auto got = sink->Samples();
    ASSERT_GE(got.size(), 10u);
    if (index == 0) {
      ASSERT_EQ(got.size() + 1, frames.size());
    }
    size_t next = 0;
    for (const Received& r : got) {
      while (next < frames.size() && frames[next] != r.pts) ++next;
      EXPECT_LT(next, frames.size()) << "PTS " << r.pts << " of stream " << index;
    }
  }
  DemuxStatistics s = m_demux->GetStatistics();
  EXPECT_EQ(s.pesErrors + s.continuityErrors + s.syncLosses, 0u);
}

namespace {

// A receiver that maps a PID as soon as a section of PID 0 arrives, as the section source
// maps the PMT PIDs a PAT names.
class MappingSink : public TestSink {
 public:
  void Receive(Pin& input, const Sample& sample) override {
    TestSink::Receive(input, sample);
    if (sample.pid == 0x0000 && m_map) (void)m_map->MapPid(0x64, PidMappingType::Psi);
  }
  IPidMap* m_map = nullptr;
};

}  // namespace

TEST_F(DemuxFixture, AMapMadeWhileASampleIsReadAppliesToTheRestOfThatSample) {
  Pin* pin = nullptr;
  ASSERT_EQ(m_demux->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &pin),
            Result::Ok);
  MappingSink* sink = AddTo(m_graph, std::make_unique<MappingSink>());
  ASSERT_EQ(m_graph.ConnectDirect(*pin, *sink->Input()), Result::Ok);
  sink->m_map = pin->Query<IPidMap>();
  ASSERT_EQ(sink->m_map->MapPid(0x00, PidMappingType::Psi), Result::Ok);
  ASSERT_EQ(m_graph.Run(), Result::Ok);

  Bytes pmtBefore = Pmt(0x6D66, 0x100, {{0x02, 0x100}}, 1);
  Bytes pat = Pat(0x0401, {{0x6D66, 0x64}});
  Bytes pmt = Pmt(0x6D66, 0x100, {{0x02, 0x100}}, 2);
  TsWriter ts;
  ts.Sections(0x64, {pmtBefore});  // not mapped yet: not delivered
  ts.Sections(0x00, {pat});
  ts.Sections(0x64, {pmt});        // same sample, after the PAT: delivered
  Feed(ts.Data());

  std::vector<Received> got = sink->Samples();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data, pat);
  EXPECT_EQ(got[1].data, pmt);
  EXPECT_EQ(got[1].pid, 0x64);
}

namespace {

// Keeps where each sample's bytes lay, and a copy of them.
class WhereSink : public Component {
 public:
  WhereSink() : Component(Guid::FromText("{00000000-0000-0000-0000-00000000DE11}"), "Where") {
    m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                           std::vector{MediaType::Anything()}));
  }
  Pin* Input() const { return m_input; }
  void Receive(Pin&, const Sample& s) override {
    at.push_back(s.data);
    bytes.emplace_back(s.data, s.data + s.size);
  }
  std::vector<const uint8_t*> at;
  std::vector<Bytes> bytes;

 private:
  Pin* m_input;
};

}  // namespace

TEST_F(DemuxFixture, ASampleCutInAPacketJoinsOnlyThatPacketAndReadsTheRestInPlace) {
  Pin* pin = nullptr;
  ASSERT_EQ(m_demux->CreateOutputPin("TeleTxt", MediaType::Of(MediaKind::TransportPayload), &pin),
            Result::Ok);
  auto sink = std::make_unique<WhereSink>();
  WhereSink* where = sink.get();
  ASSERT_EQ(m_graph.Add(std::move(sink), "where"), Result::Ok);
  ASSERT_EQ(m_graph.ConnectDirect(*pin, *where->Input()), Result::Ok);
  const std::vector<uint32_t> pids = {0x300};
  ASSERT_EQ(pin->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPayload), Result::Ok);
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  for (uint8_t n = 0; n < 6; ++n) ts.Raw(0x300, n == 0, Payload(184, n));
  const Bytes& all = ts.Data();
  // The first sample ends 100 bytes into the third packet.
  Feed(Bytes(all.begin(), all.begin() + 2 * 188 + 100));
  const Bytes second(all.begin() + 2 * 188 + 100, all.end());
  Sample s;
  s.data = second.data();
  s.size = second.size();
  m_demux->Input()->Receive(s);

  ASSERT_EQ(where->bytes.size(), 6u);
  for (uint8_t n = 0; n < 6; ++n) EXPECT_EQ(where->bytes[n], Payload(184, n)) << int(n);
  // The packets after the joined one are handed on from the sender's own bytes.
  for (size_t n = 3; n < 6; ++n) {
    EXPECT_GE(where->at[n], second.data()) << n;
    EXPECT_LE(where->at[n] + 184, second.data() + second.size()) << n;
  }
}

namespace {

// Unmaps a PID from another pin when a payload that starts with 0xAA arrives.
class UnmappingSink : public TestSink {
 public:
  void Receive(Pin& input, const Sample& sample) override {
    TestSink::Receive(input, sample);
    if (m_map && sample.size && (m_onAny || sample.data[0] == 0xAA)) {
      const uint32_t pid = m_pid;
      (void)m_map->UnmapPids({&pid, 1});
      m_map = nullptr;
    }
  }
  IPidMap* m_map = nullptr;
  uint32_t m_pid = 0;
  bool m_onAny = false;  // on the first sample, whatever it holds
};

// How the stream is cut into samples: 0 = one sample, else the size of each.
class WholePacketRuns : public DemuxFixture, public ::testing::WithParamInterface<size_t> {};

}  // namespace

TEST_P(WholePacketRuns, KeepEveryPacketInOrderWithBatchesAndGapsWherePacketByPacket) {
  TestSink* dump = Output("TS complete", MediaKind::TransportPackets, {0x100, 0x101, 0x300},
                          PidMappingType::TransportPacket);
  Pin* pin = nullptr;
  ASSERT_EQ(m_demux->CreateOutputPin("TeleTxt", MediaType::Of(MediaKind::TransportPayload), &pin),
            Result::Ok);
  UnmappingSink* ttx = AddTo(m_graph, std::make_unique<UnmappingSink>());
  ASSERT_EQ(m_graph.ConnectDirect(*pin, *ttx->Input()), Result::Ok);
  ASSERT_EQ(pin->Query<IPidMap>()->MapPid(0x300, PidMappingType::TransportPayload), Result::Ok);
  ttx->m_map = m_demux->FindPin("TS complete")->Query<IPidMap>();
  ttx->m_pid = 0x101;
  ASSERT_EQ(m_graph.Run(), Result::Ok);

  // Runs of recorded packets broken by unmapped ones, by packets with an adaptation field, by a
  // PID with a second route, by a duplicate, a transport error and a gap; and the recorded PID
  // 0x101 unmapped in the middle of a sample.
  TsWriter ts;
  Bytes expected;
  size_t packets = 0, gapAt = 0;
  auto last = [&] { return Bytes(ts.Data().end() - 188, ts.Data().end()); };
  auto keep = [&] {
    expected.insert(expected.end(), ts.Data().end() - 188, ts.Data().end());
    ++packets;
  };
  auto append = [&](Bytes packet) {
    ts.Data().insert(ts.Data().end(), packet.begin(), packet.end());
    ++packets;
  };
  for (int i = 0; i < 1500; ++i) {
    ts.Raw(0x100, i % 20 == 0, Payload(184, uint8_t(i)));
    keep();
    ts.Raw(0x100, false, Payload(184, uint8_t(i + 1)));
    keep();
    if (i == 400) append(last());  // a duplicate
    if (i == 800) {
      Bytes error = last();
      error[1] |= 0x80;
      append(error);
    }
    if (i % 7 == 0) {
      ts.PesPacket(0x100, Payload(100, uint8_t(i)), 27000 * int64_t(i));
      keep();
    }
    if (i % 3 == 0 || i == 1000) {
      Bytes payload = Payload(184, uint8_t(i));
      payload[0] = i == 1000 ? 0xAA : 0x00;
      ts.Raw(0x300, false, payload);
      keep();
    }
    if (i == 700) {
      (void)ts.NextCounter(0x101);  // a packet lost before this one
      gapAt = expected.size();
    }
    ts.Raw(0x101, false, Payload(184, uint8_t(i + 2)));
    if (i < 1000) {
      keep();
    } else {
      ++packets;
    }
    ts.Raw(0x200, false, Payload(184, uint8_t(i + 3)));
    ++packets;
  }
  const Bytes& all = ts.Data();
  const size_t cut = GetParam() ? GetParam() : all.size();
  for (size_t at = 0; at < all.size(); at += cut)
    Feed(Bytes(all.begin() + at, all.begin() + std::min(all.size(), at + cut)));

  EXPECT_EQ(dump->AllBytes(), expected);
  const std::vector<Received> batches = dump->Samples();
  constexpr size_t kFull = (DemuxOutputPin::kBatchLimit + 187) / 188 * 188;
  size_t at = 0;
  for (size_t n = 0; n < batches.size(); ++n) {
    const Received& b = batches[n];
    EXPECT_EQ(b.data.size() % 188, 0u) << n;
    EXPECT_LE(b.data.size(), kFull) << n;
    if (GetParam() == 0 && n + 1 < batches.size()) {
      EXPECT_EQ(b.data.size(), kFull) << n;
    }
    EXPECT_EQ(b.discontinuity, at <= gapAt && gapAt < at + b.data.size()) << n;
    at += b.data.size();
  }
  const DemuxStatistics s = m_demux->GetStatistics();
  EXPECT_EQ(s.packets, packets);
  EXPECT_EQ(s.duplicates, 1u);
  EXPECT_EQ(s.transportErrors, 1u);
  EXPECT_EQ(s.continuityErrors, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cuts, WholePacketRuns, ::testing::Values(0, 1000, 100000));

TEST_F(DemuxFixture, AMapChangedByTheReceiverOfAFullBatchAppliesToTheNextPacket) {
  Pin* pin = nullptr;
  ASSERT_EQ(m_demux->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets),
                                     &pin),
            Result::Ok);
  UnmappingSink* dump = AddTo(m_graph, std::make_unique<UnmappingSink>());
  ASSERT_EQ(m_graph.ConnectDirect(*pin, *dump->Input()), Result::Ok);
  const std::vector<uint32_t> pids = {0x100, 0x101};
  ASSERT_EQ(pin->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket), Result::Ok);
  dump->m_map = pin->Query<IPidMap>();
  dump->m_pid = 0x101;
  dump->m_onAny = true;
  ASSERT_EQ(m_graph.Run(), Result::Ok);
  TsWriter ts;
  for (int i = 0; i < 400; ++i) ts.Raw(i % 2 ? 0x101 : 0x100, false, Payload(184, uint8_t(i)));
  Feed(ts.Data());

  // The first batch fills up in the sample; 0x101 is gone from the packet after it.
  constexpr size_t kFull = (DemuxOutputPin::kBatchLimit + 187) / 188;
  Bytes expected(ts.Data().begin(), ts.Data().begin() + kFull * 188);
  for (size_t n = kFull; n < 400; ++n)
    if (n % 2 == 0) expected.insert(expected.end(), ts.Data().begin() + n * 188,
                                    ts.Data().begin() + (n + 1) * 188);
  EXPECT_EQ(dump->AllBytes(), expected);
  EXPECT_EQ(dump->Count(), 2u);
}

// An output moved between a receiver that takes the packets where they lie (the file writer) and
// one that takes them copied (a sink), while the graph is stopped: each gets every packet of the
// samples fed while it was connected, and nothing of the others.
TEST_F(DemuxFixture, AnOutputMovedBetweenAPieceReceiverAndASinkFeedsTheOneConnected) {
  Pin* pin = nullptr;
  ASSERT_EQ(m_demux->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets),
                                     &pin),
            Result::Ok);
  FileWriter* writer = AddTo(m_graph, std::make_unique<FileWriter>());
  TestSink* sink = AddTo(m_graph, std::make_unique<TestSink>());
  const std::vector<uint32_t> pids = {0x100};
  ASSERT_EQ(pin->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket), Result::Ok);
  auto stream = [](int first) {
    TsWriter ts;
    for (int i = first; i < first + 30; ++i) {
      ts.Raw(0x100, false, Payload(184, uint8_t(i)));
      ts.Raw(0x200, false, Payload(184, uint8_t(i)));
    }
    return ts.Data();
  };
  auto recorded = [](const Bytes& data) {
    Bytes kept;
    for (size_t at = 0; at + 188 <= data.size(); at += 188)
      if (platform::ts::PacketPid(data.data() + at) == 0x100)
        kept.insert(kept.end(), data.begin() + at, data.begin() + at + 188);
    return kept;
  };
  // Fed while connected to `input`, then stopped and disconnected.
  auto feedInto = [&](Pin& input, const Bytes& data) {
    ASSERT_EQ(m_graph.ConnectDirect(*pin, input), Result::Ok);
    ASSERT_EQ(m_graph.Run(), Result::Ok);
    Feed(data);
    ASSERT_EQ(m_graph.Stop(), Result::Ok);
    ASSERT_EQ(m_graph.Disconnect(*pin), Result::Ok);
  };
  const Bytes first = stream(0), second = stream(100), third = stream(200);
  const std::string path = platform::JoinPath(TempDir(), "moved-output.ts");
  ASSERT_EQ(writer->SetFileName(path), Result::Ok);
  feedInto(*writer->Input(), first);
  ASSERT_EQ(writer->SetFileName(""), Result::Ok);
  EXPECT_EQ(ReadFile(path), recorded(first));

  feedInto(*sink->Input(), second);
  EXPECT_EQ(sink->AllBytes(), recorded(second));

  ASSERT_EQ(writer->SetFileName(path), Result::Ok);
  feedInto(*writer->Input(), third);
  ASSERT_EQ(writer->SetFileName(""), Result::Ok);
  EXPECT_EQ(ReadFile(path), recorded(third));
  EXPECT_EQ(sink->AllBytes(), recorded(second));
}
