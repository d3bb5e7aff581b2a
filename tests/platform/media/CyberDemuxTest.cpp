// "CyberLink Demux": service selection by PIDs or by program number from the PAT and PMT (the
// stream kinds of its "Video" and "Audio" pins decide which streams), clearing and reset, and
// the checks of its arguments.
#include <gtest/gtest.h>

#include "platform/media/ClassIds.h"
#include "platform/media/CyberDemux.h"
#include "platform/media/Graph.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/TsBuilder.h"

using namespace platform::media;
using namespace media_test;

namespace {

constexpr uint16_t kProgram = 5, kPmtPid = 0x100, kH264Pid = 0x101, kMpegAudioPid = 0x102,
                   kAc3Pid = 0x103;

struct CyberGraph {
  Graph graph;
  Feeder* feeder =
      AddTo(graph, std::make_unique<Feeder>(MediaType::Of(MediaKind::TransportPackets)));
  CyberDemux* demux = nullptr;
  TestSink* video = AddTo(graph, std::make_unique<TestSink>());
  TestSink* audio = AddTo(graph, std::make_unique<TestSink>());

  CyberGraph(MediaKind videoKind, MediaKind audioKind) {
    Component* c = nullptr;
    EXPECT_EQ(graph.AddNew(clsid::CyberDemuxZorb, "CyberLink Demux", &c), Result::Ok);
    demux = dynamic_cast<CyberDemux*>(c);
    EXPECT_EQ(graph.ConnectDirect(*feeder->Output(), *demux->Input()), Result::Ok);
    // As the engine replaces them: delete and create with the kind wanted.
    Pin* v = nullptr;
    Pin* a = nullptr;
    EXPECT_EQ(demux->DeleteOutputPin("Video"), Result::Ok);
    EXPECT_EQ(demux->DeleteOutputPin("Audio"), Result::Ok);
    EXPECT_EQ(demux->CreateOutputPin("Video", MediaType::Of(videoKind), &v), Result::Ok);
    EXPECT_EQ(demux->CreateOutputPin("Audio", MediaType::Of(audioKind), &a), Result::Ok);
    EXPECT_EQ(graph.ConnectDirect(*v, *video->Input()), Result::Ok);
    EXPECT_EQ(graph.ConnectDirect(*a, *audio->Input()), Result::Ok);
    EXPECT_EQ(graph.Run(), Result::Ok);
  }
  // The PAT, then the PMT: the PMT's PID is mapped once the PAT has been seen, from the next
  // input on, as in a broadcast where the tables repeat.
  void PushTables() {
    ts.Sections(0, {Pat(1, {{kProgram, kPmtPid}})});
    Flush();
    ts.Sections(kPmtPid, {Pmt(kProgram, kH264Pid,
                               {{0x1B, kH264Pid}, {0x03, kMpegAudioPid}, {0x81, kAc3Pid}})});
    Flush();
  }
  // One PES packet on each of the three streams; the payload's first byte names the PID.
  void PushStreams(int64_t pts) {
    for (uint16_t pid : {kH264Pid, kMpegAudioPid, kAc3Pid})
      ts.PesPacket(pid, Pes(pid == kH264Pid ? 0xE0 : pid == kAc3Pid ? 0xBD : 0xC0,
                            Bytes(300, uint8_t(pid)), pts));
    Flush();
  }
  void Flush() {
    feeder->Push(ts.Data());
    ts.Data().clear();
  }
  TsWriter ts;  // one writer: the continuity counters run on

  // The payload bytes' PID markers, one per sample.
  static std::vector<int> Marks(const TestSink& sink) {
    std::vector<int> marks;
    for (const Received& r : sink.Samples()) marks.push_back(r.data.empty() ? -1 : r.data[0]);
    return marks;
  }
};

}  // namespace

TEST(CyberDemux, TakesTheStreamsOfTheProgramFromItsPmt) {
  struct Case {
    MediaKind video, audio;
    int expectVideo, expectAudio;
  } cases[] = {
      {MediaKind::H264Video, MediaKind::MpegAudio, kH264Pid, kMpegAudioPid},
      {MediaKind::H264Video, MediaKind::Ac3Audio, kH264Pid, kAc3Pid},
      {MediaKind::Mpeg2Video, MediaKind::MpegAudio, 0, kMpegAudioPid},  // no MPEG-2 video here
  };
  for (const Case& c : cases) {
    CyberGraph g(c.video, c.audio);
    ASSERT_EQ(g.demux->SelectService({kProgram, -1, -1, -1}), Result::Ok);
    EXPECT_EQ(g.demux->GetSelection().videoPid, -1);  // not known before the PMT
    g.PushStreams(1000);  // before the tables: nothing to take yet
    g.PushTables();
    g.PushStreams(5000);
    g.PushStreams(9000);  // completes the unbounded video packet before it
    CyberServicePids s = g.demux->GetSelection();
    EXPECT_EQ(s.programNumber, kProgram);
    EXPECT_EQ(s.pmtPid, kPmtPid);
    EXPECT_EQ(s.videoPid, c.expectVideo);
    EXPECT_EQ(s.audioPid, c.expectAudio);
    std::vector<int> audio = CyberGraph::Marks(*g.audio);
    EXPECT_EQ(audio, std::vector<int>(2, c.expectAudio & 0xFF));
    if (c.expectVideo) {
      ASSERT_FALSE(g.video->Samples().empty());
      EXPECT_EQ(g.video->Samples()[0].data[0], c.expectVideo & 0xFF);
      EXPECT_EQ(g.video->Samples()[0].pts, 5000);
    } else {
      EXPECT_EQ(g.video->Count(), 0u);
    }
  }
}

TEST(CyberDemux, GivenPidsNeedNoTablesAndProgramZeroClears) {
  CyberGraph g(MediaKind::Mpeg2Video, MediaKind::MpegAudio);
  ASSERT_EQ(g.demux->SelectService({7, 0x200, 0, kMpegAudioPid}), Result::Ok);
  g.PushStreams(1000);
  EXPECT_EQ(CyberGraph::Marks(*g.audio), std::vector<int>{kMpegAudioPid & 0xFF});
  EXPECT_EQ(g.video->Count(), 0u);
  ASSERT_EQ(g.demux->SelectService({0, 0, 0, 0}), Result::Ok);
  g.PushStreams(2000);
  EXPECT_EQ(g.audio->Count(), 1u);
  EXPECT_EQ(g.demux->GetSelection().audioPid, 0);
}

TEST(CyberDemux, ResetForgetsTheSelectionAndThePrograms) {
  CyberGraph g(MediaKind::H264Video, MediaKind::MpegAudio);
  g.PushTables();
  ASSERT_EQ(g.demux->SelectService({kProgram, -1, -1, -1}), Result::Ok);
  EXPECT_EQ(g.demux->GetSelection().audioPid, kMpegAudioPid);  // known already
  ASSERT_EQ(g.demux->ResetDemux(), Result::Ok);
  g.PushStreams(1000);
  EXPECT_EQ(g.audio->Count(), 0u);
  // The programs were forgotten too: a new selection waits for the next PMT.
  ASSERT_EQ(g.demux->SelectService({kProgram, -1, -1, -1}), Result::Ok);
  EXPECT_EQ(g.demux->GetSelection().audioPid, -1);
  g.PushTables();
  EXPECT_EQ(g.demux->GetSelection().audioPid, kMpegAudioPid);
}

TEST(CyberDemux, RefusesValuesOutOfRange) {
  CyberDemux demux(clsid::CyberDemuxSpecial);
  const CyberServicePids bad[] = {{-1, -1, -1, -1}, {65536, -1, -1, -1}, {1, 8192, -1, -1},
                                  {1, -1, -2, -1}, {1, -1, -1, 0x2000}};
  for (const CyberServicePids& pids : bad)
    EXPECT_EQ(demux.SelectService(pids), Result::InvalidArg);
  EXPECT_EQ(demux.GetSelection().programNumber, 0);
}
