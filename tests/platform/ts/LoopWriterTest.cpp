// The SI entry loops, the packet sync search and the section writer of the transport-stream
// core, with the cases in which the readers that came before it disagreed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ts/Crc32.h"
#include "platform/ts/DvbTime.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Psi.h"
#include "platform/ts/Section.h"
#include "platform/ts/SectionWriter.h"
#include "tests/platform/ts/TsTestSupport.h"

using namespace platform::ts;
using ts_test::Bytes;

namespace {

Bytes Event(uint16_t id, const Bytes& descriptors, size_t claimed) {
  const uint8_t head[] = {uint8_t(id >> 8), uint8_t(id), 0xC0, 0x79, 0x12, 0x45, 0x00, 0x01,
                          0x30, 0x00, uint8_t(0x90 | (claimed >> 8)), uint8_t(claimed)};
  Bytes e(std::begin(head), std::end(head));  // running 4, free CA
  e.resize(sizeof head + descriptors.size());
  std::copy(descriptors.begin(), descriptors.end(), e.begin() + sizeof head);
  return e;
}

TEST(TsSiLoops, EventLoopReadsTheHeadAndStepsPastAnEventThatRunsOver) {
  Bytes loop = Event(0x0101, {0x4D, 1, 'x'}, 3);
  Bytes over = Event(0x0102, {0x4E, 9, 1, 2}, 11);  // its descriptors claim more than is left
  loop.insert(loop.end(), over.begin(), over.end());
  EventLoop events(loop.data(), loop.size());
  EventEntry e;
  ASSERT_TRUE(events.Next(&e));
  EXPECT_EQ(e.eventId, 0x0101);
  int64_t start = 0;
  ASSERT_TRUE(ReadDvbUtc(e.startTime, &start));
  EXPECT_EQ(start, 750516300);  // 1993-10-13 12:45:00
  EXPECT_EQ(Bytes(e.duration, e.duration + 3), (Bytes{0x01, 0x30, 0x00}));
  EXPECT_EQ(e.runningStatus, 4);
  EXPECT_TRUE(e.freeCa);
  EXPECT_TRUE(e.infoFits);
  EXPECT_EQ(Bytes(e.info, e.info + e.infoLength), (Bytes{0x4D, 1, 'x'}));
  // The overrunning event comes with its head, its descriptors marked as not fitting, and is the
  // last: the walk steps past it to the end of the loop instead of reading what follows.
  ASSERT_TRUE(events.Next(&e));
  EXPECT_EQ(e.eventId, 0x0102);
  EXPECT_FALSE(e.infoFits);
  EXPECT_FALSE(events.Next(&e));
  EXPECT_FALSE(events.Cut());

  // Fewer bytes than an event head: cut, nothing handed out.
  EventLoop cut(loop.data(), 11);
  EXPECT_FALSE(cut.Next(&e));
  EXPECT_TRUE(cut.Cut());
}

TEST(TsSiLoops, ServiceAndTransportStreamLoops) {
  Bytes services{0x00, 0x2A, 0xFF, 0x80, 0x00,                 // service 42: both EIT flags, running
                 0x12, 0x34, 0xFE, 0x90, 0x03, 0x48, 1, 0x00,  // 0x1234: schedule only, scrambled
                 0x00, 0x07, 0xFD};                            // a cut entry
  ServiceLoop sdt(services.data(), services.size());
  ServiceEntry s;
  ASSERT_TRUE(sdt.Next(&s));
  EXPECT_EQ(s.serviceId, 42);
  EXPECT_TRUE(s.eitSchedule);
  EXPECT_TRUE(s.eitPresentFollowing);
  EXPECT_EQ(s.runningStatus, 4);
  EXPECT_FALSE(s.freeCa);
  EXPECT_EQ(s.infoLength, 0);
  ASSERT_TRUE(sdt.Next(&s));
  EXPECT_EQ(s.serviceId, 0x1234);
  EXPECT_TRUE(s.eitSchedule);
  EXPECT_FALSE(s.eitPresentFollowing);
  EXPECT_TRUE(s.freeCa);
  EXPECT_EQ(s.infoLength, 3);
  EXPECT_EQ(s.info[0], 0x48);
  EXPECT_FALSE(sdt.Next(&s));
  EXPECT_TRUE(sdt.Cut());

  Bytes streams{0x00, 0x01, 0x00, 0x85, 0xF0, 0x02, 0x41, 0x00,  // TS 1 of network 0x85
                0x00, 0x02, 0x00, 0x85, 0xF0, 0x05, 0x41, 0x03};  // runs past the loop
  TransportStreamLoop nit(streams.data(), streams.size());
  TransportStreamEntry t;
  ASSERT_TRUE(nit.Next(&t));
  EXPECT_EQ(t.transportStreamId, 1);
  EXPECT_EQ(t.originalNetworkId, 0x85);
  EXPECT_TRUE(t.infoFits);
  EXPECT_EQ(nit.Offset(), 8u);
  ASSERT_TRUE(nit.Next(&t));
  EXPECT_EQ(t.transportStreamId, 2);
  EXPECT_FALSE(t.infoFits);
  EXPECT_FALSE(nit.Next(&t));
  EXPECT_FALSE(nit.Cut());
}

TEST(TsSiLoops, ADescriptorRunningPastItsLoopStopsTheLoop) {
  // Three readers cut, clipped or stopped at such a descriptor; a receiver cannot tell what
  // the cut bytes meant, so the walk ends there and nothing of it is handed out as whole.
  Bytes loop{0x4D, 1, 'a', 0x4E, 5, 'b', 'c'};
  DescriptorLoop walk(loop.data(), loop.size());
  Descriptor d;
  ASSERT_TRUE(walk.Next(&d));
  EXPECT_FALSE(walk.Next(&d));
  EXPECT_TRUE(walk.Broken());
  EXPECT_EQ(d.body, nullptr);
}

// A short-form section (syntax indicator 0) with a CRC_32 after the body.
Bytes ShortSectionWithCrc(uint8_t tableId, const Bytes& body) {
  Bytes s{tableId, uint8_t(0x70 | (body.size() + 4) >> 8), uint8_t(body.size() + 4)};
  s.insert(s.end(), body.begin(), body.end());
  uint32_t crc = Crc32Mpeg(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
  return s;
}

TEST(TsSiTables, TimeTablesGiveTheClockAndTheLocalTimeRegions) {
  const Bytes utc{0xC0, 0x79, 0x12, 0x45, 0x00};  // 1993-10-13 12:45:00
  // Two regions of a local time offset descriptor, a third cut short, then another descriptor.
  Bytes regions{'D', 'E', 'U', 0x06, 0x01, 0x00, 0xC0, 0x7A, 0x01, 0x00, 0x00, 0x02, 0x00,
                'P', 'R', 'T', 0x01, 0x00, 0x00, 0xC0, 0x7B, 0x02, 0x00, 0x00, 0x01, 0x00,
                'E', 'S', 'P'};
  Bytes loop{0x58, uint8_t(regions.size())};
  loop.insert(loop.end(), regions.begin(), regions.end());
  loop.insert(loop.end(), {0x80, 1, 0x00});
  Bytes body = utc;
  body.insert(body.end(), {uint8_t(0xF0 | loop.size() >> 8), uint8_t(loop.size())});
  body.insert(body.end(), loop.begin(), loop.end());
  Bytes tot = ShortSectionWithCrc(0x73, body);

  TimeSection t;
  ASSERT_TRUE(ReadTimeSection(tot.data(), tot.size(), &t));
  EXPECT_EQ(t.utcTime, tot.data() + 3);
  Descriptor d;
  ASSERT_TRUE(t.descriptors.Next(&d));
  ASSERT_EQ(d.tag, 0x58);
  LocalTimeOffsetLoop walk(d.body, d.length);
  ASSERT_EQ(walk.Count(), 2u);
  EXPECT_EQ(Bytes(walk[0].countryCode, walk[0].countryCode + 3), (Bytes{'D', 'E', 'U'}));
  EXPECT_EQ(walk[0].regionId, 1);
  EXPECT_FALSE(walk[0].negative);
  EXPECT_TRUE(walk[1].negative);
  EXPECT_EQ(Bytes(walk[1].localTimeOffset, walk[1].localTimeOffset + 2), (Bytes{0x00, 0x00}));
  int64_t change = 0;
  ASSERT_TRUE(ReadDvbUtc(walk[1].timeOfChange, &change));
  EXPECT_EQ(change, (0xC07B - 40587) * 86400 + 2 * 3600);  // two days on, 02:00
  EXPECT_EQ(Bytes(walk[1].nextTimeOffset, walk[1].nextTimeOffset + 2), (Bytes{0x01, 0x00}));
  ASSERT_TRUE(t.descriptors.Next(&d));
  EXPECT_EQ(d.tag, 0x80);
  EXPECT_FALSE(t.descriptors.Next(&d));

  // A loop length that claims more than the section holds ends at the CRC.
  Bytes claims = tot;
  claims[8] = 0xF1;
  ASSERT_TRUE(ReadTimeSection(claims.data(), claims.size(), &t));
  EXPECT_EQ(t.descriptors.Remaining(), loop.size());

  Bytes tdt{0x70, 0x70, 0x05};
  tdt.insert(tdt.end(), utc.begin(), utc.end());
  ASSERT_TRUE(ReadTimeSection(tdt.data(), tdt.size(), &t));
  EXPECT_EQ(t.utcTime, tdt.data() + 3);
  EXPECT_EQ(t.descriptors.Remaining(), 0u);

  // Too short for the fixed part, or another table: no time section.
  struct Case {
    const char* what;
    Bytes section;
  } refused[] = {
      {"TDT without its time", Bytes{0x70, 0x70, 0x00}},
      {"TDT cut in its time", Bytes(tdt.begin(), tdt.begin() + 7)},
      {"TOT without loop length and CRC", Bytes(tot.begin(), tot.begin() + 13)},
      {"RST", Bytes{0x71, 0x70, 0x05, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : refused)
    EXPECT_FALSE(ReadTimeSection(c.section.data(), c.section.size(), &t)) << c.what;
}

TEST(TsSiTables, EventTableGivesItsIdsAndEventsUpToTheCrc) {
  Bytes data{0x04, 0x01, 0x00, 0x01, 0x00, 0x4E};  // transport stream, network, segment, last
  Bytes first = Event(0x0101, {0x4D, 1, 'x'}, 3);
  data.insert(data.end(), first.begin(), first.end());
  Bytes second = Event(0x0102, {}, 0);
  data.insert(data.end(), second.begin(), second.end());
  Bytes eit = ts_test::LongSection(0x4E, 0x6D66, data);

  EitSection e;
  ASSERT_TRUE(ReadEitSection(eit.data(), eit.size(), &e));
  EXPECT_EQ(e.serviceId, 0x6D66);
  EXPECT_EQ(e.transportStreamId, 0x0401);
  EXPECT_EQ(e.originalNetworkId, 0x0001);
  EXPECT_EQ(e.segmentLastSectionNumber, 0);
  EXPECT_EQ(e.lastTableId, 0x4E);
  EventEntry event;
  ASSERT_TRUE(e.events.Next(&event));
  EXPECT_EQ(event.startTime, eit.data() + 14 + 2);
  ASSERT_TRUE(e.events.Next(&event));
  EXPECT_EQ(event.eventId, 0x0102);
  EXPECT_FALSE(e.events.Next(&event));  // the CRC is no event
  EXPECT_FALSE(e.events.Cut());

  Bytes empty = ts_test::LongSection(0x6F, 1, Bytes(data.begin(), data.begin() + 6));
  ASSERT_TRUE(ReadEitSection(empty.data(), empty.size(), &e));
  EXPECT_FALSE(e.events.Next(&event));
  EXPECT_FALSE(ReadEitSection(empty.data(), empty.size() - 1, &e));
  Bytes sdt = ts_test::LongSection(0x42, 1, data);
  EXPECT_FALSE(ReadEitSection(sdt.data(), sdt.size(), &e));
}

TEST(TsSiTables, ShortEventCutsWhatItsLengthsClaimAtTheBodysEnd) {
  struct Case {
    const char* what;
    Bytes body;
    std::string name, text;
    bool hasText;
  } cases[] = {
      {"whole", {'d', 'e', 'u', 3, 'N', 'e', 'u', 2, 'T', 'x'}, "Neu", "Tx", true},
      {"no text", {'d', 'e', 'u', 0, 0}, "", "", true},
      {"text cut", {'d', 'e', 'u', 1, 'N', 9, 'T'}, "N", "T", true},
      {"ends after the name", {'d', 'e', 'u', 1, 'N'}, "N", "", false},
      {"name cut", {'d', 'e', 'u', 9, 'N', 'a'}, "Na", "", false},
  };
  for (const Case& c : cases) {
    ShortEvent e;
    ASSERT_TRUE(ReadShortEvent(c.body.data(), c.body.size(), &e)) << c.what;
    EXPECT_EQ(std::string(e.language, e.language + 3), "deu") << c.what;
    EXPECT_EQ(std::string(e.name, e.name + e.nameLength), c.name) << c.what;
    EXPECT_EQ(e.text != nullptr, c.hasText) << c.what;
    if (e.text) {
      EXPECT_EQ(std::string(e.text, e.text + e.textLength), c.text) << c.what;
    }
  }
  ShortEvent e;
  Bytes tooShort{'d', 'e', 'u'};
  EXPECT_FALSE(ReadShortEvent(tooShort.data(), tooShort.size(), &e));
}

TEST(TsSectionWriter, ACrcRewrittenInPlaceChecksAgain) {
  Bytes tot = ShortSectionWithCrc(0x73, {0xC0, 0x79, 0x12, 0x45, 0x00, 0xF0, 0x00});
  EXPECT_EQ(SectionCrcField(tot.data(), tot.size()), Crc32Mpeg(tot.data(), tot.size() - 4));
  tot[4] = 0x7A;
  EXPECT_FALSE(SectionIsValid(tot.data(), tot.size()));
  WriteSectionCrc(tot.data(), tot.size());
  EXPECT_TRUE(SectionIsValid(tot.data(), tot.size()));
  EXPECT_EQ(Crc32Mpeg(tot.data(), tot.size()), 0u);
}

TEST(TsSync, FindsTheSyncByteThatTheNextPacketConfirms) {
  auto stream = [](size_t garbage, size_t packets, uint8_t fill) {
    Bytes b(garbage, fill);
    for (size_t i = 0; i < packets; ++i) {
      Bytes p = ts_test::Packet(0x100, false, uint8_t(i), {});
      b.insert(b.end(), p.begin(), p.end());
    }
    return b;
  };
  struct Case {
    const char* what;
    Bytes data;
    size_t expected;
  } cases[] = {
      {"in step", stream(0, 2, 0), 0},
      {"after garbage", stream(5, 2, 0x00), 5},
      // A lone 0x47 in the garbage: the byte a packet later is no sync byte.
      {"a false sync byte", [&] {
         Bytes b = stream(7, 2, 0x00);
         b[2] = kSyncByte;
         return b;
       }(), 7},
      // Too close to the end to be confirmed: taken, for the next data to confirm.
      {"near the end", stream(3, 1, 0x00), 3},
      {"none", Bytes(400, 0x00), 400},
      {"empty", Bytes{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindSync(c.data.data(), c.data.size()), c.expected) << c.what;
}

TEST(TsSectionWriter, PatAndPmtReadBackThroughTheCore) {
  Bytes pat = WritePat(0x0401, 3, {{0, 0x10}, {0x2A, 0x100}});
  ASSERT_TRUE(SectionIsValid(pat.data(), pat.size()));
  LongSection l;
  ASSERT_TRUE(ParseLongSection(pat.data(), pat.size(), &l));
  EXPECT_EQ(l.tableId, 0x00);
  EXPECT_EQ(l.extension, 0x0401);
  EXPECT_EQ(l.version, 3);
  EXPECT_TRUE(l.current);
  PatLoop programs(l.payload, l.payloadSize);
  ASSERT_EQ(programs.Count(), 2u);
  EXPECT_EQ(programs[1].programNumber, 0x2A);
  EXPECT_EQ(programs[1].pid, 0x100);

  Bytes pmt = WritePmt(0x2A, 7, 0x101, {0x09, 2, 0x0B, 0x00},
                       {{0x02, 0x101, {}}, {0x06, 0x102, {0x6A, 1, 0x00}}});
  ASSERT_TRUE(SectionIsValid(pmt.data(), pmt.size()));
  ASSERT_TRUE(ParseLongSection(pmt.data(), pmt.size(), &l));
  EXPECT_EQ(l.tableId, 0x02);
  EXPECT_EQ(l.version, 7);
  PmtProgram program;
  ASSERT_TRUE(ReadPmtProgram(l.payload, l.payloadSize, &program));
  EXPECT_EQ(program.pcrPid, 0x101);
  EXPECT_EQ(program.infoLength, 4);
  StreamEntry e;
  ASSERT_TRUE(program.streams.Next(&e));
  EXPECT_EQ(e.pid, 0x101);
  ASSERT_TRUE(program.streams.Next(&e));
  EXPECT_EQ(e.streamType, 0x06);
  EXPECT_EQ(Bytes(e.info, e.info + e.infoLength), (Bytes{0x6A, 1, 0x00}));
  EXPECT_FALSE(program.streams.Next(&e));
  EXPECT_FALSE(program.streams.Cut());

  // Too long for its length fields or the section limit: nothing is written.
  EXPECT_TRUE(WritePmt(1, 0, 0x100, Bytes(0x1000, 0), {}).empty());
  EXPECT_TRUE(WriteLongSection({0x4E, true, 1, 0, 0, 0}, Bytes(1100, 0)).empty());
  EXPECT_FALSE(
      WriteLongSection({0x4E, true, 1, 0, 0, 0}, Bytes(1100, 0), kMaxEitSectionLength).empty());

  Bytes tdt = WriteShortSection(0x70, {0xC0, 0x79, 0x12, 0x45, 0x00}, false);
  EXPECT_EQ(tdt.size(), 8u);
  EXPECT_TRUE(SectionIsValid(tdt.data(), tdt.size()));
  Bytes tot = WriteShortSection(0x73, {0xC0, 0x79, 0x12, 0x45, 0x00, 0xF0, 0x00}, true);
  EXPECT_TRUE(SectionIsValid(tot.data(), tot.size()));
}

TEST(TsSectionWriter, ASectionAloneInAPacket) {
  Bytes pat = WritePat(1, 0, {{0x2A, 0x100}});
  uint8_t packet[kPacketSize];
  ASSERT_TRUE(WriteSectionPacket(packet, 0x1234, 5, pat));
  PacketInfo info;
  ASSERT_EQ(ParsePacket(packet, &info), PacketParse::Ok);
  EXPECT_EQ(info.pid, 0x1234);
  EXPECT_TRUE(info.unitStart);
  EXPECT_EQ(info.continuity, 5);
  EXPECT_EQ(packet[info.payloadOffset], 0);  // pointer_field
  EXPECT_EQ(Bytes(packet + 5, packet + 5 + pat.size()), pat);
  EXPECT_EQ(packet[kPacketSize - 1], 0xFF);
  EXPECT_FALSE(WriteSectionPacket(packet, 0x100, 0, Bytes(184, 0)));
  EXPECT_FALSE(WriteSectionPacket(packet, 0x100, 0, Bytes{}));
}

}  // namespace

// Stuffing fills a descriptor loop to the byte, in descriptors a reader walks to the loop's end;
// a single byte no descriptor fits is refused and nothing is written.
TEST(TsSectionWriter, StuffingDescriptorsFillTheRoomExactly) {
  struct Case {
    size_t room;
    bool fits;
    std::vector<uint8_t> lengths;  // descriptor_length of each stuffing descriptor
  };
  const Case cases[] = {
      {0, true, {}},         {1, false, {}},         {2, true, {0}},
      {3, true, {1}},        {257, true, {255}},     {258, true, {253, 1}},
      {259, true, {255, 0}}, {600, true, {255, 255, 84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    Bytes loop{0x4D, 0x00};
    EXPECT_EQ(AppendStuffingDescriptors(loop, c.room), c.fits);
    ASSERT_EQ(loop.size(), 2 + (c.fits ? c.room : 0));
    EXPECT_TRUE(DescriptorsFit(loop.data(), loop.size()));
    DescriptorLoop walk(loop.data() + 2, loop.size() - 2);
    std::vector<uint8_t> lengths;
    Descriptor d;
    while (walk.Next(&d)) {
      EXPECT_EQ(d.tag, 0x42);
      EXPECT_TRUE(std::all_of(d.body, d.body + d.length, [](uint8_t b) { return b == 0xFF; }));
      lengths.push_back(d.length);
    }
    EXPECT_EQ(lengths, c.lengths);
  }
}
