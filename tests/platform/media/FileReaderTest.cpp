/*
 * Exercises the file-backed sources by writing small files to a temporary folder, playing them
 * through a graph into a sink that records what arrives, and comparing bytes, discontinuity marks
 * and end-of-stream counts. Each graph test loads its file before running the graph, waits on the
 * sink for a byte count or the end of the stream, and stops the graph before the last checks. The
 * pacer test needs no graph or file: it passes in stream and clock times as plain numbers.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <thread>

#include "platform/core/Path.h"
#include "platform/media/FileReader.h"
#include "platform/media/Graph.h"
#include "platform/ts/PcrPacer.h"
#include "platform/media/TsReplaySource.h"
#include "tests/platform/media/TestSink.h"

using namespace platform::media;
using namespace media_test;

namespace {

// Each packet is filled with one value, seed + i modulo 256, so a lost, repeated or swapped
// neighbour shows up when the bytes are compared. The values repeat after 256 packets.
Bytes Packets(int count, uint8_t seed) {
  TsWriter ts;
  for (int i = 0; i < count; ++i) ts.Raw(0x100, i == 0, Bytes(184, static_cast<uint8_t>(seed + i)));
  return ts.Data();
}

// An existing file is truncated. A failed ASSERT here leaves only this helper, so the calling test
// would go on without its file.
void WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
}


}  // namespace

TEST(FileReader, FollowsAGrowingFileWithWholePackets) {
  std::string path = platform::JoinPath(TempDir(), "growing.ts");
  Bytes all = Packets(400, 1);
  // 1930 bytes: ten whole packets (1880) and 50 bytes of the eleventh, which the reader must hold
  // back until the rest is written.
  WriteFile(path, Bytes(all.begin(), all.begin() + 188 * 10 + 50));  // ends inside a packet
  SourceGraph<TsReader> g;
  EXPECT_TRUE(g.source->IsFollowing()) << "the transport-stream reader follows by default";
  ASSERT_EQ(g.source->Load(path), Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  ASSERT_TRUE(g.sink->WaitForBytes(188 * 10));
  // Grow the file in steps that do not end on packet boundaries, as a recording does.
  FILE* f = fopen(path.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  for (size_t off = 188 * 10 + 50; off < all.size();) {
    size_t n = std::min<size_t>(1000, all.size() - off);
    fwrite(all.data() + off, 1, n, f);
    // Without the flush the bytes could stay in stdio's buffer, unseen by the reader, and the wait
    // below would time out.
    fflush(f);
    off += n;
    // After the first step off is 2930, so 15 whole packets (2820 bytes) are due and 110 bytes
    // must wait.
    size_t whole = off - off % 188;
    ASSERT_TRUE(g.sink->WaitForBytes(whole));
  }
  fclose(f);
  ASSERT_TRUE(g.sink->WaitForBytes(all.size()));
  uint64_t size = 0, position = 0;
  ASSERT_EQ(g.source->GetSizeAndPosition(&size, &position), Result::Ok);
  EXPECT_EQ(size, all.size());
  EXPECT_EQ(position, all.size());
  ASSERT_EQ(g.graph.Stop(), Result::Ok);
  EXPECT_EQ(g.sink->AllBytes(), all);
  for (const Received& r : g.sink->Samples()) EXPECT_EQ(r.data.size() % 188, 0u);
  EXPECT_EQ(g.sink->EndOfStreams(), 0) << "a followed file does not end";
}

TEST(FileReader, PlainReaderEndsAtTheEndAndSeeksByBytes) {
  std::string path = platform::JoinPath(TempDir(), "plain.mpg");
  Bytes data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  WriteFile(path, data);
  SourceGraph<FileReader> g;
  EXPECT_FALSE(g.source->IsFollowing());
  EXPECT_EQ(g.source->Load(platform::JoinPath(TempDir(), "missing.mpg")), Result::NotFound);
  ASSERT_EQ(g.source->Load(path), Result::Ok);
  ASSERT_EQ(g.source->SetPosition(1000), Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  ASSERT_TRUE(g.sink->WaitForEndOfStream());
  EXPECT_EQ(g.sink->AllBytes(), Bytes(data.begin() + 1000, data.end()));
  EXPECT_TRUE(g.sink->Samples().front().discontinuity);
  // The end of the stream does not stop the graph, so loading is still refused until Stop.
  EXPECT_EQ(g.source->Load(path), Result::WrongState);
  ASSERT_EQ(g.graph.Stop(), Result::Ok);
  EXPECT_EQ(g.source->SetPosition(10'000'000), Result::Ok);
  uint64_t size = 0, position = 0;
  ASSERT_EQ(g.source->GetSizeAndPosition(&size, &position), Result::Ok);
  EXPECT_EQ(position, size) << "a position past the end is limited to the size";
}

TEST(FileReader, TransportReaderFindsThePacketSyncInADamagedFile) {
  std::string path = platform::JoinPath(TempDir(), "damaged.ts");
  Bytes packets = Packets(50, 7);
  // None of these five bytes is the sync byte 0x47, so the first packet starts at offset 5.
  Bytes file = {0x12, 0x34, 0x00, 0x99, 0x01};
  file.insert(file.end(), packets.begin(), packets.end());
  WriteFile(path, file);
  SourceGraph<TsReader> g;
  // This reader follows by default and would then send no end of stream to wait for.
  g.source->SetFollow(false);
  ASSERT_EQ(g.source->Load(path), Result::Ok);
  ASSERT_EQ(g.source->SetPosition(190), Result::Ok);  // down to a packet boundary: 188
  ASSERT_EQ(g.source->SetPosition(0), Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  ASSERT_TRUE(g.sink->WaitForEndOfStream());
  EXPECT_EQ(g.sink->AllBytes(), packets);
}

TEST(TsReplaySource, LoopsOverTheFileMarkingEachNewPass) {
  std::string path = platform::JoinPath(TempDir(), "replay.ts");
  Bytes packets = Packets(30, 3);
  WriteFile(path, packets);
  SourceGraph<TsReplaySource> g;
  g.source->SetLoop(true);
  g.source->SetPaced(false);
  ASSERT_EQ(g.source->Load(path), Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  // Three passes of 30 packets, 16920 bytes, contain at least two restarts and keep both
  // comparisons below within the received data.
  ASSERT_TRUE(g.sink->WaitForBytes(3 * packets.size()));
  ASSERT_EQ(g.graph.Stop(), Result::Ok);
  Bytes got = g.sink->AllBytes();
  EXPECT_TRUE(std::equal(packets.begin(), packets.end(), got.begin()));
  EXPECT_TRUE(std::equal(packets.begin(), packets.end(), got.begin() + packets.size()));
  int marked = 0;
  for (const Received& r : g.sink->Samples()) marked += r.discontinuity;
  // Only a lower bound holds, as the source keeps looping until Stop takes effect.
  EXPECT_GE(marked, 2);
  EXPECT_EQ(g.sink->EndOfStreams(), 0);
}

TEST(PcrPacer, WaitsForTheStreamsOwnTimeAndRebasesOnJumps) {
  platform::ts::PcrPacer pacer;
  // The steps share one pacer and depend on their order, since each delay is measured from the
  // base an earlier step set. PCR runs at 27 MHz, 27 ticks per microsecond: 2'700'000 ticks past
  // the base are due 100'000 us after it, so at 5'150'000 that moment is already 50'000 us gone.
  struct Step {
    int64_t pcr, nowUs, delayUs;
  } steps[] = {
      {27'000'000, 5'000'000, 0},         // the first PCR sets the base
      {27'000'000 + 2'700'000, 5'000'000, 100'000},  // 100 ms of stream, no time passed
      {27'000'000 + 2'700'000, 5'150'000, 0},        // late: no waiting
      {27'000'000 + 270'000'000, 5'200'000, 0},      // 10 s ahead: a jump, new base
      {27'000'000 + 270'000'000 + 27'000, 5'200'000, 1'000},
      {1'000, 5'300'000, 0},  // back in time (a loop): new base
      {28'000, 5'300'000, 1'000},
  };
  for (const Step& s : steps) EXPECT_EQ(pacer.DelayUs(s.pcr, s.nowUs), s.delayUs) << s.pcr;
}
