#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/ts/Section.h"
#include "platform/ts/SectionAssembler.h"
#include "tests/platform/ts/TsTestSupport.h"

using namespace platform::ts;
using ts_test::Bytes;

namespace {

TEST(TsSection, LengthsAndTheCrcRule) {
  Bytes pat = ts_test::LongSection(0x00, 1, {0x00, 0x01, 0xE1, 0x00});
  EXPECT_EQ(SectionTotalLength(pat.data(), 2), 0u);
  EXPECT_EQ(SectionTotalLength(pat.data(), 3), pat.size());
  EXPECT_TRUE(SectionIsValid(pat.data(), pat.size()));
  EXPECT_FALSE(SectionIsValid(pat.data(), pat.size() - 1));  // the length field says more
  pat[9] ^= 1;
  EXPECT_FALSE(SectionIsValid(pat.data(), pat.size()));

  struct Case {
    uint8_t tableId, flags;
    bool hasCrc;
  } cases[] = {
      {0x70, 0x70, false},  // TDT
      {0x71, 0x70, false},  // RST
      {0x72, 0x70, false},  // ST
      {0x7E, 0x70, false},  // DIT
      {0x73, 0x70, true},   // TOT: short form, but with a CRC
      {0x42, 0xF0, true},   // SDT
      {0x90, 0x70, false},  // a short private section
      {0x90, 0xF0, true},   // a long private section
  };
  for (const Case& c : cases) {
    uint8_t s[3] = {c.tableId, c.flags, 0};
    EXPECT_EQ(SectionHasCrc(s, 3), c.hasCrc) << int(c.tableId);
  }
}

TEST(TsSection, ALongSectionNeedsItsHeaderAndCrcToPass) {
  // section_length 5: three bytes of data and a CRC that checks. The receivers' filter once
  // passed such sections from 8 bytes, the media layer from 7; neither has room for the header.
  for (size_t length : {7u, 8u, 11u}) {
    Bytes s{0x02, 0xB0, uint8_t(length - 3)};
    s.resize(length - 4, 0x11);
    uint32_t crc = Crc32Mpeg(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
    EXPECT_EQ(Crc32Mpeg(s.data(), s.size()), 0u);
    EXPECT_FALSE(SectionCrcChecks(s.data(), s.size())) << length;
    EXPECT_FALSE(SectionIsValid(s.data(), s.size())) << length;
  }
  Bytes shortest = ts_test::LongSection(0x02, 1, {});
  EXPECT_EQ(shortest.size(), 12u);
  EXPECT_TRUE(SectionCrcChecks(shortest.data(), shortest.size()));
}

TEST(TsSection, ParsesTheLongHeader) {
  Bytes s = ts_test::LongSection(0x02, 0x1234, {9, 8, 7});
  s[5] = 0xCA;  // version 5, not current
  s[6] = 1;
  s[7] = 2;
  LongSection l;
  ASSERT_TRUE(ParseLongSection(s.data(), s.size(), &l));
  EXPECT_EQ(l.tableId, 0x02);
  EXPECT_EQ(l.extension, 0x1234);
  EXPECT_EQ(l.version, 5);
  EXPECT_FALSE(l.current);
  EXPECT_EQ(l.number, 1);
  EXPECT_EQ(l.lastNumber, 2);
  EXPECT_EQ(Bytes(l.payload, l.payload + l.payloadSize), (Bytes{9, 8, 7}));
  s[1] &= 0x7F;
  EXPECT_FALSE(ParseLongSection(s.data(), s.size(), &l));
  EXPECT_FALSE(ParseLongSection(s.data(), s.size() - 1, &l));
  // The bare reads of a header the caller has checked itself.
  EXPECT_EQ(SectionTableIdExtension(s.data()), 0x1234);
  EXPECT_EQ(SectionNumber(s.data()), 1);
}

// Feeds packets through one assembler and keeps what comes out.
struct Collector final : SectionSink {
  std::atomic<uint64_t> errors{0};
  SectionAssembler assembler{errors};
  std::vector<Bytes> sections;
  std::vector<bool> discontinuities;

  void OnSection(const uint8_t* section, size_t size, bool discontinuity) override {
    sections.emplace_back(section, section + size);
    discontinuities.push_back(discontinuity);
  }
  void Feed(const Bytes& packet, bool lost = false) {
    bool start = packet[1] & 0x40;
    assembler.Push(packet.data() + 4, kPayloadSize, start, lost, *this);
  }
};

TEST(TsSectionAssembler, ReassemblesAcrossPacketsAndSplitsPackedSections) {
  Bytes big = ts_test::LongSection(0x42, 1, Bytes(500, 0x5A));
  Collector c;
  for (const Bytes& p : ts_test::Packetize(0x11, big)) c.Feed(p);
  ASSERT_EQ(c.sections.size(), 1u);
  EXPECT_EQ(c.sections[0], big);

  // Two sections in one packet, stuffing behind them; the header of the third is cut after
  // two bytes by the end of the packet and goes on in the next one.
  Bytes a = ts_test::LongSection(0x02, 1, Bytes(20, 1));
  Bytes b = ts_test::LongSection(0x02, 2, Bytes(30, 2));
  Bytes third = ts_test::LongSection(0x02, 3, Bytes(40, 3));
  Bytes payload{0};
  payload.insert(payload.end(), a.begin(), a.end());
  payload.insert(payload.end(), b.begin(), b.end());
  payload.resize(kPayloadSize - 2, 0xFF);
  Collector packed;
  packed.Feed(ts_test::Packet(0x11, true, 0, payload));
  ASSERT_EQ(packed.sections.size(), 2u);
  EXPECT_EQ(packed.sections[1], b);

  Collector cut;
  Bytes p1(kPayloadSize);
  p1[0] = uint8_t(kPayloadSize - 1 - 2);  // pointer: the third starts in the last two bytes
  std::fill(p1.begin() + 1, p1.end() - 2, 0xEE);  // the end of a section nobody saw begin
  p1[kPayloadSize - 2] = third[0];
  p1[kPayloadSize - 1] = third[1];
  cut.Feed(ts_test::Packet(0x11, true, 0, p1));
  cut.Feed(ts_test::Packet(0x11, false, 1, Bytes(third.begin() + 2, third.end())));
  ASSERT_EQ(cut.sections.size(), 1u);
  EXPECT_EQ(cut.sections[0], third);
  EXPECT_EQ(cut.errors, 0u);
}

TEST(TsSectionAssembler, DropsWhatDoesNotFitAndMarksTheNextAfterALoss) {
  Bytes s = ts_test::LongSection(0x42, 1, Bytes(400, 1));
  auto packets = ts_test::Packetize(0x11, s);
  ASSERT_EQ(packets.size(), 3u);

  Collector lost;
  lost.Feed(packets[0]);
  lost.Feed(packets[2], true);  // packet 1 never came
  EXPECT_TRUE(lost.sections.empty());
  EXPECT_EQ(lost.errors, 1u);
  for (const Bytes& p : packets) lost.Feed(p);
  ASSERT_EQ(lost.sections.size(), 1u);
  EXPECT_TRUE(lost.discontinuities[0]);  // the first whole section after the loss says so

  Collector cutShort;  // a new start while the section is open: the open one is lost
  cutShort.Feed(packets[0]);
  for (const Bytes& p : packets) cutShort.Feed(p);
  EXPECT_EQ(cutShort.sections.size(), 1u);
  EXPECT_EQ(cutShort.errors, 1u);

  Bytes pointer = packets[0];
  pointer[4] = 200;  // past the payload
  Collector badPointer;
  badPointer.Feed(pointer);
  EXPECT_TRUE(badPointer.sections.empty());
  EXPECT_EQ(badPointer.errors, 1u);

  Bytes huge = packets[0];
  huge[5 + 1] = 0xBF;  // section length 0xFFF + 3 > 4096
  huge[5 + 2] = 0xFF;
  Collector tooLong;
  tooLong.Feed(huge);
  EXPECT_TRUE(tooLong.sections.empty());
  EXPECT_EQ(tooLong.errors, 1u);

  Collector continuation;  // continuation bytes with no start seen are ignored
  continuation.Feed(packets[1]);
  EXPECT_TRUE(continuation.sections.empty());
  EXPECT_EQ(continuation.errors, 0u);
}

// Feeds a stream of packets with the place of each payload, and keeps the bytes of the stream
// where the assembler says each section lay.
struct Locator final : SectionSink {
  std::atomic<uint64_t> errors{0};
  SectionAssembler assembler{errors};
  Bytes stream;
  std::vector<Bytes> sections, located;
  std::vector<size_t> pieces;

  void OnSection(const uint8_t* section, size_t size, bool) override {
    sections.emplace_back(section, section + size);
    Bytes bytes;
    for (const SectionAssembler::Piece& piece : assembler.Pieces())
      bytes.insert(bytes.end(), stream.begin() + long(piece.at),
                   stream.begin() + long(piece.at + piece.size));
    located.push_back(bytes);
    pieces.push_back(assembler.Pieces().size());
  }
  void Add(const Bytes& packet) { stream.insert(stream.end(), packet.begin(), packet.end()); }
  void Run() {
    for (size_t at = 0; at + kPacketSize <= stream.size(); at += kPacketSize) {
      const uint8_t* p = &stream[at];
      assembler.PushAt(at + 4, p + 4, kPayloadSize, (p[1] & 0x40) != 0, false, *this);
    }
  }
};

TEST(TsSectionAssembler, TellsWhereEveryByteOfASectionLay) {
  // A section over three packets; then one packet that ends a section, holds a whole one and
  // starts a third whose header the packet cuts after two bytes.
  Bytes big = ts_test::LongSection(0x50, 1, Bytes(400, 0x5A));
  Bytes a = ts_test::LongSection(0x4E, 2, Bytes(300, 1));  // 312 bytes: 183 + 129
  Bytes b = ts_test::LongSection(0x4E, 3, Bytes(40, 2));   // 52 bytes: 1 + 129 + 52 + 2 = 184
  Bytes c = ts_test::LongSection(0x4E, 4, Bytes(40, 3));
  Locator l;
  for (const Bytes& p : ts_test::Packetize(0x12, big)) l.Add(p);
  Bytes first{0};
  first.insert(first.end(), a.begin(), a.begin() + 183);
  l.Add(ts_test::Packet(0x12, true, 3, first));
  Bytes second{129};  // pointer: past the rest of a
  second.insert(second.end(), a.begin() + 183, a.end());
  second.insert(second.end(), b.begin(), b.end());
  second.insert(second.end(), c.begin(), c.begin() + 2);
  ASSERT_EQ(second.size(), kPayloadSize);
  l.Add(ts_test::Packet(0x12, true, 4, second));
  l.Add(ts_test::Packet(0x12, false, 5, Bytes(c.begin() + 2, c.end())));
  l.Run();

  ASSERT_EQ(l.sections, (std::vector<Bytes>{big, a, b, c}));
  EXPECT_EQ(l.located, l.sections);
  EXPECT_EQ(l.pieces, (std::vector<size_t>{3, 2, 1, 2}));
  EXPECT_EQ(l.errors, 0u);
}

}  // namespace
