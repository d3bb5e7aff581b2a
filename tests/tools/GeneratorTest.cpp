// The generator's pieces on small, hand-made input: codings against the values the standards
// give, the packetiser and multiplexer against an independent reading of their output, and the
// elementary-stream splitters against malformed encoder output.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/ts/SectionWriter.h"
#include "tests/tools/TsCheck.h"
#include "tools/demo/ByteWriter.h"
#include "tools/demo/DvbTime.h"
#include "tools/demo/ElementaryStream.h"
#include "tools/demo/NetworkTables.h"
#include "tools/demo/PesPacket.h"
#include "tools/demo/Teletext.h"
#include "tools/demo/TimeTables.h"
#include "tools/demo/TsMultiplexer.h"
#include "tools/demo/TsPacketiser.h"

using namespace demo;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks the encoder twice: against fixed values, and by decoding with the test's own decoder,
// which shares no code with the one under test.
TEST(TeletextCoding, HammingMatchesTheStandardsTableAndDecodes) {
  const uint8_t table[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                             0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
  for (uint8_t n = 0; n < 16; ++n) {
    EXPECT_EQ(Hamming84(n), table[n]) << int(n);
    EXPECT_EQ(demotest::Hamming84Decode(Hamming84(n)), n);
  }
}

// Bit 7 is set when the seven data bits hold an even number of ones: 'a' (0x61, three ones) stays
// 0x61, while 'c' (0x63, four ones) becomes 0xE3.
TEST(TeletextCoding, TextHasOddParityAndBitsReverse) {
  for (int c = 0; c < 128; ++c) {
    uint8_t coded = OddParity(uint8_t(c));
    EXPECT_EQ(coded & 0x7F, c);
    EXPECT_TRUE(__builtin_popcount(coded) & 1) << c;
  }
  EXPECT_EQ(ReverseBits(0x01), 0x80);
  EXPECT_EQ(ReverseBits(0x27), 0xE4);  // the framing code as EN 300 472 sends it
}

// Page 0x888 with sub-code 3 and the subtitle flag. The first ten bytes are Hamming coded and the
// text starts at byte 10, which leaves 32 of the 42 bytes for characters.
TEST(TeletextCoding, HeaderCarriesPageSubCodeAndSubtitleFlag) {
  TeletextPacket p = HeaderPacket({0x888, 0x0003, true}, "header");
  EXPECT_EQ(demotest::Hamming84Decode(p[0]), 0);  // magazine 8 is sent as 0, row 0
  EXPECT_EQ(demotest::Hamming84Decode(p[1]), 0);
  EXPECT_EQ(demotest::Hamming84Decode(p[2]), 8);            // units
  EXPECT_EQ(demotest::Hamming84Decode(p[3]), 8);            // tens
  EXPECT_EQ(demotest::Hamming84Decode(p[4]), 3);            // S1
  EXPECT_EQ(demotest::Hamming84Decode(p[5]) & 0x08, 0x08);  // C4 erase page
  EXPECT_EQ(demotest::Hamming84Decode(p[7]) & 0x08, 0x08);  // C6 subtitle
  EXPECT_EQ(p[10] & 0x7F, 'h');
  EXPECT_EQ(p[41] & 0x7F, ' ');  // short text is padded with spaces

  // The address is a magazine of three bits and a row of five, spread over two nibbles. For
  // magazine 1, row 23 (binary 10111) the first nibble is 1 | 1 << 3 = 9 and the second 23 >> 1 =
  // 11; back again, 9 >> 3 | 11 << 1 = 23.
  TeletextPacket row = RowPacket(1, 23, "x");
  int a = demotest::Hamming84Decode(row[0]), b = demotest::Hamming84Decode(row[1]);
  EXPECT_EQ(a & 7, 1);
  EXPECT_EQ((a >> 3) | b << 1, 23);
}

// 750516300 seconds are 8686 whole days and 45900 seconds. The Julian date of 1 January 1970 is
// 40587, and 40587 + 8686 = 49273 = 0xC079. The time of day follows in BCD, so 12:45:00 reads 12
// 45 00 in hex.
TEST(DvbTime, EncodesTheStandardsExample) {
  // 13 October 1993, 12:45:00: MJD 0xC079.
  EXPECT_EQ(EncodeUtcTime(750516300), (Bytes{0xC0, 0x79, 0x12, 0x45, 0x00}));
  EXPECT_EQ(EncodeDuration(3600 + 45 * 60 + 30), (Bytes{0x01, 0x45, 0x30}));
}

TEST(DvbTime, ParsesOnlyWholeUtcTimes) {
  int64_t t = 0;
  ASSERT_TRUE(ParseUtc("1993-10-13T12:45:00Z", t));
  EXPECT_EQ(t, 750516300);
  EXPECT_EQ(FormatUtc(t), "1993-10-13T12:45:00Z");
  // Each string breaks one rule: missing or trailing characters, a day or hour that a lenient
  // conversion would roll over into the next month or day, or a year out of range. 2040 lies past
  // 22 April 2038, the last day a 16-bit Julian date can hold.
  for (const char* bad : {"", "1993-10-13 12:45:00", "1993-10-13T12:45:00", "1993-10-13T12:45:00Zx",
                          "1993-02-30T00:00:00Z", "1993-10-13T24:00:00Z", "1969-12-31T23:59:59Z",
                          "2040-01-01T00:00:00Z", "93-10-13T12:45:00Z"})
    EXPECT_FALSE(ParseUtc(bad, t)) << bad;
}

// The clocks change at 01:00 UTC. One second earlier the old offset still holds, and at the
// instant itself the new one does, with timeOfChange already pointing at the next change, into the
// following year if need be.
TEST(TimeTables, LocalOffsetFollowsSummerTime) {
  int64_t change = 0;
  ASSERT_TRUE(ParseUtc("2025-03-30T01:00:00Z", change));
  LocalTimeOffset winter = LocalTimeAt(change - 1), summer = LocalTimeAt(change);
  EXPECT_EQ(winter.offsetMinutes, 60);
  EXPECT_EQ(winter.timeOfChange, change);
  EXPECT_EQ(winter.nextOffsetMinutes, 120);
  EXPECT_EQ(summer.offsetMinutes, 120);
  int64_t autumn = 0, spring = 0;
  ASSERT_TRUE(ParseUtc("2025-10-26T01:00:00Z", autumn));
  ASSERT_TRUE(ParseUtc("2026-03-29T01:00:00Z", spring));
  EXPECT_EQ(summer.timeOfChange, autumn);
  EXPECT_EQ(LocalTimeAt(autumn).timeOfChange, spring);

  Bytes tot = BuildTot(change);
  // A CRC taken over a section together with its own CRC field comes out as 0 when the section is
  // intact.
  EXPECT_EQ(demotest::Crc32(tot.data(), tot.size()), 0u);
  // Header, UTC time, length of the descriptor loop, one local time offset descriptor (2 + 13
  // bytes) and CRC: 29 bytes. The TDT has only the first two parts and no CRC, hence 8.
  EXPECT_EQ(tot.size(), 3u + 5 + 2 + 15 + 4);
  EXPECT_EQ(BuildTdt(change).size(), 8u);
}

TEST(SectionWriter, FramesLengthAndCrcAndRefusesOversizedSections) {
  Bytes section = platform::ts::WriteLongSection({0x42, true, 0x1234, 7, 1, 2}, Bytes(10, 0xAB));
  // Eight header bytes, ten of body and four of CRC make 22; the length field does not count the
  // first three bytes and so holds 19.
  ASSERT_EQ(section.size(), 8u + 10 + 4);
  EXPECT_EQ(section[1], 0xF0);
  EXPECT_EQ(section[2], section.size() - 3);
  // Two reserved bits, the version in bits 5 to 1 and the current_next flag: 0xC1 | 0x0E = 0xCF.
  EXPECT_EQ(section[5], 0xC1 | 7 << 1);
  EXPECT_EQ(demotest::Crc32(section.data(), section.size()), 0u);
  EXPECT_EQ(platform::ts::WriteLongSection({0x02, false, 1, 0, 0, 0}, {})[1], 0xB0);
  // The longest body that fits: 8 + (limit - 9) + 4 = 1024 means a limit of 1021, the total
  // without the first three bytes. One byte more has to give an empty result, not a cut-off
  // section.
  EXPECT_EQ(platform::ts::WriteLongSection({0x42, true, 1, 0, 0, 0}, Bytes(platform::ts::kMaxPsiSectionLength - 9)).size(), 1024u);
  EXPECT_TRUE(platform::ts::WriteLongSection({0x42, true, 1, 0, 0, 0}, Bytes(platform::ts::kMaxPsiSectionLength - 8)).empty());
  EXPECT_TRUE(platform::ts::WriteShortSection(0x70, Bytes(platform::ts::kMaxPsiSectionLength + 1), false).empty());
}

// A length is known only when its field is closed, so the End call is where an overflow shows, and
// Ok() reports it. 255 is the most an 8-bit descriptor length can hold and 4095 the most for 12
// bits, so the tests use 256 and 4096 to go one over.
TEST(ByteWriter, RefusesLengthsTheirFieldsCannotHold) {
  CByteWriter fits;
  size_t d = fits.BeginDescriptor(0x48);
  fits.Bytes(Bytes(255, 'a'));
  fits.EndDescriptor(d);
  EXPECT_TRUE(fits.Ok());
  EXPECT_EQ(fits.Data()[1], 255);

  CByteWriter descriptor;
  d = descriptor.BeginDescriptor(0x48);
  descriptor.Bytes(Bytes(256, 'a'));
  descriptor.EndDescriptor(d);
  EXPECT_FALSE(descriptor.Ok());

  CByteWriter loop;
  size_t l = loop.BeginLength12(0xF);
  loop.Bytes(Bytes(4096, 0));
  loop.EndLength12(l);
  EXPECT_FALSE(loop.Ok());
}

TEST(NetworkTables, DeliveryDescriptorsCodeTheTuning) {
  const std::vector<MultiplexDef>& set = DemoSet();
  ASSERT_EQ(set.size(), 4u);
  // In the order of DemoSet(): an added or moved multiplex needs its row here. Whole descriptors
  // are compared, so a field that is one bit off shows up.
  const Bytes expected[4] = {
      {0x43, 0x0B, 0x01, 0x18, 0x36, 0x00, 0x01, 0x92, 0x81, 0x02, 0x75, 0x00, 0x03},
      {0x43, 0x0B, 0x01, 0x25, 0x51, 0x50, 0x01, 0x92, 0xA6, 0x02, 0x20, 0x00, 0x04},
      {0x44, 0x0B, 0x03, 0x46, 0x00, 0x00, 0xFF, 0xF2, 0x05, 0x00, 0x69, 0x00, 0x0F},
      {0x5A, 0x0B, 0x03, 0x04, 0x18, 0x40, 0x1F, 0x41, 0x1A, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(DeliveryDescriptor(set[i].tuning), expected[i]) << set[i].name;
  // A code rate the tables do not know must give no descriptor at all, as a wrong one would tune
  // receivers wrongly.
  TuningDef unknown = set[0].tuning;
  unknown.fec = "11/12";
  EXPECT_TRUE(DeliveryDescriptor(unknown).empty());
}

// The time stamps are the smallest, half a second at 90 kHz, all 33 bits set, and a mixed pattern
// that also needs bit 32. They are sent in pieces with marker bits between, so a wrong shift would
// alter at least one.
TEST(PesPacket, CarriesThe33BitPtsAndLimitsItsLength) {
  for (int64_t pts : {int64_t(0), int64_t(45000), int64_t(0x1FFFFFFFF), int64_t(0x123456789)}) {
    Bytes pes = BuildPes(kAudioStreamId, pts, Bytes(100, 1));
    EXPECT_EQ(demotest::PesPts(pes), pts);
    // The length field does not count the six bytes up to and including itself.
    EXPECT_EQ(size_t(pes[4] << 8 | pes[5]), pes.size() - 6);
  }
  // 70000 bytes exceed the 65535 that 16 bits can express. Only video may then state 0 for an open
  // length; an audio packet has to be refused.
  EXPECT_TRUE(BuildPes(kAudioStreamId, 0, Bytes(70000)).empty());
  Bytes video = BuildPes(kVideoStreamId, 0, Bytes(70000));
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video[4] | video[5], 0);  // unbounded video PES
}

// The payload bytes of packets made by the packetiser, read back independently.
Bytes Reassemble(const std::vector<TsPacket>& packets) {
  Bytes out;
  for (const TsPacket& p : packets) {
    const uint8_t* b = p.bytes.data();
    // Without an adaptation field the payload starts after the four header bytes. With one, its
    // length byte and that many bytes come in between: a length of 7 puts the payload at 5 + 7 =
    // 12.
    size_t at = (b[3] & 0x20) ? 5 + b[4] : 4;
    EXPECT_LE(at, 188u);
    // EXPECT_LE does not stop the function, so this keeps a bad length from forming a range past
    // the packet's end.
    if (at < 188) out.insert(out.end(), b + at, b + 188);
  }
  return out;
}

// One unit to cut up; extra is the number of packets asked for beyond the fewest that can hold it.
struct PacketiseCase {
  size_t size;
  bool flags;  // PCR, random access and discontinuity on the first packet
  bool psi;
  int extra;
};

TEST(TsPacketiser, CutsUnitsIntoPacketsThatReadBack) {
  // The sizes sit on both sides of the limits: 184 bytes fill one packet and 185 need two. With a
  // PCR the adaptation field takes 8 bytes (length, flags, six of PCR), which moves the limit to
  // 176. Twenty bytes over 16 packets test heavy stuffing.
  const PacketiseCase cases[] = {
      {1, false, false, 0},   {184, false, false, 0}, {185, false, false, 0},
      {176, true, false, 0},  {177, true, false, 0},  {1000, true, false, 3},
      {20, false, false, 15}, {17, false, true, 0},   {400, false, true, 2}};
  for (const PacketiseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " flags " << c.flags << " psi " << c.psi
                                    << " extra " << c.extra);
    TsUnit unit;
    unit.pid = 0x0123;
    unit.payload.resize(c.size);
    // Counting bytes make a lost, doubled or swapped piece visible, which a constant filling would
    // hide.
    std::iota(unit.payload.begin(), unit.payload.end(), uint8_t(1));
    unit.pcr = unit.randomAccess = unit.discontinuity = c.flags;
    unit.psi = c.psi;
    unit.extraPackets = c.extra;
    // Adding 183 rounds the division up. For 1000 bytes with flags: 1 + (824 + 183) / 184 = 6
    // packets, and with 3 extra 9.
    size_t first = c.flags ? 176 : 184;
    int minimum = c.size <= first ? 1 : 1 + int((c.size - first + 183) / 184);
    EXPECT_EQ(MinPackets(unit), minimum);
    CTsPacketiser packetiser;
    std::vector<TsPacket> packets = packetiser.Packetise(unit);
    ASSERT_EQ(int(packets.size()), minimum + c.extra);
    for (size_t i = 0; i < packets.size(); ++i) {
      const uint8_t* b = packets[i].bytes.data();
      EXPECT_EQ(b[0], 0x47);
      EXPECT_EQ((b[1] & 0x1F) << 8 | b[2], 0x0123);
      EXPECT_EQ(bool(b[1] & 0x40), i == 0);
      // A new packetiser counts from 0, and the counter rises with each packet since all of them
      // carry payload.
      EXPECT_EQ(b[3] & 0x0F, int(i % 16));
      EXPECT_EQ(packets[i].hasPcr, i == 0 && c.flags);
    }
    if (c.flags) {
      // Discontinuity, random access and PCR flag, in this order.
      EXPECT_EQ(packets[0].bytes[5], 0x80 | 0x40 | 0x10);
    }
    Bytes back = Reassemble(packets);
    ASSERT_GE(back.size(), c.size);
    // Equality from the first byte also means that the packetiser adds no pointer_field: a section
    // unit must bring its own.
    EXPECT_TRUE(std::equal(unit.payload.begin(), unit.payload.end(), back.begin()));
    // Only sections are followed by 0xFF bytes in the payload.
    EXPECT_EQ(back.size() > c.size, c.psi);
    for (size_t k = c.size; k < back.size(); ++k) EXPECT_EQ(back[k], 0xFF);
  }
}

// Three refusals: nothing to send, fewer bytes than packets (each needs at least one), and a unit
// marked wholePackets whose 200 bytes are no multiple of 184.
TEST(TsPacketiser, RefusesUnitsItCannotCarry) {
  CTsPacketiser packetiser;
  TsUnit unit;
  unit.pid = 0x100;
  EXPECT_TRUE(packetiser.Packetise(unit).empty());  // no payload
  unit.payload.assign(5, 0);
  unit.extraPackets = 5;  // six packets for five bytes
  EXPECT_TRUE(packetiser.Packetise(unit).empty());
  unit.extraPackets = 0;
  unit.wholePackets = true;
  unit.payload.assign(200, 0);
  EXPECT_TRUE(packetiser.Packetise(unit).empty());
}

TEST(TsPacketiser, PcrReadsBack) {
  TsUnit unit;
  unit.pid = 0x200;
  unit.pcr = true;
  unit.payload.assign(10, 0);
  CTsPacketiser packetiser;
  TsPacket packet = packetiser.Packetise(unit).at(0);
  // A PCR is a 33-bit base times 300 plus an extension of 0 to 299. 299 is the largest value with
  // base 0, and the last one is the largest that can be coded at all.
  for (uint64_t pcr :
       {uint64_t(0), uint64_t(299), uint64_t(27000000) * 12 + 123, (uint64_t(1) << 33) * 300 - 1}) {
    // Written over the packet in place, which works because the unit asked for a PCR and its
    // packet has the field already.
    WritePcr(packet, pcr);
    demotest::Packet read = demotest::ParsePacket(packet.bytes.data());
    EXPECT_TRUE(read.hasPcr);
    EXPECT_EQ(read.pcr, pcr);
  }
}

// The stream is played in a loop, so a PID's continuity counter must run on from its last packet
// to its first. It counts modulo 16, hence the total for each PID has to be a multiple of 16.
TEST(AlignContinuity, GrowsUnitsToMultiplesOf16PerPid) {
  std::vector<TsUnit> units;
  // Three units of one packet each: 13 extra packets are needed to reach 16, and the 300 bytes are
  // enough to give each packet some.
  for (int i = 0; i < 3; ++i) units.push_back(TsUnit{0x20, Bytes(100, 1)});
  // Four units of four full packets make 16 already, so these need no growth, which wholePackets
  // would not permit.
  for (int i = 0; i < 4; ++i) {
    TsUnit teletext{0x30, Bytes(4 * 184, 2)};
    teletext.wholePackets = true;
    units.push_back(teletext);
  }
  std::string error;
  ASSERT_TRUE(AlignContinuity(units, error)) << error;
  std::map<uint16_t, int> totals;
  for (const TsUnit& unit : units) totals[unit.pid] += MinPackets(unit) + unit.extraPackets;
  EXPECT_EQ(totals[0x20], 16);
  EXPECT_EQ(totals[0x30], 16);

  // One byte cannot be spread over 16 packets. The message names the PID in decimal, 0x40 being
  // 64.
  std::vector<TsUnit> stuck = {TsUnit{0x40, Bytes(1, 0)}};
  EXPECT_FALSE(AlignContinuity(stuck, error));
  EXPECT_NE(error.find("64"), std::string::npos) << error;
  // Three full packets stay three: units with wholePackets cannot be stretched, however many bytes
  // they have.
  std::vector<TsUnit> teletext(3, TsUnit{0x50, Bytes(184, 0)});
  for (TsUnit& unit : teletext) unit.wholePackets = true;
  EXPECT_FALSE(AlignContinuity(teletext, error));
}

// Times are in 90 kHz ticks: the loop lasts one second and the video may be sent up to 100 ms
// before its time stamp. The output is then read packet by packet and checked against what was put
// in.
TEST(TsMultiplexer, PlacesUnitsBetweenReadyAndDeadlineWithPcrsOfTheirSlot) {
  constexpr int64_t kLoop = 90000, kLead = 9000;
  CTsMultiplexer multiplexer(kLoop);
  std::map<uint16_t, Bytes> sent;
  // A picture every 40 ms, with numbers 0, 12 and 24 much larger than the rest to load the
  // schedule unevenly. The last deadline, 24 * 3600 + 9000 = 95400, lies past the loop's end, but
  // its ready time of 86400 is still within.
  for (int i = 0; i < 25; ++i) {  // a "video" stream with the PCR
    int64_t pts = i * 3600 + kLead;
    Bytes frame(i % 12 ? 900 : 6000);
    std::iota(frame.begin(), frame.end(), uint8_t(i));
    TsUnit unit{0x101, BuildPes(kVideoStreamId, pts, frame)};
    unit.ready = pts - kLead;
    unit.deadline = pts;
    unit.strictDeadline = unit.pcr = true;
    // Only the unit that opens the loop is marked, since the PCR jumps back there when the stream
    // starts again.
    unit.discontinuity = i == 0;
    // The PES bytes are kept per PID in the order of adding, to be compared with what comes out.
    sent[unit.pid].insert(sent[unit.pid].end(), unit.payload.begin(), unit.payload.end());
    multiplexer.Add(unit);
  }
  for (int i = 0; i < 50; ++i) {  // an "audio" stream
    int64_t pts = i * 1800 + 3000;
    Bytes frame(300);
    std::iota(frame.begin(), frame.end(), uint8_t(0x80 + i));
    TsUnit unit{0x102, BuildPes(kAudioStreamId, pts, frame)};
    unit.ready = pts - 3000;
    unit.deadline = pts;
    unit.strictDeadline = true;
    sent[unit.pid].insert(sent[unit.pid].end(), unit.payload.begin(), unit.payload.end());
    multiplexer.Add(unit);
  }
  std::string error;
  ASSERT_TRUE(multiplexer.Run(error)) << error;
  std::map<uint16_t, Bytes> received;
  const Bytes& stream = multiplexer.Stream();
  size_t n = multiplexer.PacketCount();
  ASSERT_EQ(stream.size(), n * 188);
  std::map<uint16_t, int> counts;
  int64_t pts = -1;
  std::vector<size_t> pcrSlots;
  for (size_t slot = 0; slot < n; ++slot) {
    const uint8_t* b = stream.data() + slot * 188;
    uint16_t pid = uint16_t((b[1] & 0x1F) << 8 | b[2]);
    // Null packets fill unused slots and have no counter or content to check.
    if (pid == 0x1FFF) continue;
    // The continuity counter advances only on packets with payload, so one that carries just an
    // adaptation field is not counted.
    if (b[3] & 0x10) {
      ASSERT_EQ(b[3] & 0x0F, counts[pid]++ % 16) << "slot " << slot;
    }
    size_t at = (b[3] & 0x20) ? 5 + b[4] : 4;
    if (b[3] & 0x10) received[pid].insert(received[pid].end(), b + at, b + 188);
    // The n slots share the loop evenly: with 1000 packets each would last 90 ticks, or 1 ms.
    double start = double(slot) * kLoop / double(n), end = double(slot + 1) * kLoop / double(n);
    if (b[1] & 0x40) {
      pts = demotest::PesPts(Bytes(b + at, b + 188));
      int64_t lead = pid == 0x101 ? kLead : 3000;
      EXPECT_GE(start, double(pts - lead)) << "slot " << slot << " before its unit was ready";
    }
    if (pid == 0x101 && (b[3] & 0x10)) {
      EXPECT_LE(end, double(pts)) << "slot " << slot << " after the deadline";
    }
    demotest::Packet read = demotest::ParsePacket(b);
    ASSERT_TRUE(read.adaptationValid) << "slot " << slot;
    if (read.hasPcr) {
      // A PCR states when the byte with the last bit of its base arrives, byte 10 of the packet.
      // The factor 300 turns 90 kHz ticks into 27 MHz ones. With n = 1000, slot 500 gives (94000 +
      // 10) * 27000000 / 188000, about 13501436.
      double expected = (double(slot) * 188 + 10) * kLoop * 300 / (double(n) * 188);
      pcrSlots.push_back(slot);
      EXPECT_NEAR(double(read.pcr), expected, 1.0);
    }
  }
  EXPECT_EQ(counts[0x101] % 16, 0);
  EXPECT_EQ(counts[0x102] % 16, 0);
  EXPECT_TRUE(received == sent) << "the payloads come out unchanged, in order";
  // A PCR at least every 40 ms (and a slot), also across the loop point.
  ASSERT_FALSE(pcrSlots.empty());
  EXPECT_EQ(pcrSlots.front(), 0u);
  // The first PCR once more, one loop later, so that the gap across the join is checked like the
  // others.
  pcrSlots.push_back(pcrSlots.front() + n);
  for (size_t k = 1; k < pcrSlots.size(); ++k)
    EXPECT_LE(double(pcrSlots[k] - pcrSlots[k - 1] - 1) * kLoop / double(n), 3600.0) << k;
}

// The second and third unit have bytes enough for 16 packets, so it is their times that must be
// refused: a ready time of 90000 is the first tick after the loop.
TEST(TsMultiplexer, FailsWhenAUnitCannotBeCarried) {
  TsUnit tooSmall{0x40, Bytes(1, 0)};  // cannot be spread over 16 packets
  TsUnit afterTheLoop{0x41, Bytes(100, 0)};
  afterTheLoop.ready = afterTheLoop.deadline = 90000;
  TsUnit deadlineFirst{0x42, Bytes(100, 0)};
  deadlineFirst.ready = 10;
  for (const TsUnit& unit : {tooSmall, afterTheLoop, deadlineFirst}) {
    // A multiplexer of its own for each unit ties the failure and the PID in the message to that
    // unit.
    CTsMultiplexer multiplexer(90000);
    multiplexer.Add(unit);
    std::string error;
    EXPECT_FALSE(multiplexer.Run(error)) << unit.pid;
    EXPECT_NE(error.find(std::to_string(unit.pid)), std::string::npos) << error;
  }
}

// Hand-made elementary streams.
Bytes Mp2Frames(int count, uint8_t rateByte = 0x84) {
  Bytes s;
  for (int i = 0; i < count; ++i) {
    Bytes frame(384, 0x55);
    frame[0] = 0xFF, frame[1] = 0xFD, frame[2] = rateByte, frame[3] = 0x04;
    s.insert(s.end(), frame.begin(), frame.end());
  }
  return s;
}

// AC-3 frames of 192 kbit/s at 48 kHz: 32 ms of that are 768 bytes. codeByte holds the sample rate
// code in its top two bits and the frame size code in the other six, so 0x26 is size code 38, one
// past the last valid one.
Bytes Ac3Frames(int count, uint8_t codeByte = 0x14) {
  Bytes s;
  for (int i = 0; i < count; ++i) {
    Bytes frame(768, 0x66);
    frame[0] = 0x0B, frame[1] = 0x77, frame[4] = codeByte;
    s.insert(s.end(), frame.begin(), frame.end());
  }
  return s;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Only kAud has a start code of four bytes; the others use three. A splitter must give the
// additional zero to the unit it opens and not to the end of the one before.
const Bytes kAud = {0, 0, 0, 1, 0x09, 0xF0}, kSps = {0, 0, 1, 0x67, 0x4D, 0x40},
            kIdr = {0, 0, 1, 0x65, 0x88, 0x80}, kSlice = {0, 0, 1, 0x41, 0x9A, 0x00};
const Bytes kSequence = {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18},
            kGroup = {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00},
            kIPicture = {0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8},
            kPPicture = {0, 0, 1, 0x00, 0x00, 0x57, 0xFF, 0xF8},
            kMpegSlice = {0, 0, 1, 0x01, 0x12, 0x34, 0x56};

TEST(ElementaryStream, SplitsWellFormedStreams) {
  std::vector<AccessUnit> units;
  std::string error;
  ASSERT_TRUE(SplitAccessUnits(EsFormat::MpegAudio, Mp2Frames(3), units, error)) << error;
  EXPECT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].data.size(), 384u);
  ASSERT_TRUE(SplitAccessUnits(EsFormat::Ac3Audio, Ac3Frames(2), units, error)) << error;
  // The same vector held three units before, so a count of two shows that each call replaces the
  // old content.
  EXPECT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].data.size(), 768u);

  Bytes h264 = Concat({kAud, kSps, kIdr, kAud, kSlice});
  ASSERT_TRUE(SplitAccessUnits(EsFormat::H264Video, h264, units, error)) << error;
  ASSERT_EQ(units.size(), 2u);
  EXPECT_TRUE(units[0].key);
  EXPECT_FALSE(units[1].key);
  EXPECT_EQ(units[1].data, Concat({kAud, kSlice}));  // the four-byte start code moves along

  // Sequence and group headers belong to the picture after them, so six pieces make two units, the
  // second starting at its picture header.
  Bytes mpeg2 = Concat({kSequence, kGroup, kIPicture, kMpegSlice, kPPicture, kMpegSlice});
  ASSERT_TRUE(SplitAccessUnits(EsFormat::Mpeg2Video, mpeg2, units, error)) << error;
  ASSERT_EQ(units.size(), 2u);
  EXPECT_TRUE(units[0].key);
  EXPECT_FALSE(units[1].key);
  EXPECT_EQ(units[0].data, Concat({kSequence, kGroup, kIPicture, kMpegSlice}));
  // 500 frames of 24 ms and 375 of 32 ms both last 12 seconds, so the two kinds of audio stay in
  // step over a loop.
  EXPECT_EQ(TicksPerAccessUnit(EsFormat::MpegAudio) * 500,
            TicksPerAccessUnit(EsFormat::Ac3Audio) * 375);
}

// A stream that has to be refused; what names the case in a failure message.
struct BadStream {
  const char* what;
  EsFormat format;
  Bytes bytes;
};

TEST(ElementaryStream, RefusesMalformedStreams) {
  // Only the last byte is missing, so the header is still good and the fault shows only when the
  // frame's length is compared with the bytes left.
  Bytes cutMp2 = Mp2Frames(2);
  cutMp2.pop_back();
  Bytes cutAc3 = Ac3Frames(2);
  cutAc3.resize(cutAc3.size() - 100);
  Bytes layer3 = Mp2Frames(1);
  // Changes the layer bits from Layer II to Layer III and leaves the sync word as it is.
  layer3[1] = 0xFB;
  const BadStream cases[] = {
      {"empty MPEG audio", EsFormat::MpegAudio, {}},
      {"text as MPEG audio", EsFormat::MpegAudio, {'h', 'e', 'l', 'l', 'o'}},
      {"cut-off MPEG audio frame", EsFormat::MpegAudio, cutMp2},
      {"MPEG audio at 44.1 kHz", EsFormat::MpegAudio, Mp2Frames(1, 0x80)},
      {"MPEG audio with a bad bit rate", EsFormat::MpegAudio, Mp2Frames(1, 0xF4)},
      {"Layer III", EsFormat::MpegAudio, layer3},
      {"stray header bytes", EsFormat::MpegAudio, Concat({Mp2Frames(1), {0xFF, 0xFD}})},
      {"empty AC-3", EsFormat::Ac3Audio, {}},
      {"cut-off AC-3 frame", EsFormat::Ac3Audio, cutAc3},
      {"AC-3 at 44.1 kHz", EsFormat::Ac3Audio, Ac3Frames(1, 0x54)},
      {"AC-3 frame size code 38", EsFormat::Ac3Audio, Ac3Frames(1, 0x26)},
      {"empty H.264", EsFormat::H264Video, {}},
      {"H.264 without a delimiter first", EsFormat::H264Video, Concat({kSps, kIdr})},
      {"empty MPEG-2 video", EsFormat::Mpeg2Video, {}},
      {"bytes before the first start code", EsFormat::Mpeg2Video,
       Concat({{0x12}, kSequence, kIPicture})},
      {"MPEG-2 video without a picture", EsFormat::Mpeg2Video, kSequence},
      {"cut-off picture header", EsFormat::Mpeg2Video, Concat({kSequence, {0, 0, 1, 0x00, 0x00}})},
  };
  for (const BadStream& c : cases) {
    // Fresh for each case, so that a message from an earlier one cannot pass for this one's.
    std::vector<AccessUnit> units;
    std::string error;
    EXPECT_FALSE(SplitAccessUnits(c.format, c.bytes, units, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ElementaryStream, ReportsAMissingFile) {
  Bytes bytes;
  std::string error;
  EXPECT_FALSE(ReadWholeFile("/nonexistent/stream.m2v", bytes, error));
  EXPECT_NE(error.find("/nonexistent/stream.m2v"), std::string::npos);
}

// Four packets of 184 bytes are 736 = 16 * 46. The PES header with the data identifier at byte 45
// takes the first 46, and each later 46 hold one data unit: an id, the length 0x2C = 44 and 44
// bytes. Nothing is left to stuff.
TEST(Teletext, PesPacketsFillFourTransportPackets) {
  const ServiceDef& service = DemoSet()[0].services[0];
  std::vector<EventDef> plan = DayPlan(service, 0);
  CTeletextCarousel carousel(service, plan, 3600);
  // One packet per picture time of 40 ms, with a time stamp half a second after the time it is
  // asked for.
  for (int frame = 0; frame < 30; ++frame) {
    Bytes pes = carousel.NextPes(frame * 3600, frame * 3600 + 45000);
    ASSERT_EQ(pes.size(), kTeletextPesSize);
    EXPECT_EQ(demotest::PesPts(pes), frame * 3600 + 45000);
    EXPECT_EQ(pes[45], 0x10);
    for (size_t at = 46; at < pes.size(); at += 46) EXPECT_EQ(pes[at + 1], 0x2C);
  }
}

}  // namespace
