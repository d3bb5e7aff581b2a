/*
 * Feeds hand-made transport packets to CheckedSectionFilter and compares the sections it hands out
 * with those that went in. Collect pushes the packets in order through one filter, whose state
 * carries over from packet to packet, so each scenario uses a filter of its own. The last test
 * checks SectionMatches, the byte and mask comparison, without packets.
 */
#include <gtest/gtest.h>

#include "platform/devices/CheckedSectionFilter.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;
using tsb::Bytes;

namespace {

// Copies the bytes inside the callback, so the result does not depend on the filter's buffer after
// Push returns.
std::vector<Bytes> Collect(CheckedSectionFilter& a, const std::vector<Bytes>& packets) {
  std::vector<Bytes> out;
  for (const auto& p : packets)
    a.Push(p.data(), [&](const uint8_t* s, size_t n) { out.emplace_back(s, s + n); });
  return out;
}

TEST(CheckedSectionFilter, ReassemblesASectionOverSeveralPackets) {
  Bytes body(500, 0x5A);
  Bytes section = tsb::Section(0x42, 3, 1, body);
  uint8_t cc = 0;
  auto packets = tsb::Packetize(0x11, section, &cc);
  ASSERT_GT(packets.size(), 2u);
  CheckedSectionFilter a;
  auto out = Collect(a, packets);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], section);
}

TEST(CheckedSectionFilter, SplitsSeveralSectionsOfOnePacket) {
  Bytes s1 = tsb::Pmt(1, 0x101), s2 = tsb::Pmt(2, 0x101);
  Bytes packet(188, 0xFF);
  packet[0] = 0x47;
  // 0x41 sets the payload start flag and the high bits of the PID. Byte 4 is a pointer of 0, so
  // the first section starts at byte 5 and the second directly behind it; the 0xFF left from the
  // fill is stuffing that ends the list.
  packet[1] = 0x41;
  packet[3] = 0x10;
  packet[4] = 0;
  std::copy(s1.begin(), s1.end(), packet.begin() + 5);
  std::copy(s2.begin(), s2.end(), packet.begin() + 5 + long(s1.size()));
  CheckedSectionFilter a;
  auto out = Collect(a, {packet});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], s1);
  EXPECT_EQ(out[1], s2);
}

TEST(CheckedSectionFilter, DropsCorruptInput) {
  Bytes section = tsb::Section(0x42, 3, 1, Bytes(400, 1));
  uint8_t cc = 0;
  auto packets = tsb::Packetize(0x11, section, &cc);

  CheckedSectionFilter gap;  // a lost packet
  // The continuity counter jumps by two, so the half-built section is dropped and counted once,
  // and the late packet cannot start a new one.
  EXPECT_TRUE(Collect(gap, {packets[0], packets[2]}).empty());
  EXPECT_EQ(gap.Dropped(), 1u);

  Bytes bad = section;
  bad[20] ^= 0xFF;  // CRC no longer checks
  cc = 0;
  CheckedSectionFilter crc;
  EXPECT_TRUE(Collect(crc, tsb::Packetize(0x11, bad, &cc)).empty());

  Bytes pointer = packets[0];
  pointer[4] = 200;  // pointer past the payload
  CheckedSectionFilter ptr;
  EXPECT_TRUE(Collect(ptr, {pointer}).empty());

  Bytes huge = packets[0];
  huge[5 + 1] = 0xBF;  // section length 0xFFF + 3 > 4096
  huge[5 + 2] = 0xFF;
  CheckedSectionFilter big;
  EXPECT_TRUE(Collect(big, {huge}).empty());

  Bytes empty(188, 0xFF);  // a section of length 0 ends at once, it does not hang
  empty[0] = 0x47;
  empty[1] = 0x40;
  empty[3] = 0x10;
  empty[4] = 0;
  empty[5] = 0x42;
  empty[6] = 0x70;
  // The section is just its three header bytes. The top bit of 0x70 is clear, which marks the
  // short form without a CRC, so none is checked.
  empty[7] = 0x00;
  CheckedSectionFilter zero;
  auto shortOnes = Collect(zero, {empty});
  ASSERT_EQ(shortOnes.size(), 1u);
  EXPECT_EQ(shortOnes[0], (Bytes{0x42, 0x70, 0x00}));

  Bytes repeat = packets[0];  // a repeated packet is ignored, not a gap
  CheckedSectionFilter dup;
  EXPECT_EQ(Collect(dup, {packets[0], repeat, packets[1], packets[2]}).size(), 1u);
}

TEST(CheckedSectionFilter, FilterMatchesBytesZeroToFiveUnderTheMask) {
  Bytes pmt = tsb::Pmt(0x1234, 0x101);
  // Bytes 3 and 4 hold the program number 0x1234. Bytes with mask 0 match anything, and mask 0x01
  // on byte 5 compares just its lowest bit.
  uint8_t filter[16] = {0x02, 0, 0, 0x12, 0x34, 0x01};
  uint8_t mask[16] = {0xFF, 0, 0, 0xFF, 0xFF, 0x01};
  EXPECT_TRUE(SectionMatches(pmt.data(), pmt.size(), filter, mask, 16));
  filter[4] = 0x35;
  EXPECT_FALSE(SectionMatches(pmt.data(), pmt.size(), filter, mask, 16));
  uint8_t lengthFilter[16] = {0, pmt[1], pmt[2]};
  uint8_t lengthMask[16] = {0, 0xFF, 0xFF};  // the length bytes count
  EXPECT_TRUE(SectionMatches(pmt.data(), pmt.size(), lengthFilter, lengthMask, 16));
  lengthFilter[2] ^= 1;
  EXPECT_FALSE(SectionMatches(pmt.data(), pmt.size(), lengthFilter, lengthMask, 16));
}

}  // namespace
