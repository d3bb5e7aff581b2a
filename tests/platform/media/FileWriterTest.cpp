#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/core/Path.h"
#include "platform/media/FileReader.h"
#include "platform/media/FileWriter.h"
#include "platform/media/Graph.h"
#include "platform/media/PinTee.h"
#include "platform/media/TsDemux.h"
#include "platform/ts/Packet.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/support/GraphEvents.h"

using namespace platform::media;
using namespace media_test;

namespace {


// The PAT and PMT packets a recording of program 0x6D66 carries.
struct Tables {
  Bytes pat, pmt;
  Tables() {
    TsWriter ts;
    ts.Sections(0x00, {Pat(0x0401, {{0x6D66, 0x64}})});
    ts.Sections(0x64, {Pmt(0x6D66, 0x100, {{0x02, 0x100}, {0x03, 0x101}})});
    pat.assign(ts.Data().begin(), ts.Data().begin() + 188);
    pmt.assign(ts.Data().begin() + 188, ts.Data().end());
  }
};

std::vector<uint16_t> PidsOf(const Bytes& file) {
  std::vector<uint16_t> pids;
  for (size_t off = 0; off + 188 <= file.size(); off += 188)
    pids.push_back(static_cast<uint16_t>(((file[off + 1] & 0x1F) << 8) | file[off + 2]));
  return pids;
}

// Media packets of PIDs 0x100 and 0x101, each with its number in its payload, among which the
// broadcast's own PAT and PMT (PID 0x64) packets that a recording with tables leaves out.
Bytes NumberedStream(int packets) {
  TsWriter ts;
  for (int n = 0; n < packets; ++n) {
    const uint16_t pid = n % 97 == 13 ? 0 : n % 89 == 5 ? 0x64 : n % 3 ? 0x100 : 0x101;
    ts.Raw(pid, false, {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x5A});
  }
  return ts.Data();
}

// The stream as a recording with tables holds it, made packet by packet: the broadcast's PAT
// and PMT left out, ours (with running counters) before the first packet and then before every
// `repetition`-th packet kept.
Bytes WithTables(const Bytes& stream, uint32_t repetition) {
  Tables t;
  Bytes out;
  uint8_t counter = 0;
  size_t kept = 0;
  for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
    const uint16_t pid = platform::ts::PacketPid(stream.data() + at);
    if (pid == 0 || pid == 0x64) continue;
    if (kept++ % repetition == 0) {
      for (Bytes table : {t.pat, t.pmt}) {
        platform::ts::SetContinuity(table.data(), counter);
        out.insert(out.end(), table.begin(), table.end());
      }
      ++counter;
    }
    out.insert(out.end(), stream.begin() + at, stream.begin() + at + 188);
  }
  return out;
}

struct Recording {
  Bytes file;
  uint64_t written = 0, lost = 0;
  Result error = Result::Ok;
};

// The stream written to the file through a writer in samples of the given packet counts, taken
// in turn; with the tables every `repetition` packets when not 0.
Recording Recorded(const Bytes& stream, const std::vector<size_t>& samplePackets,
                   uint32_t repetition, const std::string& path) {
  Graph g;
  const MediaKind kind = repetition ? MediaKind::TransportPackets : MediaKind::ProgramStream;
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(kind)));
  FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
  EXPECT_EQ(g.ConnectDirect(*feeder->Output(), *writer->Input()), Result::Ok);
  Tables t;
  if (repetition) {
    EXPECT_EQ(writer->SetTablePackets(t.pat.data(), t.pmt.data(), repetition), Result::Ok);
  }
  EXPECT_EQ(writer->SetFileName(path), Result::Ok);
  EXPECT_EQ(g.Run(), Result::Ok);
  size_t at = 0;
  for (size_t turn = 0; at < stream.size(); ++turn) {
    const size_t size =
        std::min(samplePackets[turn % samplePackets.size()] * 188, stream.size() - at);
    feeder->Push(Bytes(stream.begin() + at, stream.begin() + at + size));
    at += size;
  }
  EXPECT_EQ(g.Stop(), Result::Ok);
  Recording r;
  r.written = writer->GetBytesWritten();
  r.lost = writer->GetBytesLost();
  r.error = writer->GetWriteError();
  EXPECT_EQ(writer->SetFileName(""), Result::Ok);
  r.file = ReadFile(path);
  return r;
}

}  // namespace

TEST(FileWriter, InsertsTheTablesAtTheStartAndAfterEveryRepetitionWithRunningCounters) {
  Graph g;
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(MediaKind::TransportPackets)));
  FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
  ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *writer->Input()), Result::Ok);
  Tables t;
  EXPECT_EQ(writer->SetTablePackets(t.pat.data(), nullptr, 5), Result::InvalidArg);
  EXPECT_EQ(writer->SetTablePackets(t.pat.data(), t.pmt.data(), 0), Result::InvalidArg);
  ASSERT_EQ(writer->SetTablePackets(t.pat.data(), t.pmt.data(), 4), Result::Ok);
  std::string path = platform::JoinPath(TempDir(), "tables.ts");
  ASSERT_EQ(writer->SetFileName(path), Result::Ok);
  ASSERT_EQ(g.Run(), Result::Ok);
  TsWriter input;
  for (int i = 0; i < 10; ++i) input.Raw(0x100, false, Bytes(184, static_cast<uint8_t>(i)));
  input.Sections(0x00, {Pat(1, {{1, 0x50}})});  // the broadcast's own PAT is left out
  feeder->Push(input.Data());
  ASSERT_EQ(g.Stop(), Result::Ok);

  Bytes file = ReadFile(path);
  std::vector<uint16_t> expected = {0,     0x64,  0x100, 0x100, 0x100, 0x100, 0,    0x64,
                                    0x100, 0x100, 0x100, 0x100, 0,     0x64,  0x100, 0x100};
  EXPECT_EQ(PidsOf(file), expected);
  EXPECT_EQ(writer->GetBytesWritten(), file.size());
  ASSERT_EQ(file.size(), 16u * 188);
  EXPECT_EQ(file[3] & 0x0F, 0);
  EXPECT_EQ(file[6 * 188 + 3] & 0x0F, 1);
  EXPECT_EQ(file[12 * 188 + 3] & 0x0F, 2);
  EXPECT_EQ(file[13 * 188 + 3] & 0x0F, 2) << "the PMT's counter runs as well";
}

TEST(FileWriter, AFullDiskIsReportedAndTheLostBytesCounted) {
  Graph g;
  GraphEvents events;
  events.Attach(g);
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(MediaKind::ProgramStream)));
  FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
  ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *writer->Input()), Result::Ok);
  ASSERT_EQ(writer->SetFileName("/dev/full"), Result::Ok);
  ASSERT_EQ(g.Run(), Result::Ok);
  Bytes chunk(100000, 0xAB);
  for (int i = 0; i < 4; ++i) feeder->Push(chunk);
  ASSERT_TRUE(events.WaitFor(GraphEventCode::WriteError));
  EXPECT_EQ(events.List().front().detail, Result::DiskFull);
  EXPECT_EQ(events.List().front().component, writer);
  EXPECT_EQ(writer->GetWriteError(), Result::DiskFull);
  ASSERT_EQ(g.Stop(), Result::Ok);
  EXPECT_EQ(writer->GetBytesWritten(), 0u);
  EXPECT_EQ(writer->GetBytesLost(), 4 * chunk.size());
  EXPECT_EQ(events.List().size(), 1u) << "one report, not one per sample";

  EXPECT_EQ(writer->SetFileName(platform::JoinPath(TempDir(), "no/such/folder.ts")),
            Result::IoError);
  std::string ok = platform::JoinPath(TempDir(), "after.ts");
  ASSERT_EQ(writer->SetFileName(ok), Result::Ok);
  EXPECT_EQ(writer->GetWriteError(), Result::Ok) << "a new file starts clean";
}

// What a killed program leaves is what reached the disk: the bytes it wrote, never what waited
// in its buffer. Nothing waits there once a sample comes a second after it, also across the
// wrap of the tick count.
TEST(FileWriter, NoDataWaitsInTheBufferForASecondOrMore) {
  Graph g;
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(MediaKind::ProgramStream)));
  FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
  ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *writer->Input()), Result::Ok);
  static std::atomic<uint32_t> now{0};
  now = 0xFFFFFF00u;  // the wrap comes 256 ms in
  writer->SetClock([] { return now.load(); });
  const std::string path = platform::JoinPath(TempDir(), "seconds.mpg");
  ASSERT_EQ(writer->SetFileName(path), Result::Ok);
  ASSERT_EQ(g.Run(), Result::Ok);
  const Bytes chunk(10000, 0x5A);
  struct Step {
    uint32_t atMs;        // after the first sample
    size_t onDiskChunks;  // once the sample of that moment is in
  } steps[] = {{0, 0}, {500, 0}, {999, 0}, {1000, 4}, {1500, 4}, {2499, 4}, {2500, 7}, {2501, 7}};
  const uint32_t start = now;
  for (const Step& step : steps) {
    now = start + step.atMs;
    feeder->Push(chunk);
    EXPECT_EQ(ReadFile(path).size(), step.onDiskChunks * chunk.size()) << step.atMs << " ms";
  }
  ASSERT_EQ(g.Stop(), Result::Ok);
  EXPECT_EQ(ReadFile(path), Bytes(std::size(steps) * chunk.size(), 0x5A));
}

// The file grows in whole blocks of the buffer's size, however the samples and their pieces cut
// the data: a sample that overfills the buffer fills it, the full buffer is written, and the
// rest of the sample waits in it for the next block.
TEST(FileWriter, TheFileGrowsInWholeBlocks) {
  Graph g;
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(MediaKind::ProgramStream)));
  FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
  ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *writer->Input()), Result::Ok);
  writer->SetClock([] { return 0u; });  // nothing is due for its age
  const std::string path = platform::JoinPath(TempDir(), "blocks.mpg");
  ASSERT_EQ(writer->SetFileName(path), Result::Ok);
  ASSERT_EQ(g.Run(), Result::Ok);
  constexpr size_t kBlock = FileWriter::kBufferSize;
  Bytes expected;
  auto check = [&](const std::string& what) {
    const size_t onDisk = expected.size() / kBlock * kBlock;
    EXPECT_EQ(writer->GetBytesWritten(), onDisk) << what;
    const Bytes file = ReadFile(path);
    EXPECT_EQ(file.size(), onDisk) << what;
    EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin())) << what;
  };
  // In bytes: below a block, overfilling it, just filling it, over three blocks at once.
  for (size_t size : {100000u, 100000u, 100000u, 224288u, 1u, 800000u, 3u}) {
    Bytes sample(size);
    for (size_t i = 0; i < size; ++i) sample[i] = uint8_t(expected.size() + i * 7);
    expected.insert(expected.end(), sample.begin(), sample.end());
    feeder->Push(sample);
    check("after a sample of " + std::to_string(size) + " bytes");
  }
  // A sample in pieces, the block's end within the second piece.
  std::vector<Bytes> buffers = {Bytes(200000, 0x11), Bytes(300000, 0x22), Bytes(10, 0x33)};
  std::vector<iovec> pieces;
  for (Bytes& b : buffers) {
    pieces.push_back(iovec{b.data(), b.size()});
    expected.insert(expected.end(), b.begin(), b.end());
  }
  writer->ReceivePieces(*writer->Input(), pieces, false);
  check("after a sample in pieces");
  ASSERT_EQ(g.Stop(), Result::Ok);
  EXPECT_EQ(writer->GetBytesWritten(), expected.size());
  EXPECT_TRUE(ReadFile(path) == expected);
}

// A recording graph as the engine builds it: reader -> pin tee -> demultiplexer, whose
// transport-stream pin carries the service's PIDs to the file writer with synthesised tables.
TEST(FileWriter, RecordingGraphWritesAStreamThatFfprobeOpensWithTheRightProgram) {
  const std::string& source = FfmpegStream();
  ASSERT_FALSE(source.empty()) << "ffmpeg could not make the test stream";
  Graph g;
  GraphEvents events;
  events.Attach(g);
  TsReader* reader = AddTo(g, std::make_unique<TsReader>());
  reader->SetFollow(false);
  ASSERT_EQ(reader->Load(source), Result::Ok);
  PinTee* tee = AddTo(g, std::make_unique<PinTee>());
  TsDemux* demux = AddTo(g, std::make_unique<TsDemux>());
  FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
  Pin* tsPin = nullptr;
  ASSERT_EQ(demux->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets),
                                   &tsPin),
            Result::Ok);
  ASSERT_EQ(g.ConnectDirect(*reader->Output(), *tee->FindPin("Input")), Result::Ok);
  ASSERT_EQ(g.Connect(*tee->FindPin("Output1"), *demux->Input()), Result::Ok);
  ASSERT_EQ(g.Connect(*tsPin, *writer->Input()), Result::Ok);
  std::vector<uint32_t> pids = {0x100, 0x101};
  ASSERT_EQ(tsPin->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket), Result::Ok);
  Tables t;
  ASSERT_EQ(writer->SetTablePackets(t.pat.data(), t.pmt.data(), 500), Result::Ok);
  std::string path = platform::JoinPath(TempDir(), "recording.ts");
  ASSERT_EQ(writer->SetFileName(path), Result::Ok);
  ASSERT_EQ(g.Run(), Result::Ok);
  ASSERT_TRUE(events.WaitFor(GraphEventCode::EndOfStream));
  ASSERT_EQ(g.Stop(), Result::Ok);
  ASSERT_EQ(writer->SetFileName(""), Result::Ok);
  EXPECT_EQ(writer->GetWriteError(), Result::Ok);

  std::string probe = ShellOutput(
      "ffprobe -v error -show_entries program=program_id,pmt_pid:stream=codec_name,id "
      "-of compact=nk=0 '" + path + "' 2>&1");
  EXPECT_NE(probe.find("program_id=28006|pmt_pid=100"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=mpeg2video|id=0x100"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=mp2|id=0x101"), std::string::npos) << probe;
  // Every packet of the two PIDs made it, and the tables came round every 500 packets.
  Bytes in = ReadFile(source), out = ReadFile(path);
  auto count = [](const std::vector<uint16_t>& pids, uint16_t pid) {
    return std::count(pids.begin(), pids.end(), pid);
  };
  std::vector<uint16_t> inPids = PidsOf(in), outPids = PidsOf(out);
  EXPECT_EQ(count(outPids, 0x100), count(inPids, 0x100));
  EXPECT_EQ(count(outPids, 0x101), count(inPids, 0x101));
  long media = count(outPids, 0x100) + count(outPids, 0x101);
  EXPECT_EQ(count(outPids, 0), (media + 499) / 500);
  EXPECT_EQ(demux->GetStatistics().continuityErrors, 0u);
}

// However the samples come (gathered in the buffer, written after it from where they lie when
// they overfill it, just fitting, larger than the buffer, more than one table insertion in a
// sample), the file holds the same bytes in the same order as one written a packet at a time.
TEST(FileWriter, SampleSizesDoNotChangeTheBytesOfTheFile) {
  const Bytes stream = NumberedStream(6000);
  const std::vector<uint16_t> pids = PidsOf(stream);
  const size_t media = static_cast<size_t>(
      std::count_if(pids.begin(), pids.end(), [](uint16_t pid) { return pid >= 0x100; }));
  // In packets; the buffer holds 1394.
  const std::vector<std::vector<size_t>> sampleSizes = {
      {300}, {1394, 1}, {1395}, {1, 2, 200, 3}, {50, 50, 50, 50, 1500},
  };
  for (uint32_t repetition : {0u, 7u, 500u}) {
    const Bytes oneByOne =
        Recorded(stream, {1}, repetition, platform::JoinPath(TempDir(), "one-by-one.ts")).file;
    if (repetition == 0) {
      ASSERT_TRUE(oneByOne == stream);
    } else {
      ASSERT_EQ(oneByOne.size(), (media + 2 * ((media + repetition - 1) / repetition)) * 188);
      ASSERT_TRUE(oneByOne == WithTables(stream, repetition));
    }
    for (const std::vector<size_t>& sizes : sampleSizes) {
      const Recording r =
          Recorded(stream, sizes, repetition, platform::JoinPath(TempDir(), "samples.ts"));
      EXPECT_TRUE(r.file == oneByOne)
          << "repetition " << repetition << ", samples of " << sizes.front() << "... packets";
      EXPECT_EQ(r.written, r.file.size());
      EXPECT_EQ(r.lost, 0u);
      EXPECT_EQ(r.error, Result::Ok);
    }
  }
}

// A sample given in pieces, each in a buffer of its own (as a demultiplexer hands on the runs of
// packets where they lie), is written as the same sample in one piece: the tables inserted
// within any piece, in order.
TEST(FileWriter, ASampleInPiecesGivesTheBytesOfTheSampleInOne) {
  const Bytes stream = NumberedStream(3000);
  Tables t;
  for (uint32_t repetition : {0u, 7u, 500u}) {
    const Bytes whole =
        Recorded(stream, {300}, repetition, platform::JoinPath(TempDir(), "whole.ts")).file;
    for (size_t piecePackets : {1u, 2u, 37u}) {
      Graph g;
      const MediaKind kind = repetition ? MediaKind::TransportPackets : MediaKind::ProgramStream;
      Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(kind)));
      FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
      ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *writer->Input()), Result::Ok);
      if (repetition) {
        ASSERT_EQ(writer->SetTablePackets(t.pat.data(), t.pmt.data(), repetition), Result::Ok);
      }
      const std::string path = platform::JoinPath(TempDir(), "pieces.ts");
      ASSERT_EQ(writer->SetFileName(path), Result::Ok);
      ASSERT_EQ(g.Run(), Result::Ok);
      for (size_t at = 0; at < stream.size(); at += 300 * 188) {
        std::vector<Bytes> buffers;
        for (size_t p = at; p < std::min(stream.size(), at + 300 * 188); p += piecePackets * 188)
          buffers.emplace_back(stream.begin() + p,
                               stream.begin() + std::min({stream.size(), at + 300 * 188,
                                                          p + piecePackets * 188}));
        std::vector<iovec> pieces;
        for (Bytes& b : buffers) pieces.push_back(iovec{b.data(), b.size()});
        writer->ReceivePieces(*writer->Input(), pieces, false);
      }
      ASSERT_EQ(g.Stop(), Result::Ok);
      EXPECT_EQ(writer->GetBytesLost(), 0u);
      ASSERT_EQ(writer->SetFileName(""), Result::Ok);
      EXPECT_TRUE(ReadFile(path) == whole)
          << "repetition " << repetition << ", pieces of " << piecePackets << " packets";
    }
  }
}

// A demultiplexer hands the writer its batches as the runs of packets where they lie in its
// input (a packet the sender's samples cut is joined first): whatever the cut, the file is the
// recorded PIDs' packets in order with the tables, as from the packets one by one.
TEST(FileWriter, RunsFromADemultiplexerGiveTheFileWhateverTheCutOfItsInput) {
  TsWriter ts;
  Bytes recorded;
  for (int n = 0; n < 4000; ++n) {
    const uint16_t pid = n % 5 == 4 ? 0x200 : n % 3 ? 0x100 : 0x101;
    if (n % 11 == 0) {
      ts.PesPacket(pid, Bytes(100, uint8_t(n)), 27000 * int64_t(n));  // adaptation field
    } else {
      ts.Raw(pid, false, {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x5A});
    }
    if (pid != 0x200) recorded.insert(recorded.end(), ts.Data().end() - 188, ts.Data().end());
  }
  const Bytes& stream = ts.Data();
  const Bytes expected =
      Recorded(recorded, {1}, 500, platform::JoinPath(TempDir(), "one-by-one.ts")).file;
  ASSERT_FALSE(expected.empty());
  Tables t;
  for (size_t cut : {size_t(777), size_t(65536), size_t(100000), stream.size()}) {
    Graph g;
    Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(MediaKind::TransportPackets)));
    TsDemux* demux = AddTo(g, std::make_unique<TsDemux>());
    FileWriter* writer = AddTo(g, std::make_unique<FileWriter>());
    Pin* out = nullptr;
    ASSERT_EQ(demux->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets),
                                     &out),
              Result::Ok);
    ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *demux->Input()), Result::Ok);
    ASSERT_EQ(g.ConnectDirect(*out, *writer->Input()), Result::Ok);
    const std::vector<uint32_t> pids = {0x100, 0x101};
    ASSERT_EQ(out->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket), Result::Ok);
    ASSERT_EQ(writer->SetTablePackets(t.pat.data(), t.pmt.data(), 500), Result::Ok);
    const std::string path = platform::JoinPath(TempDir(), "demuxed.ts");
    ASSERT_EQ(writer->SetFileName(path), Result::Ok);
    ASSERT_EQ(g.Run(), Result::Ok);
    for (size_t at = 0; at < stream.size(); at += cut)
      feeder->Push(Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + cut)));
    ASSERT_EQ(g.Stop(), Result::Ok);
    EXPECT_EQ(writer->GetBytesLost(), 0u);
    ASSERT_EQ(writer->SetFileName(""), Result::Ok);
    EXPECT_TRUE(ReadFile(path) == expected) << "samples of " << cut << " bytes";
  }
}

// A write the file system cuts short (here at the process's file size limit) and the failing
// write after it: the file holds the bytes up to the limit in order, the writer counts exactly
// those as written and the rest as lost, and reports the error.
TEST(FileWriter, AWriteCutShortCountsWhatReachedTheFileAndLosesTheRest) {
  const Bytes stream = NumberedStream(3000);
  const Bytes whole = Recorded(stream, {1}, 500, platform::JoinPath(TempDir(), "whole.ts")).file;
  constexpr rlim_t kLimit = 100000;  // within a packet
  ASSERT_GT(whole.size(), 4 * kLimit);
  struct FileSizeLimit {
    rlimit before{};
    void (*handler)(int) = nullptr;
    FileSizeLimit() {
      getrlimit(RLIMIT_FSIZE, &before);
      handler = signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
      rlimit limit = before;
      limit.rlim_cur = kLimit;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &before);
      signal(SIGXFSZ, handler);
    }
  };
  for (size_t samplePackets : {size_t(1), size_t(300)}) {
    Recording r;
    {
      FileSizeLimit limit;
      r = Recorded(stream, {samplePackets}, 500, platform::JoinPath(TempDir(), "cut.ts"));
    }
    ASSERT_EQ(r.file.size(), kLimit) << samplePackets << " packets a sample";
    EXPECT_TRUE(std::equal(r.file.begin(), r.file.end(), whole.begin()));
    EXPECT_EQ(r.written, kLimit) << samplePackets << " packets a sample";
    EXPECT_EQ(r.written + r.lost, whole.size()) << samplePackets << " packets a sample";
    EXPECT_EQ(r.error, Result::IoError);
  }
}
