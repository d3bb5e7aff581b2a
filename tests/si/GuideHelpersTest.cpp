// The guide's helpers: descriptor loop walker, bit reader and DVB date and time.
#include <gtest/gtest.h>

#include "si/BitReader.h"
#include "si/DVBTime.h"
#include "si/DescriptorLoop.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

struct Read {
  BYTE tag = 0xEE, length = 0xEE;
  const BYTE* body = nullptr;
};

Read Next(CDescriptorLoop& loop) {
  Read r;
  r.body = loop.ReadNext(r.tag, r.length);
  return r;
}

TEST(DescriptorLoop, WalksTheLoopThenTheZeroTail) {
  const Bytes bytes = Concat({Descriptor(0x4D, {1, 2, 3}), Descriptor(0x4E, {})});
  CDescriptorLoop loop;
  EXPECT_EQ(loop.SetData(bytes.data(), bytes.size()), TRUE);
  Read a = Next(loop);
  ASSERT_NE(a.body, nullptr);
  EXPECT_EQ(a.tag, 0x4D);
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(Bytes(a.body, a.body + 3), (Bytes{1, 2, 3}));
  Read b = Next(loop);
  EXPECT_EQ(b.tag, 0x4E);
  EXPECT_EQ(b.length, 0);
  Read past = Next(loop);  // beyond the loop: zero bytes, read as tag 0, length 0
  ASSERT_NE(past.body, nullptr);
  EXPECT_EQ(past.tag, 0);
  EXPECT_EQ(past.length, 0);
  EXPECT_EQ(loop.GetData().size(), bytes.size() + CDescriptorLoop::kZeroTail);
}

TEST(DescriptorLoop, DescriptorsRunningPastTheirBounds) {
  // The last descriptor claims 10 bytes where 4 are left: its body runs into the zero tail.
  const Bytes bytes = {0x4D, 0x0A, 'a', 'b', 'c', 'd'};
  CDescriptorLoop loop;
  loop.SetData(bytes.data(), bytes.size());
  Read r = Next(loop);
  EXPECT_EQ(r.length, 10);
  EXPECT_EQ(Bytes(r.body, r.body + 10), (Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0}));

  // A descriptor running past the end of the whole array ends the walk; nothing past it is
  // read. (It was once handed out clipped to the byte left, as if it were whole: a receiver
  // cannot tell what the missing bytes held, so the walk now stops as the transport-stream
  // core's does.)
  platform::Archive stored;
  stored.WriteCount(5);
  stored.WriteBytes("\x52\x01\x07\x4D\x10", 5);
  platform::Archive load(stored.GetBuffer());
  ASSERT_TRUE(loop.Serialize(load));
  r = Next(loop);
  EXPECT_EQ(r.tag, 0x52);
  EXPECT_EQ(r.length, 1);
  EXPECT_EQ(r.body[0], 0x07);
  EXPECT_EQ(Next(loop).body, nullptr);
  EXPECT_EQ(Next(loop).body, nullptr);
}

TEST(DescriptorLoop, ReusedLoopStartsFromZeros) {
  CDescriptorLoop loop;
  const Bytes full(40, 0xFF);
  loop.SetData(full.data(), full.size());
  const Bytes small = {0x52, 0x03, 0x01};
  loop.SetData(small.data(), small.size());
  Read r = Next(loop);
  EXPECT_EQ(Bytes(r.body, r.body + r.length), (Bytes{0x01, 0x00, 0x00}));
  loop.SetData(nullptr, 5);
  EXPECT_TRUE(loop.GetData().empty());
  EXPECT_EQ(Next(loop).body, nullptr);
}

TEST(DescriptorLoop, ArchiveFormRoundTripsAndRefusesTruncation) {
  const Bytes bytes = Descriptor(0x4D, Text("hello"));
  CDescriptorLoop loop;
  loop.SetData(bytes.data(), bytes.size());
  Next(loop);
  platform::Archive stored;
  ASSERT_TRUE(loop.Serialize(stored));
  const auto& buffer = stored.GetBuffer();
  const size_t size = bytes.size() + CDescriptorLoop::kZeroTail;  // 1031 = 0x0407
  ASSERT_EQ(buffer.size(), 2 + size);
  EXPECT_EQ(buffer[0], 0x07);
  EXPECT_EQ(buffer[1], 0x04);

  CDescriptorLoop copy;
  platform::Archive load(buffer);
  ASSERT_TRUE(copy.Serialize(load));
  EXPECT_EQ(copy.GetData(), loop.GetData());
  EXPECT_EQ(copy.GetPosition(), 0);

  std::vector<uint8_t> cut(buffer.begin(), buffer.end() - 1);
  platform::Archive truncated(cut);
  EXPECT_FALSE(copy.Serialize(truncated));
  EXPECT_EQ(copy.GetData(), loop.GetData());  // unchanged
}

TEST(BitReader, ReadsFieldsMostSignificantBitFirst) {
  struct Case {
    Bytes bytes;
    DWORD position, bits, expected;
  } cases[] = {
      {{0xE1, 0x23}, 3, 13, 0x0123},  // the low 5 bits of 0xE1, then all of 0x23
      {{0x12, 0x34, 0x56, 0x78}, 0, 32, 0x12345678},
      {{0x12, 0x34, 0x56, 0x78, 0x9A}, 4, 32, 0x23456789},
      {{0x80}, 0, 1, 1},
      {{0x80}, 1, 7, 0},
      {{0xAB, 0xCD}, 4, 8, 0xBC},
      {{0xFF}, 0, 0, 0},
      {{0x12, 0x34, 0x56, 0x78, 0x9A}, 0, 40, 0x12345678},  // more than 32 reads 32
  };
  for (const Case& c : cases) {
    CBitReader reader(c.bytes.data(), c.bytes.size(), c.position);
    EXPECT_EQ(reader.ReadBits(c.bits), c.expected) << c.position << "/" << c.bits;
    EXPECT_EQ(reader.GetPosition(), c.position + std::min<DWORD>(c.bits, 32));
    EXPECT_FALSE(reader.IsOverrun());
  }
}

TEST(BitReader, EventHeaderFieldsInSequence) {
  // event_id, start MJD and BCD time, BCD duration, running status and free_CA_mode, loop length
  const Bytes header = {0x12, 0x34, 0xC0, 0x79, 0x12, 0x45, 0x00, 0x01, 0x30, 0x00, 0x90, 0x1A};
  CBitReader r(header.data(), header.size());
  EXPECT_EQ(r.ReadBits(16), 0x1234u);
  EXPECT_EQ(r.ReadBits(16), 0xC079u);
  EXPECT_EQ(r.ReadBits(24), 0x124500u);
  EXPECT_EQ(r.ReadBits(24), 0x013000u);
  EXPECT_EQ(r.ReadBits(3), 4u);
  EXPECT_EQ(r.ReadBits(1), 1u);
  EXPECT_EQ(r.ReadBits(12), 0x01Au);
  EXPECT_FALSE(r.IsOverrun());
}

TEST(BitReader, ReadingPastTheEndGivesZerosAndIsMarked) {
  const Bytes two = {0xAB, 0xCD};
  CBitReader r(two.data(), two.size(), 4);
  EXPECT_EQ(r.ReadBits(24), 0xBCD000u);
  EXPECT_TRUE(r.IsOverrun());
  CBitReader none(nullptr, 10);
  EXPECT_EQ(none.ReadBits(8), 0u);
  EXPECT_TRUE(none.IsOverrun());
}

TEST(DVBTime, ExampleOfTheStandard) {
  int year = 0, month = 0, day = 0;
  CDVBTime::MJDToDate(0xC079, year, month, day);
  EXPECT_EQ(year, 1993);
  EXPECT_EQ(month, 10);
  EXPECT_EQ(day, 13);

  CDVBTime t;
  t.SetTime(0xC079, 0x12, 0x45, 0x00, 0);
  EXPECT_EQ(t.FormatTime(TRUE), "12:45:00");
  EXPECT_EQ(t.FormatTime(FALSE), "12:45");
  EXPECT_EQ(t.FormatDate(), "20041013");  // 1993 is before the valid years: read as 2004
  EXPECT_EQ(t.GetDayOfWeek(), 3);         // 13 October 2004 was a Wednesday
}

TEST(DVBTime, DatesAcrossAndBeyond2038) {
  struct Case {
    DWORD mjd;
    BYTE hour, minute;
    LONG offset;
    const char* date;
    int weekday;
  } cases[] = {
      {65442, 0x03, 0x14, 3600, "20380119", 2},  // an hour past the end of 32-bit time
      {65483, 0x10, 0x00, 0, "20380301", 1},
      {65535, 0x23, 0x59, 0, "20380422", 4},  // the last date a 16-bit MJD can carry
      {66213, 0x12, 0x00, 0, "20400229", 3},
      {88068, 0x12, 0x00, 0, "20991231", 4},
      {88069, 0x12, 0x00, 0, "20040101", 4},  // 2100: past the valid years, read as 2004
      {53004, 0x12, 0x00, 0, "20041231", 5},  // 2003: before them
  };
  for (const Case& c : cases) {
    CDVBTime t;
    t.SetTime(c.mjd, c.hour, c.minute, 0x00, c.offset);
    EXPECT_EQ(t.FormatDate(), c.date) << c.mjd;
    EXPECT_EQ(t.GetDayOfWeek(), c.weekday) << c.mjd;
  }
}

TEST(DVBTime, OffsetShiftsTimeAndDate) {
  CDVBTime late;
  late.SetTime(62302, 0x23, 0x30, 0x00, 3600);  // 2029-06-15 23:30, one hour later
  EXPECT_EQ(late.FormatTime(FALSE), "00:30");
  EXPECT_EQ(late.FormatDate(), "20290616");
  CDVBTime early;
  early.SetTime(62302, 0x00, 0x30, 0x15, -3600);
  EXPECT_EQ(early.FormatTime(TRUE), "23:30:15");
  EXPECT_EQ(early.FormatDate(), "20290614");
  CDVBTime unset;
  EXPECT_EQ(unset.FormatTime(TRUE), "00:00:00");
}

TEST(DVBTime, DurationsRoundUpFromThirtySeconds) {
  struct Case {
    BYTE h, m, s;
    const char* text;
  } cases[] = {{0x01, 0x59, 0x30, "02:00"},
               {0x00, 0x10, 0x29, "00:10"},
               {0x00, 0x10, 0x30, "00:11"},
               {0x99, 0x59, 0x59, "100:00"},
               {0x00, 0x00, 0x00, "00:00"}};
  for (const Case& c : cases) EXPECT_EQ(CDVBTime::FormatDuration(c.h, c.m, c.s), c.text);
}

}  // namespace
}  // namespace si_test
