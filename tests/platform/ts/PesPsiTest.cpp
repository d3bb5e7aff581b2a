/*
 * Checks the PES and PSI readers and writers against byte arrays built by hand. Pes() builds a
 * well-formed packet, which the tests read back or spoil to see the parser refuse it. The
 * descriptor and stream walks keep their position between calls, so what is expected of Next(),
 * Offset(), Cut() and Broken() depends on the calls made before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ts/Pes.h"
#include "platform/ts/Psi.h"
#include "tests/platform/ts/TsTestSupport.h"

using namespace platform::ts;
using ts_test::Bytes;

namespace {

// A PES packet with a PTS (and a DTS when dts >= 0) and `stuffing` extra header bytes.
Bytes Pes(uint8_t streamId, int64_t pts, int64_t dts, size_t stuffing, const Bytes& data) {
  // Bytes 4, 5 and 8 are lengths, left at zero until the sizes are known.
  Bytes p{0, 0, 1, streamId, 0, 0, 0x80, uint8_t(dts >= 0 ? 0xC0 : 0x80), 0};
  uint8_t field[5];
  WriteTimestamp(field, dts >= 0 ? 3 : 2, pts);
  p.insert(p.end(), field, field + 5);
  if (dts >= 0) {
    WriteTimestamp(field, 1, dts);
    p.insert(p.end(), field, field + 5);
  }
  p.insert(p.end(), stuffing, 0xFF);
  // Must run before the data is appended, as it counts only what follows the nine fixed bytes: two
  // timestamps and 2 stuffing bytes give 5 + 5 + 2 = 12.
  p[8] = uint8_t(p.size() - 9);
  p.insert(p.end(), data.begin(), data.end());
  // The packet length leaves out the first six bytes. With that header of 12 and 3 data bytes the
  // packet has 24 bytes and the field holds 18.
  p[4] = uint8_t((p.size() - 6) >> 8);
  p[5] = uint8_t(p.size() - 6);
  return p;
}

TEST(TsPes, TimestampsRoundTripOver33Bits) {
  // The last value has all 33 bits set, so a bit lost in the split over five bytes would show.
  for (int64_t t : {int64_t(0), int64_t(90000), (int64_t(1) << 33) - 1}) {
    uint8_t field[5];
    WriteTimestamp(field, 2, t);
    EXPECT_EQ(field[0] >> 4, 2);
    EXPECT_EQ(field[0] & 1, 1);  // marker bits
    EXPECT_EQ(field[2] & 1, 1);
    EXPECT_EQ(field[4] & 1, 1);
    EXPECT_EQ(ReadTimestamp(field), t);
  }
}

TEST(TsPes, TimestampsMoveOnAcrossTheWrapAndKeepTheirPrefix) {
  const int64_t wrap = int64_t(1) << 33;
  for (int64_t t : {int64_t(0), wrap - 100}) {
    uint8_t field[5];
    WriteTimestamp(field, 3, t);
    AddToTimestamp(field, 250);
    EXPECT_EQ(field[0] >> 4, 3);
    // From wrap - 100, adding 250 must give 150; the carry out of bit 32 may not reach the prefix.
    EXPECT_EQ(ReadTimestamp(field), (t + 250) % wrap);
  }
}

TEST(TsPes, ReadsTheHeaderWithinItsBounds) {
  Bytes both = Pes(0xE0, 900000, 897000, 2, {1, 2, 3});
  PesHeader h;
  ASSERT_TRUE(ParsePesHeader(both.data(), both.size(), &h));
  EXPECT_EQ(h.streamId, 0xE0);
  EXPECT_EQ(h.pts, 900000);
  EXPECT_EQ(h.dts, 897000);
  // Where the fields lie, for a caller that rewrites them in place.
  EXPECT_EQ(ReadTimestamp(both.data() + h.ptsOffset), 900000);
  EXPECT_EQ(ReadTimestamp(both.data() + h.dtsOffset), 897000);
  // The first bytes of a packet will do while they hold the whole header.
  ASSERT_TRUE(ParsePesHeader(both.data(), h.payloadOffset, &h));
  EXPECT_EQ(h.dts, 897000);
  // The header ends at 9 + 12 = 21 bytes, so 21 bytes are enough and 20 are refused.
  EXPECT_FALSE(ParsePesHeader(both.data(), h.payloadOffset - 1, &h));
  // Parses again so that the offset used next comes from a call that succeeded.
  ASSERT_TRUE(ParsePesHeader(both.data(), both.size(), &h));
  EXPECT_EQ(Bytes(both.begin() + long(h.payloadOffset), both.end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(PesTotalLength(both.data()), both.size());

  Bytes ptsOnly = Pes(0xC0, 1234, -1, 0, {7});
  ASSERT_TRUE(ParsePesHeader(ptsOnly.data(), ptsOnly.size(), &h));
  EXPECT_EQ(h.pts, 1234);
  EXPECT_EQ(h.dts, -1);
  // Offset 0 can stand for "no DTS" because the start code lies there.
  EXPECT_EQ(h.dtsOffset, 0u);

  Bytes padding{0, 0, 1, 0xBE, 0, 2, 0xFF, 0xFF};  // no optional header
  ASSERT_TRUE(ParsePesHeader(padding.data(), padding.size(), &h));
  EXPECT_EQ(h.payloadOffset, 6u);

  struct Case {
    const char* what;
    Bytes pes;
  } bad[] = {
      {"no start code", Bytes{0, 0, 2, 0xE0, 0, 0, 0x80, 0, 0}},
      {"flags 01 (DTS alone)", [] {
         Bytes p = Pes(0xE0, 1, -1, 0, {});
         p[7] = 0x40;
         return p;
       }()},
      {"header too short for the PTS", [] {
         Bytes p = Pes(0xE0, 1, -1, 0, {});
         // One less than the five bytes a PTS takes.
         p[8] = 4;
         return p;
       }()},
      {"header runs past the packet", [] {
         Bytes p = Pes(0xE0, 1, -1, 0, {});
         // 9 + 200 lies far beyond the 14 bytes of this packet.
         p[8] = 200;
         return p;
       }()},
      {"no marker bits '10'", [] {
         Bytes p = Pes(0xE0, 1, -1, 0, {});
         p[6] = 0x40;
         return p;
       }()},
  };
  for (const Case& c : bad) EXPECT_FALSE(ParsePesHeader(c.pes.data(), c.pes.size(), &h)) << c.what;
  Bytes unbounded = Pes(0xE0, 1, -1, 0, {});
  // A length field of 0 leaves the size open; the total is then reported as 0, not as 6.
  unbounded[4] = unbounded[5] = 0;
  EXPECT_EQ(PesTotalLength(unbounded.data()), 0u);
}

TEST(TsPsi, PatLoopReadsWholeEntriesOnly) {
  Bytes data{0x00, 0x00, 0xE0, 0x10,  // network PID 0x10
             0x12, 0x34, 0xFF, 0xFF,  // program 0x1234, PID 0x1FFF (reserved bits set)
             0x00, 0x05, 0xE1};       // a cut entry: ignored
  // 11 bytes hold two entries of four bytes; the last three are left out of the count.
  PatLoop loop(data.data(), data.size());
  ASSERT_EQ(loop.Count(), 2u);
  std::vector<PatEntry> entries(loop.begin(), loop.end());
  EXPECT_EQ(entries[0].programNumber, 0);
  EXPECT_EQ(entries[0].pid, 0x10);
  EXPECT_EQ(entries[1].programNumber, 0x1234);
  EXPECT_EQ(entries[1].pid, 0x1FFF);
  // A null pointer gives an empty loop even when the size claims two entries.
  EXPECT_EQ(PatLoop(nullptr, 8).Count(), 0u);
}

TEST(TsPsi, DescriptorLoopStopsAtTheFirstDescriptorThatRunsPast) {
  Bytes loop{0x09, 2, 0x0B, 0x00,  // CA descriptor
             0x52, 1, 0x07,        // stream identifier
             0x0A, 9, 1, 2};       // claims 9 bytes, has 2
  DescriptorLoop walk(loop.data(), loop.size());
  Descriptor d;
  ASSERT_TRUE(walk.Next(&d));
  EXPECT_EQ(d.tag, 0x09);
  EXPECT_EQ(Bytes(d.body, d.body + d.length), (Bytes{0x0B, 0x00}));
  ASSERT_TRUE(walk.Next(&d));
  EXPECT_EQ(d.tag, 0x52);
  EXPECT_FALSE(walk.Next(&d));
  EXPECT_TRUE(walk.Broken());
  // The failed step still fills in tag and length, so a caller can report what broke, but the body
  // is null because its bytes are not all there.
  EXPECT_EQ(d.tag, 0x0A);
  EXPECT_EQ(d.length, 9);
  EXPECT_EQ(d.body, nullptr);
  EXPECT_FALSE(walk.Next(&d));  // the walk ended there

  EXPECT_FALSE(DescriptorsFit(loop.data(), loop.size()));
  // 4 + 3 = 7 bytes end exactly behind the second descriptor.
  EXPECT_TRUE(DescriptorsFit(loop.data(), 7));
  EXPECT_FALSE(DescriptorsFit(loop.data(), 8));  // one byte left over
  EXPECT_TRUE(DescriptorsFit(loop.data(), 0));
}

TEST(TsPsi, PmtProgramAndStreamLoopReportWhereTheyBreak) {
  // The data starts at the PCR PID, without section header or CRC. The lengths sit in the low 12
  // bits, so 0xF0, 0x04 means 4.
  Bytes pmt{0xE1, 0x00,              // PCR PID 0x100
            0xF0, 0x04, 0x09, 2, 0x0B, 0x00,  // program info: a CA descriptor
            0x02, 0xE1, 0x00, 0xF0, 0x00,     // video 0x100, no descriptors
            0x04, 0xE1, 0x01, 0xF0, 0x03, 0x52, 1, 0x07,  // audio 0x101, one descriptor
            0x06, 0xE1};                      // a cut entry
  PmtProgram program;
  ASSERT_TRUE(ReadPmtProgram(pmt.data(), pmt.size(), &program));
  EXPECT_EQ(program.pcrPid, 0x100);
  EXPECT_EQ(program.infoLength, 4);
  EXPECT_TRUE(program.infoFits);
  StreamEntry e;
  ASSERT_TRUE(program.streams.Next(&e));
  EXPECT_EQ(e.streamType, 0x02);
  EXPECT_EQ(e.pid, 0x100);
  EXPECT_EQ(e.infoLength, 0);
  ASSERT_TRUE(program.streams.Next(&e));
  EXPECT_EQ(e.pid, 0x101);
  EXPECT_TRUE(e.infoFits);
  EXPECT_EQ(e.info[0], 0x52);
  // Counted from the start of the stream loop, not of the data: 5 bytes for the video entry and 5
  // + 3 for the audio one.
  EXPECT_EQ(program.streams.Offset(), 13u);
  EXPECT_FALSE(program.streams.Next(&e));
  // Tells a loop that ends in a partial entry from one that ends cleanly; the two bytes left
  // cannot hold the five of an entry head.
  EXPECT_TRUE(program.streams.Cut());

  // Descriptors that run past the loop: the entry comes, marked, and is the last one.
  Bytes over{0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x09, 1, 2};
  ASSERT_TRUE(ReadPmtProgram(over.data(), over.size(), &program));
  ASSERT_TRUE(program.streams.Next(&e));
  EXPECT_FALSE(e.infoFits);
  EXPECT_EQ(e.infoLength, 9);
  EXPECT_FALSE(program.streams.Next(&e));
  // The entry head was whole, so this is not a cut; only infoFits reports the overrun.
  EXPECT_FALSE(program.streams.Cut());

  // Program info past the data: no stream loop at all.
  Bytes info{0xE1, 0x00, 0xF0, 0x20, 0x02, 0xE1, 0x00, 0xF0, 0x00};
  // The read succeeds because the four fixed bytes are there. The info claims 32 bytes and 5
  // follow, so the start of the streams is unknown, and the bytes that look like a video entry
  // must not be taken for one.
  ASSERT_TRUE(ReadPmtProgram(info.data(), info.size(), &program));
  EXPECT_FALSE(program.infoFits);
  EXPECT_FALSE(program.streams.Next(&e));

  // One byte short of the fixed part.
  EXPECT_FALSE(ReadPmtProgram(pmt.data(), 3, &program));
}

}  // namespace
