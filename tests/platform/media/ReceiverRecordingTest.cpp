// A recording graph on a virtual receiver, as the engine's transport-stream dump builds it:
// capture -> pin tee -> demultiplexer, whose transport-stream pin carries one service's PIDs to
// the file writer. An independent reader (ffprobe) must find the service and its streams.
#include <gtest/gtest.h>

#include <string>

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "platform/media/FileWriter.h"
#include "platform/media/PinTee.h"
#include "platform/media/TsDemux.h"
#include "platform/threads/Wait.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/support/ReceiverGraph.h"

using namespace platform::media;
using namespace media_test;

// The receiver and the graph are real parts of the test, while the check is left to a separate
// program, so an error shared by the demultiplexer and its own statistics would still show.
TEST(ReceiverRecording, AServiceRecordedFromAReceiverOpensInFfprobeWithItsStreams) {
  UseDemoReceivers();
  const std::string service = "dvbs-11836h/28101";
  // The default of -1 makes a missing PmtPid stop the test at the check below, before the value is
  // cast to an unsigned PID.
  const int pmtPid = CIniFile::ReadInt(DemoIni(), service, "PmtPid", -1);
  const int videoPid = CIniFile::ReadInt(DemoIni(), service, "VideoPid", -1);
  const int audioPid = CIniFile::ReadInt(DemoIni(), service, "AudioPid", -1);
  ASSERT_GT(pmtPid, 0);

  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbs-11836h"));
  auto* tee = AddTo(r.graph, std::make_unique<PinTee>());
  auto* demux = AddTo(r.graph, std::make_unique<TsDemux>());
  auto* writer = AddTo(r.graph, std::make_unique<FileWriter>());
  Pin* ts = nullptr;
  ASSERT_EQ(demux->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets), &ts),
            Result::Ok);
  ASSERT_EQ(r.graph.ConnectDirect(*r.capture->Output(), *tee->FindPin("Input")), Result::Ok);
  ASSERT_EQ(r.graph.Connect(*tee->FindPin("Output1"), *demux->Input()), Result::Ok);
  ASSERT_EQ(r.graph.Connect(*ts, *writer->Input()), Result::Ok);
  // PID 0 carries the PAT, which leads a reader to the PMT, and the PMT names the video and audio
  // PIDs. Without the two tables the file would hold streams that no program claims.
  const std::vector<uint32_t> pids = {0, static_cast<uint32_t>(pmtPid),
                                      static_cast<uint32_t>(videoPid),
                                      static_cast<uint32_t>(audioPid)};
  ASSERT_EQ(ts->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket), Result::Ok);
  const std::string path = platform::JoinPath(TempDir(), "receiver.ts");
  ASSERT_EQ(writer->SetFileName(path), Result::Ok);

  ASSERT_EQ(r.graph.Run(), Result::Ok);
  // A few seconds of the service: enough for a reader to find its stream parameters.
  constexpr uint64_t kEnough = 120000;
  // Polls up to 400 times at 50 ms, about 20 seconds, and leaves early once enough is written.
  // Running out of time is not reported here but by the size check after Stop.
  for (int i = 0; i < 400 && writer->GetBytesWritten() < kEnough; ++i) (void)platform::Sleep(50);
  ASSERT_EQ(r.graph.Stop(), Result::Ok);
  EXPECT_GE(writer->GetBytesWritten(), kEnough);
  EXPECT_EQ(writer->GetWriteError(), Result::Ok);
  ASSERT_EQ(writer->SetFileName(""), Result::Ok);
  EXPECT_EQ(demux->GetStatistics().continuityErrors, 0u);

  // Errors are merged into the captured text, so a failed check prints what the reader complained
  // about. The quotes keep a path with spaces in one piece.
  std::string probe = ShellOutput(
      "ffprobe -v error -show_entries program=program_id,pmt_pid:program_stream=codec_name,id "
      "-of compact=nk=0 '" +
      path + "' 2>&1");
  char program[64], video[64], audio[64];
  // The program number is the part of the service's section name after the slash, and it must come
  // with the PMT PID from the same section.
  std::snprintf(program, sizeof program, "program_id=28101|pmt_pid=%d", pmtPid);
  // Stream ids are compared in hexadecimal, as the reader prints them: PID 256 is looked for as
  // 0x100.
  std::snprintf(video, sizeof video, "codec_name=mpeg2video|id=0x%x", videoPid);
  std::snprintf(audio, sizeof audio, "codec_name=mp2|id=0x%x", audioPid);
  EXPECT_NE(probe.find(program), std::string::npos) << probe;
  EXPECT_NE(probe.find(video), std::string::npos) << probe;
  EXPECT_NE(probe.find(audio), std::string::npos) << probe;
}
