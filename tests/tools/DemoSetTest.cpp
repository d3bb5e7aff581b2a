// The demo set as the build made it, read with the tests' own transport-stream reader and
// compared with demo.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "tests/tools/TsCheck.h"

using namespace demotest;

namespace {

// These names are both the section names in demo.ini and the test parameters. Their order matters,
// because the list read from the ini is compared with this array element by element.
const char* const kMultiplexes[] = {"dvbs-11836h", "dvbs-12551v", "dvbc-346", "dvbt-506"};
// PIDs that DVB fixes for its tables. kTime carries two of them, the TDT and the TOT, told apart
// by table id.
constexpr uint16_t kPat = 0x00, kCat = 0x01, kNit = 0x10, kSdt = 0x11, kEit = 0x12, kTime = 0x14,
                   kNull = 0x1FFF;
constexpr int64_t kPcrPerSecond = 27000000;

// Reads the lowest `digits` nibbles of a BCD number, highest first: 0x1234 with 4 digits gives
// 1234, and with 2 digits gives 34. Nibbles above 9 are not rejected.
long Decimal(uint32_t bcd, int digits) {
  long value = 0;
  for (int i = digits - 1; i >= 0; --i) value = value * 10 + long(bcd >> (4 * i) & 0x0F);
  return value;
}

// Big-endian read of at most 4 bytes, since the result holds 32 bits. The caller must know that
// the bytes exist.
uint32_t Be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// MJD and BCD time to seconds since 1970.
int64_t DvbTime(const uint8_t* p) {
  // Uses five bytes: a 16-bit day number and three BCD bytes. Day 40587 is 1 January 1970, so day
  // 40588 at 01:02:03 gives 86400 + 3723 = 90123.
  return (int64_t(Be(p, 2)) - 40587) * 86400 + Decimal(p[2], 2) * 3600 + Decimal(p[3], 2) * 60 +
         Decimal(p[4], 2);
}

// Accepts only a full date and time and returns -1 if a field is missing.
int64_t ParseIso(const std::string& text) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
    return -1;
  // struct tm counts years from 1900 and months from 0. timegm reads the result as UTC, so the
  // time zone of the test machine has no influence.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return timegm(&tm);
}

// A length byte that points past the end yields "<cut>", so the caller's comparison fails with a
// readable value instead of reading beyond the vector.
std::string Text(const std::vector<uint8_t>& bytes, size_t from, size_t length) {
  if (from + length > bytes.size()) return "<cut>";
  return std::string(bytes.begin() + long(from), bytes.begin() + long(from + length));
}

// One elementary stream, as the ini lists it and as a PMT entry gives it: the stream type and the
// PID.
struct Stream {
  int type;
  int pid;
};

// Items are decimal "type:pid" pairs, so "6:512" becomes {6, 512}. Order is kept, because the PMT
// is compared position by position; an item that does not parse is left out.
std::vector<Stream> ParseStreams(const std::vector<std::string>& items) {
  std::vector<Stream> streams;
  for (const std::string& item : items) {
    int type = 0, pid = 0;
    if (std::sscanf(item.c_str(), "%d:%d", &type, &pid) == 2) streams.push_back({type, pid});
  }
  return streams;
}

// Googletest builds a new fixture for each test and multiplex, so the ini and the stream file are
// loaded afresh and no test sees state left by another.
class DemoMultiplexTest : public ::testing::TestWithParam<const char*> {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so the tests can rely on a loaded
  // ini and stream.
  void SetUp() override {
    m_mux = GetParam();
    ASSERT_TRUE(m_ini.Load(DemoPath("demo.ini"))) << "no demo.ini in " << DemoDir();
    ASSERT_TRUE(m_ini.Has(m_mux)) << m_mux;
    std::string error;
    ASSERT_TRUE(m_ts.Load(DemoPath(m_ini.Get(m_mux, "File")), error)) << error;
    // Each service has its own ini section named multiplex/service id, such as "dvbc-346/101".
    // Tests use the whole string as the section key and cut the id out after the slash.
    for (const std::string& sid : m_ini.List(m_mux, "Services"))
      m_services.push_back(m_mux + "/" + sid);
    m_utcStart = ParseIso(m_ini.Get("Set", "UtcStart"));
    m_loopSeconds = m_ini.Number("Set", "LoopSeconds");
  }

  // The sections of a PID by table id, extension and section number (the first copy of each).
  std::map<std::pair<int, int>, LongSection> Tables(uint16_t pid) {
    // Both halves of the first key fit one int: table 0x42 with extension 1 gives 0x420001.
    std::map<std::pair<int, int>, LongSection> tables;  // (table id << 16 | extension, number)
    for (const auto& bytes : m_ts.Sections(pid)) {
      LongSection s;
      // emplace leaves an existing entry alone, which is what keeps the first copy of a repeated
      // section. Sections that do not parse as long sections are left out.
      if (ParseLongSection(bytes, s))
        tables.emplace(std::make_pair(s.tableId << 16 | s.extension, s.number), s);
    }
    return tables;
  }

  // The pointer refers into the map passed in, so callers keep the result of Tables() in a local
  // variable for as long as they use the section. A missing section gives nullptr.
  const LongSection* Find(const std::map<std::pair<int, int>, LongSection>& tables, int tableId,
                          int extension, int number = 0) {
    auto it = tables.find({tableId << 16 | extension, number});
    return it == tables.end() ? nullptr : &it->second;
  }

  // A PID listed by two services appears twice here; callers either put the result in a set or can
  // bear the repeated check.
  std::vector<uint16_t> StreamPids() {
    std::vector<uint16_t> pids;
    for (const std::string& s : m_services)
      for (const Stream& stream : ParseStreams(m_ini.List(s, "Streams")))
        pids.push_back(uint16_t(stream.pid));
    return pids;
  }

  std::string m_mux;
  CIni m_ini;
  CTsFile m_ts;
  std::vector<std::string> m_services;
  int64_t m_utcStart = 0;
  long m_loopSeconds = 0;
};

TEST(DemoIni, ListsTheFourMultiplexesAndTheirFiles) {
  CIni ini;
  ASSERT_TRUE(ini.Load(DemoPath("demo.ini")));
  std::vector<std::string> names = ini.List("Set", "Multiplexes");
  ASSERT_EQ(names, std::vector<std::string>(std::begin(kMultiplexes), std::end(kMultiplexes)));
  EXPECT_EQ(ini.Number("Set", "LoopSeconds"), 12);
  for (const std::string& name : names) {
    struct stat st;
    std::string path = DemoPath(ini.Get(name, "File"));
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // A transport packet is 188 bytes, so the size also shows that the file does not end inside a
    // packet.
    EXPECT_EQ(st.st_size, ini.Number(name, "Packets") * 188) << name;
    EXPECT_GT(st.st_size, 1 << 20) << name;  // a few MB: real services...
    EXPECT_LT(st.st_size, 8 << 20) << name;  // ...but small
    // Bits per second over the 12-second loop: 12000 packets would give 12000 * 188 * 8 / 12 =
    // 1504000. The tolerance of 1 allows for rounding to a whole number.
    EXPECT_NEAR(double(ini.Number(name, "BitRate")),
                double(ini.Number(name, "Packets")) * 188 * 8 / 12, 1.0)
        << name;
    EXPECT_GE(ini.List(name, "Services").size(), 2u) << name;
    EXPECT_LE(ini.List(name, "Services").size(), 4u) << name;
  }
}

TEST(DemoIni, IdentifiersAreDistinctAcrossTheSet) {
  CIni ini;
  ASSERT_TRUE(ini.Load(DemoPath("demo.ini")));
  // A transport stream is identified by the pair of original network id and transport stream id,
  // so either number alone may repeat. Service ids must differ across the whole set.
  std::set<std::pair<long, long>> streams;
  std::set<long> services;
  for (const char* name : kMultiplexes) {
    EXPECT_TRUE(
        streams
            .insert({ini.Number(name, "OriginalNetworkId"), ini.Number(name, "TransportStreamId")})
            .second)
        << name;
    for (const std::string& sid : ini.List(name, "Services"))
      EXPECT_TRUE(services.insert(std::stol(sid)).second) << sid;
  }
}

TEST_P(DemoMultiplexTest, PacketsAreClearWellFormedAndOnKnownPids) {
  // The complete list of PIDs that may occur. EMM and ECM PIDs are not added, so the CAT or a PMT
  // may name one, but a packet on it fails the test unless the PID is listed for another reason.
  std::set<uint16_t> known = {kPat, kNit, kSdt, kEit, kTime, kNull};
  if (m_ini.Number(m_mux, "EmmPid") > 0) known.insert(kCat);
  for (const std::string& s : m_services) known.insert(uint16_t(m_ini.Number(s, "PmtPid")));
  std::vector<uint16_t> streams = StreamPids();
  known.insert(streams.begin(), streams.end());
  std::map<uint16_t, size_t> counts = m_ts.PidCounts();
  for (size_t i = 0; i < m_ts.PacketCount(); ++i) {
    Packet p = m_ts.At(i);
    ASSERT_FALSE(p.transportError) << i;
    ASSERT_EQ(p.scrambling, 0) << i;  // the scrambled service is only flagged
    ASSERT_TRUE(p.adaptationValid) << i;
    ASSERT_TRUE(known.count(p.pid)) << "PID " << p.pid << " at " << i;
  }
  // The check also runs the other way: each known PID must occur. operator[] yields 0 for a PID
  // that was never counted.
  for (uint16_t pid : known) EXPECT_GT(counts[pid], 0u) << "nothing on PID " << pid;
}

TEST_P(DemoMultiplexTest, ContinuityCountersRunOnAcrossTheLoopPoint) {
  std::map<uint16_t, int> first, last;
  for (size_t i = 0; i < m_ts.PacketCount(); ++i) {
    Packet p = m_ts.At(i);
    // The counter advances only with packets that carry payload, and it has no meaning on the null
    // PID, so both kinds are passed over.
    if (p.pid == kNull || !p.hasPayload) continue;
    auto seen = last.find(p.pid);
    // The counter has 4 bits, so 0 follows 15. A repeated packet with the same counter value would
    // fail here too.
    if (seen != last.end())
      ASSERT_EQ(p.continuity, (seen->second + 1) % 16) << "PID " << p.pid << " packet " << i;
    else
      first[p.pid] = p.continuity;
    last[p.pid] = p.continuity;
  }
  // Replayed in a loop, the first packet of each PID follows its last one.
  for (const auto& [pid, cc] : first) EXPECT_EQ(cc, (last[pid] + 1) % 16) << "PID " << pid;
}

TEST_P(DemoMultiplexTest, TimedStreamsRestartWithDiscontinuityAndKeyFrames) {
  // The first four sets come from the ini or start empty as "seen" marks: firstSeen for any packet
  // of a PID, firstPesSeen for its first payload start.
  std::set<uint16_t> pcrPids, videoPids, teletext, firstSeen, firstPesSeen;
  for (const std::string& s : m_services) {
    pcrPids.insert(uint16_t(m_ini.Number(s, "PcrPid")));
    if (m_ini.Number(s, "VideoPid") > 0) videoPids.insert(uint16_t(m_ini.Number(s, "VideoPid")));
    if (m_ini.Number(s, "TeletextPid") > 0)
      teletext.insert(uint16_t(m_ini.Number(s, "TeletextPid")));
  }
  std::vector<uint16_t> streams = StreamPids();
  for (size_t i = 0; i < m_ts.PacketCount(); ++i) {
    Packet p = m_ts.At(i);
    if (!firstSeen.count(p.pid)) {
      firstSeen.insert(p.pid);
      // Clocks and time stamps jump back when the loop restarts, so the first packet of each
      // listed stream other than teletext must announce a discontinuity. Tables and teletext must
      // not.
      bool timed = std::count(streams.begin(), streams.end(), p.pid) && !teletext.count(p.pid);
      EXPECT_EQ(p.discontinuity, timed) << "PID " << p.pid;
      // Reads as "if this is a PCR PID, the packet has a PCR", so a receiver gets the new clock in
      // the same packet as the discontinuity flag.
      EXPECT_TRUE(p.hasPcr || !pcrPids.count(p.pid)) << "PID " << p.pid;
    } else {
      // The loop point is the only break; a flag further on would make a receiver drop its clock
      // in mid-stream.
      EXPECT_FALSE(p.discontinuity) << "PID " << p.pid << " packet " << i;
    }
    if (p.payloadStart && !firstPesSeen.count(p.pid)) {
      firstPesSeen.insert(p.pid);
      // The first video PES must be marked as a random access point, so that decoding can start
      // again at the loop point without earlier pictures.
      EXPECT_TRUE(p.randomAccess || !videoPids.count(p.pid)) << "PID " << p.pid;
    }
  }
}

TEST_P(DemoMultiplexTest, PcrsFollowTheConstantRateAcrossTheLoop) {
  const double packetsPerSecond = double(m_ts.PacketCount()) / double(m_loopSeconds);
  const int64_t loopPcr = m_loopSeconds * kPcrPerSecond;
  std::map<uint16_t, std::vector<std::pair<size_t, uint64_t>>> pcrs;
  for (size_t i = 0; i < m_ts.PacketCount(); ++i) {
    Packet p = m_ts.At(i);
    if (!p.hasPcr) continue;
    pcrs[p.pid].push_back({i, p.pcr});
    // The PCR is the arrival time of byte 10 of its packet at the stream's rate.
    double expected = (double(i) + 10.0 / 188) / packetsPerSecond * kPcrPerSecond;
    ASSERT_NEAR(double(p.pcr), expected, 2.0) << "packet " << i;
  }
  for (const std::string& s : m_services) {
    auto& list = pcrs[uint16_t(m_ini.Number(s, "PcrPid"))];
    // At least two values are needed for an interval; front() and back() below also depend on the
    // list not being empty.
    ASSERT_GE(list.size(), 2u) << s;
    // Neighbouring PCRs may be at most 100 ms apart, which is 2700000 ticks.
    for (size_t k = 1; k < list.size(); ++k)
      EXPECT_LE(int64_t(list[k].second - list[k - 1].second), kPcrPerSecond / 10) << s;
    // The gap at the loop point is the rest of the loop after the last PCR plus the time before
    // the first: with a last PCR at 11.98 s and a first at 0.02 s, 12 - 11.98 + 0.02 = 0.04 s.
    EXPECT_LE(loopPcr - int64_t(list.back().second) + int64_t(list.front().second),
              kPcrPerSecond / 10)
        << s << ": gap across the loop point";
  }
}

TEST_P(DemoMultiplexTest, EveryAccessUnitArrivesBeforeItsTimeAndTheLoopIsWhole) {
  const double packetsPerSecond = double(m_ts.PacketCount()) / double(m_loopSeconds);
  for (const std::string& s : m_services) {
    for (const Stream& stream : ParseStreams(m_ini.List(s, "Streams"))) {
      std::vector<std::vector<uint8_t>> pes = m_ts.PesPackets(uint16_t(stream.pid));
      ASSERT_GT(pes.size(), 2u) << s << " PID " << stream.pid;
      // The first two PES packets set the step and the rest must keep it. PTS must rise in file
      // order, so a stream with reordered pictures would not pass.
      int64_t step = PesPts(pes[1]) - PesPts(pes[0]);
      ASSERT_GT(step, 0) << s << " PID " << stream.pid;
      for (size_t k = 1; k < pes.size(); ++k)
        ASSERT_EQ(PesPts(pes[k]) - PesPts(pes[k - 1]), step)
            << s << " PID " << stream.pid << " PES " << k;
      // All access units of the loop, and nothing more.
      EXPECT_EQ(int64_t(pes.size()) * step, m_loopSeconds * 90000) << s << " PID " << stream.pid;
    }
  }
  // Each PES is complete before its PTS: the last packet's arrival time in 90 kHz.
  for (uint16_t pid : StreamPids()) {
    // With -1 as the start value, payload that comes before the first PES start fails the
    // comparison below.
    int64_t pts = -1;
    std::vector<uint8_t> start;
    for (size_t i = 0; i < m_ts.PacketCount(); ++i) {
      Packet p = m_ts.At(i);
      if (p.pid != pid || !p.hasPayload) continue;
      if (p.payloadStart) pts = PesPts(std::vector<uint8_t>(p.payload, p.payload + p.payloadSize));
      // i + 1, because a packet has arrived only with its last byte. At 1000 packets per second,
      // packet 49 is complete at 50 / 1000 * 90000 = 4500 ticks.
      double arrival = double(i + 1) / packetsPerSecond * 90000;
      ASSERT_LE(arrival, double(pts)) << "PID " << pid << " packet " << i << " late";
    }
  }
}

TEST_P(DemoMultiplexTest, SectionsHaveTheirLengthsAndCrcs) {
  // The table ids allowed on each PID. The EIT PID carries present/following (0x4E) and schedule
  // (0x50) sections, the time PID the TDT (0x70) and the TOT (0x73).
  std::map<uint16_t, std::set<int>> tableIds = {
      {kPat, {0x00}}, {kNit, {0x40}}, {kSdt, {0x42}}, {kEit, {0x4E, 0x50}}, {kTime, {0x70, 0x73}}};
  if (m_ini.Number(m_mux, "EmmPid") > 0) tableIds[kCat] = {0x01};
  for (const std::string& s : m_services) tableIds[uint16_t(m_ini.Number(s, "PmtPid"))] = {0x02};
  for (const auto& [pid, ids] : tableIds) {
    int broken = 0;
    std::vector<std::vector<uint8_t>> sections = m_ts.Sections(pid, &broken);
    EXPECT_EQ(broken, 0) << "PID " << pid;
    ASSERT_FALSE(sections.empty()) << "PID " << pid;
    for (const auto& section : sections) {
      uint8_t tableId = section[0];
      EXPECT_TRUE(ids.count(tableId)) << "table " << int(tableId) << " on PID " << pid;
      // DVB allows EIT sections 4096 bytes in all, other tables here 1024.
      size_t limit = tableId >= 0x4E && tableId <= 0x6F ? 4096 : 1024;
      EXPECT_LE(section.size(), limit) << "PID " << pid;
      // Running the CRC over a section including its own CRC field gives 0 when it is intact. The
      // TDT has no CRC; it is just a 3-byte header and 5 bytes of time.
      if (tableId != 0x70)
        EXPECT_EQ(Crc32(section.data(), section.size()), 0u) << "PID " << pid;
      else
        EXPECT_EQ(section.size(), 8u);
    }
  }
}

TEST_P(DemoMultiplexTest, PatPmtAndSdtDescribeTheSameServices) {
  auto pat = Tables(kPat);
  const LongSection* patSection = Find(pat, 0x00, int(m_ini.Number(m_mux, "TransportStreamId")));
  ASSERT_NE(patSection, nullptr);
  std::map<int, int> programs;
  // PAT entries are 4 bytes: a program number and a 13-bit PID below three reserved bits.
  for (size_t at = 0; at + 4 <= patSection->body.size(); at += 4)
    programs[int(Be(&patSection->body[at], 2))] = int(Be(&patSection->body[at + 2], 2) & 0x1FFF);
  // Program 0 is not a service but points to the NIT, hence the one extra entry expected in the
  // count.
  EXPECT_EQ(programs[0], kNit);
  EXPECT_EQ(programs.size(), m_services.size() + 1);

  auto sdt = Tables(kSdt);
  const LongSection* sdtSection = Find(sdt, 0x42, int(m_ini.Number(m_mux, "TransportStreamId")));
  ASSERT_NE(sdtSection, nullptr);
  ASSERT_GE(sdtSection->body.size(), 3u);
  EXPECT_EQ(long(Be(sdtSection->body.data(), 2)), m_ini.Number(m_mux, "OriginalNetworkId"));
  std::map<int, std::vector<uint8_t>> sdtEntries;  // service id -> flags and descriptors
  // The entries start after the original network id and a reserved byte. Each has 5 fixed bytes,
  // then descriptors whose length is in the low 12 bits of the last two.
  for (size_t at = 3; at + 5 <= sdtSection->body.size();) {
    size_t length = Be(&sdtSection->body[at + 3], 2) & 0x0FFF;
    ASSERT_LE(at + 5 + length, sdtSection->body.size());
    // The copy starts behind the service id: byte 0 holds the EIT flags, bytes 1 and 2 the running
    // status, scrambling flag and length, and the descriptors begin at byte 3.
    sdtEntries[int(Be(&sdtSection->body[at], 2))] = std::vector<uint8_t>(
        sdtSection->body.begin() + long(at + 2), sdtSection->body.begin() + long(at + 5 + length));
    at += 5 + length;
  }
  EXPECT_EQ(sdtEntries.size(), m_services.size());

  for (const std::string& s : m_services) {
    int sid = std::stoi(s.substr(s.find('/') + 1));
    SCOPED_TRACE(s);
    // A service missing from the PAT reads as PID 0 here and so fails the comparison.
    EXPECT_EQ(programs[sid], m_ini.Number(s, "PmtPid"));
    auto pmt = Tables(uint16_t(m_ini.Number(s, "PmtPid")));
    const LongSection* pmtSection = Find(pmt, 0x02, sid);
    ASSERT_NE(pmtSection, nullptr);
    const std::vector<uint8_t>& b = pmtSection->body;
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(long(Be(b.data(), 2) & 0x1FFF), m_ini.Number(s, "PcrPid"));
    size_t infoLength = Be(&b[2], 2) & 0x0FFF;
    std::vector<Descriptor> programInfo;
    ASSERT_TRUE(ParseDescriptors(&b[4], infoLength, programInfo));
    bool scrambled = m_ini.Number(s, "Scrambled") == 1;
    // A CA descriptor starts with a 2-byte system id and a 13-bit PID. It must be present for a
    // scrambled service with the ini's ECM PID, and a clear service must not have that match.
    bool hasCa = std::any_of(programInfo.begin(), programInfo.end(), [&](const Descriptor& d) {
      return d.tag == 0x09 && Be(d.body.data(), 2) == 0x0B00 &&
             long(Be(&d.body[2], 2) & 0x1FFF) == m_ini.Number(s, "EcmPid");
    });
    EXPECT_EQ(hasCa, scrambled);
    std::vector<Stream> streams;
    // Each stream entry has a type byte, a 2-byte PID and a 2-byte length, then its descriptors.
    // The length is checked before it is used to step on.
    for (size_t at = 4 + infoLength; at + 5 <= b.size();) {
      size_t esLength = Be(&b[at + 3], 2) & 0x0FFF;
      ASSERT_LE(at + 5 + esLength, b.size());
      std::vector<Descriptor> descriptors;
      ASSERT_TRUE(ParseDescriptors(&b[at + 5], esLength, descriptors));
      streams.push_back({b[at], int(Be(&b[at + 1], 2) & 0x1FFF)});
      if (streams.back().pid == m_ini.Number(s, "Ac3Pid")) {
        EXPECT_TRUE(std::any_of(descriptors.begin(), descriptors.end(),
                                [](const Descriptor& d) { return d.tag == 0x6A; }));
      }
      if (streams.back().pid == m_ini.Number(s, "TeletextPid")) {
        std::set<std::pair<int, int>> pages;  // (type, page as shown)
        // After three language bytes comes the type in 5 bits and the magazine in 3, then the page
        // in BCD. Magazine 0 stands for 8: bytes 0x10 0x88 give type 2, page 888.
        for (const Descriptor& d : descriptors)
          if (d.tag == 0x56 && d.body.size() == 5)
            pages.insert({d.body[3] >> 3,
                          ((d.body[3] & 7) ? (d.body[3] & 7) : 8) * 100 + Decimal(d.body[4], 2)});
        EXPECT_EQ(pages, (std::set<std::pair<int, int>>{{1, 100}, {2, 888}}));
      }
      at += 5 + esLength;
    }
    std::vector<Stream> expected = ParseStreams(m_ini.List(s, "Streams"));
    ASSERT_EQ(streams.size(), expected.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      EXPECT_EQ(streams[i].type, expected[i].type);
      EXPECT_EQ(streams[i].pid, expected[i].pid);
    }

    ASSERT_TRUE(sdtEntries.count(sid));
    const std::vector<uint8_t>& entry = sdtEntries[sid];
    EXPECT_EQ(entry[0] & 0x03, 0x03);                // EIT schedule and present/following
    EXPECT_EQ(entry[1] >> 5, 4);                     // running
    EXPECT_EQ((entry[1] >> 4 & 1) == 1, scrambled);  // free_CA_mode
    std::vector<Descriptor> descriptors;
    ASSERT_TRUE(ParseDescriptors(entry.data() + 3, entry.size() - 3, descriptors));
    auto service = std::find_if(descriptors.begin(), descriptors.end(),
                                [](const Descriptor& d) { return d.tag == 0x48; });
    ASSERT_NE(service, descriptors.end());
    // The type, the provider's length and text, then the name's length and text. With a 4-byte
    // provider the name's length is at byte 6 and the name starts at byte 7.
    const std::vector<uint8_t>& d = service->body;
    EXPECT_EQ(long(d[0]), m_ini.Number(s, "ServiceType"));
    EXPECT_EQ(Text(d, 2, d[1]), m_ini.Get(s, "Provider"));
    EXPECT_EQ(Text(d, 3 + d[1], d[2 + d[1]]), m_ini.Get(s, "Name"));
  }
}

TEST_P(DemoMultiplexTest, CatNamesTheEmmPidOfScrambledMultiplexes) {
  long emm = m_ini.Number(m_mux, "EmmPid");
  bool scrambled = std::any_of(m_services.begin(), m_services.end(), [&](const std::string& s) {
    return m_ini.Number(s, "Scrambled") == 1;
  });
  // An EMM PID must be given exactly when at least one service of the multiplex is scrambled;
  // otherwise there may be no CAT at all.
  EXPECT_EQ(emm > 0, scrambled);
  auto cat = Tables(kCat);
  if (emm <= 0) {
    EXPECT_TRUE(cat.empty());
    return;
  }
  // The CAT has no identifier of its own, so its extension field is all ones.
  const LongSection* section = Find(cat, 0x01, 0xFFFF);
  ASSERT_NE(section, nullptr);
  std::vector<Descriptor> descriptors;
  ASSERT_TRUE(ParseDescriptors(section->body.data(), section->body.size(), descriptors));
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].tag, 0x09);
  EXPECT_EQ(Be(descriptors[0].body.data(), 2), 0x0B00u);
  EXPECT_EQ(long(Be(&descriptors[0].body[2], 2) & 0x1FFF), emm);
}

// The delivery descriptor's values against the tuning facts of demo.ini.
void CheckDelivery(const CIni& ini, const std::string& mux, const Descriptor& d) {
  // The system decides the descriptor tag and the units of its fields. ASSERT leaves only this
  // function, so the caller goes on with its other checks.
  std::string system = ini.Get(mux, "DeliverySystem");
  SCOPED_TRACE(mux);
  if (system == "DVB-S" || system == "DVB-S2") {
    ASSERT_EQ(d.tag, 0x43);
    ASSERT_EQ(d.body.size(), 11u);
    // Satellite frequencies are 8 BCD digits in units of 10 kHz: 0x01183600 gives 1183600 * 10 =
    // 11836000 kHz.
    EXPECT_EQ(Decimal(Be(&d.body[0], 4), 8) * 10, ini.Number(mux, "FrequencyKHz"));
    EXPECT_EQ(Decimal(Be(&d.body[4], 2), 4), ini.Number(mux, "OrbitalPosition"));
    EXPECT_EQ(d.body[6] >> 7, ini.Get(mux, "WestEast") == "E" ? 1 : 0);
    EXPECT_EQ(d.body[6] >> 5 & 3, ini.Get(mux, "Polarisation") == "H" ? 0 : 1);
    EXPECT_EQ(d.body[6] >> 2 & 1, system == "DVB-S2" ? 1 : 0);
    EXPECT_EQ(d.body[6] & 3, ini.Get(mux, "Modulation") == "QPSK" ? 1 : 2);
    // The symbol rate has 7 BCD digits in units of 100 symbols per second, and the FEC code shares
    // its last byte. 0x02750003 shifted by 4 gives 275000, or 27500 in thousands.
    EXPECT_EQ(Decimal(Be(&d.body[7], 4) >> 4, 7) / 10, ini.Number(mux, "SymbolRateKs"));
    // Only these two rates are known; at() throws for another one, which fails the test.
    const std::map<std::string, int> fec = {{"3/4", 3}, {"5/6", 4}};
    EXPECT_EQ(d.body[10] & 0x0F, fec.at(ini.Get(mux, "FEC")));
  } else if (system == "DVB-C") {
    ASSERT_EQ(d.tag, 0x44);
    ASSERT_EQ(d.body.size(), 11u);
    // Cable uses the same 8 BCD digits but in units of 100 Hz: 0x03460000 gives 3460000 / 10 =
    // 346000 kHz.
    EXPECT_EQ(Decimal(Be(&d.body[0], 4), 8) / 10, ini.Number(mux, "FrequencyKHz"));
    EXPECT_EQ(d.body[6], 5);  // 256-QAM
    EXPECT_EQ(ini.Get(mux, "Modulation"), "QAM256");
    EXPECT_EQ(Decimal(Be(&d.body[7], 4) >> 4, 7) / 10, ini.Number(mux, "SymbolRateKs"));
  } else {
    ASSERT_EQ(system, "DVB-T");
    ASSERT_EQ(d.tag, 0x5A);
    ASSERT_EQ(d.body.size(), 11u);
    // The terrestrial frequency is plain binary in units of 10 Hz, not BCD: 50600000 / 100 =
    // 506000 kHz.
    EXPECT_EQ(long(Be(&d.body[0], 4) / 100), ini.Number(mux, "FrequencyKHz"));
    EXPECT_EQ(d.body[4] >> 5, 0);  // 8 MHz
    EXPECT_EQ(ini.Number(mux, "BandwidthMHz"), 8);
  }
}

TEST_P(DemoMultiplexTest, NitDescribesEveryMultiplexOfTheNetwork) {
  long networkId = m_ini.Number(m_mux, "NetworkId");
  auto nit = Tables(kNit);
  const LongSection* section = Find(nit, 0x40, int(networkId));
  ASSERT_NE(section, nullptr);
  const std::vector<uint8_t>& b = section->body;
  size_t networkLength = Be(&b[0], 2) & 0x0FFF;
  std::vector<Descriptor> network;
  ASSERT_TRUE(ParseDescriptors(&b[2], networkLength, network));
  ASSERT_FALSE(network.empty());
  EXPECT_EQ(network[0].tag, 0x40);
  EXPECT_EQ(std::string(network[0].body.begin(), network[0].body.end()),
            m_ini.Get(m_mux, "NetworkName"));

  // Multiplexes that share a network id must each be described in this NIT, whichever of their
  // streams carries it.
  std::set<std::string> expected, found;
  for (const char* name : kMultiplexes)
    if (m_ini.Number(name, "NetworkId") == networkId) expected.insert(name);
  size_t loopLength = Be(&b[2 + networkLength], 2) & 0x0FFF;
  // Two 2-byte length fields and the two loops they measure must fill the body exactly.
  ASSERT_EQ(4 + networkLength + loopLength, b.size());
  for (size_t at = 4 + networkLength; at + 6 <= b.size();) {
    long tsid = long(Be(&b[at], 2)), onid = long(Be(&b[at + 2], 2));
    size_t length = Be(&b[at + 4], 2) & 0x0FFF;
    std::vector<Descriptor> descriptors;
    ASSERT_TRUE(ParseDescriptors(&b[at + 6], length, descriptors));
    // An entry that matches none of the expected multiplexes is passed over without a failure.
    for (const std::string& name : expected) {
      if (m_ini.Number(name, "TransportStreamId") != tsid ||
          m_ini.Number(name, "OriginalNetworkId") != onid)
        continue;
      found.insert(name);
      ASSERT_EQ(descriptors.size(), 2u);
      CheckDelivery(m_ini, name, descriptors[0]);
      ASSERT_EQ(descriptors[1].tag, 0x41);
      std::vector<std::string> services;
      // The service list has 3 bytes per service: the id and the type. The id also completes the
      // ini section name under which the type is looked up.
      for (size_t k = 0; k + 3 <= descriptors[1].body.size(); k += 3) {
        services.push_back(std::to_string(Be(&descriptors[1].body[k], 2)));
        EXPECT_EQ(long(descriptors[1].body[k + 2]),
                  m_ini.Number(name + "/" + services.back(), "ServiceType"));
      }
      EXPECT_EQ(services, m_ini.List(name, "Services"));
    }
    at += 6 + length;
  }
  EXPECT_EQ(found, expected);
}

// One event of an EIT section. Start is in seconds since 1970 UTC, duration in seconds.
struct Event {
  int64_t start;
  int64_t duration;
  int running;
  std::string title;
  std::vector<Descriptor> descriptors;
};

std::vector<Event> Events(const LongSection& s) {
  std::vector<Event> events;
  const std::vector<uint8_t>& b = s.body;
  // Six bytes of stream ids and segment data come before the first event. Each event has 12 fixed
  // bytes: id (2), start (5), duration (3), then status and descriptor length (2).
  for (size_t at = 6; at + 12 <= b.size();) {
    size_t length = Be(&b[at + 10], 2) & 0x0FFF;
    // An event that runs past the body ends the list; the events before it are kept.
    if (at + 12 + length > b.size()) break;
    Event e{DvbTime(&b[at + 2]),
            Decimal(b[at + 7], 2) * 3600 + Decimal(b[at + 8], 2) * 60 + Decimal(b[at + 9], 2),
            b[at + 10] >> 5,
            "",
            {}};
    ParseDescriptors(&b[at + 12], length, e.descriptors);
    for (const Descriptor& d : e.descriptors)
      if (d.tag == 0x4D && d.body.size() > 4) e.title = Text(d.body, 4, d.body[3]);
    events.push_back(e);
    at += 12 + length;
  }
  return events;
}

TEST_P(DemoMultiplexTest, EventsGivePresentFollowingAndAWholeDay) {
  auto eit = Tables(kEit);
  for (const std::string& s : m_services) {
    SCOPED_TRACE(s);
    int sid = std::stoi(s.substr(s.find('/') + 1));
    // Section 0 of the present/following table holds the present event, section 1 the following
    // one.
    const LongSection* present = Find(eit, 0x4E, sid, 0);
    const LongSection* following = Find(eit, 0x4E, sid, 1);
    ASSERT_TRUE(present && following);
    std::vector<Event> now = Events(*present), next = Events(*following);
    ASSERT_EQ(now.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(now[0].title, m_ini.Get(s, "PresentEvent"));
    EXPECT_EQ(next[0].title, m_ini.Get(s, "FollowingEvent"));
    EXPECT_LE(now[0].start, m_utcStart);
    // The present event must outlast the loop, so the replay never passes into the following
    // event.
    EXPECT_GT(now[0].start + now[0].duration, m_utcStart + m_loopSeconds);
    EXPECT_EQ(next[0].start, now[0].start + now[0].duration);
    EXPECT_EQ(now[0].running, 4);

    // Midnight UTC of the start day. `end` carries the end of the previous event across section
    // borders, so a gap or overlap between two sections shows as well.
    int64_t midnight = m_utcStart - m_utcStart % 86400, end = midnight;
    size_t count = 0;
    // The day has 8 segments of 3 hours with 8 sections each. Section 13 lies in segment 1, so its
    // events start from 03:00 up to 06:00 and its segment ends with section 15.
    for (int number = 0; number < 64; ++number) {
      const LongSection* section = Find(eit, 0x50, sid, number);
      ASSERT_NE(section, nullptr) << "schedule section " << number;
      EXPECT_EQ(section->lastNumber, 63);
      EXPECT_EQ(section->body[4], number / 8 * 8 + 7);  // segment_last_section_number
      for (const Event& e : Events(*section)) {
        EXPECT_EQ(e.start, end) << "events follow each other";
        EXPECT_GE(e.start, midnight + number / 8 * 3 * 3600) << "event in its segment";
        EXPECT_LT(e.start, midnight + (number / 8 + 1) * 3 * 3600) << "event in its segment";
        end = e.start + e.duration;
        ++count;
        std::set<int> tags;
        int extended = 0, lastExtended = -1;
        for (const Descriptor& d : e.descriptors) {
          tags.insert(d.tag);
          if (d.tag != 0x4E) continue;
          // The high nibble is the descriptor's own number, the low nibble that of the last one in
          // the set.
          EXPECT_EQ(d.body[0] >> 4, extended++) << "extended descriptors in order";
          lastExtended = d.body[0] & 0x0F;
        }
        // Each event needs a short event descriptor (0x4D) and a content descriptor (0x54).
        EXPECT_TRUE(tags.count(0x4D) && tags.count(0x54)) << e.title;
        // Extended descriptors are optional: with none, both sides are -1.
        EXPECT_EQ(lastExtended, extended - 1) << e.title;
      }
    }
    EXPECT_EQ(end, midnight + 86400);
    EXPECT_EQ(long(count), m_ini.Number(s, "ScheduleEvents"));
  }
}

TEST_P(DemoMultiplexTest, TimeTablesTellTheLoopTimeAndLocalOffset) {
  int tdt = 0, tot = 0;
  for (const auto& s : m_ts.Sections(kTime)) {
    // Both tables hold the time in bytes 3 to 7, so 8 bytes are enough to read it before they are
    // told apart.
    ASSERT_GE(s.size(), 8u);
    int64_t t = DvbTime(&s[3]);
    EXPECT_GE(t, m_utcStart);
    EXPECT_LT(t, m_utcStart + m_loopSeconds);
    if (s[0] == 0x70) {
      ++tdt;
      continue;
    }
    ++tot;
    size_t loop = Be(&s[8], 2) & 0x0FFF;
    std::vector<Descriptor> descriptors;
    ASSERT_TRUE(ParseDescriptors(&s[10], loop, descriptors));
    ASSERT_EQ(descriptors.size(), 1u);
    ASSERT_EQ(descriptors[0].tag, 0x58);
    const std::vector<uint8_t>& d = descriptors[0].body;
    // One region takes 13 bytes: country (3), region and sign (1), offset (2), time of change (5)
    // and next offset (2).
    ASSERT_EQ(d.size(), 13u);
    EXPECT_EQ(Text(d, 0, 3), m_ini.Get("Set", "Country"));
    EXPECT_EQ(d[3] & 1, 0);  // east of Greenwich
    // Hours and minutes are BCD bytes: 0x02 0x00 gives 120 minutes.
    EXPECT_EQ(Decimal(d[4], 2) * 60 + Decimal(d[5], 2),
              m_ini.Number("Set", "LocalTimeOffsetMinutes"));
    EXPECT_GT(DvbTime(&d[6]), t);  // the next change lies ahead
  }
  EXPECT_GT(tdt, 0);
  EXPECT_GT(tot, 0);
}

// One teletext packet as taken from a data unit; magazine 0 is kept as sent and stands for 8.
struct TeletextLine {
  int magazine, row;
  std::vector<uint8_t> bytes;  // the 42 bytes in EN 300 706 order
  int unitId;
};

TEST_P(DemoMultiplexTest, TeletextCarriesItsPagesWithAClock) {
  for (const std::string& s : m_services) {
    long pid = m_ini.Number(s, "TeletextPid");
    if (pid <= 0) continue;
    SCOPED_TRACE(s);
    std::vector<TeletextLine> lines;
    for (const auto& pes : m_ts.PesPackets(uint16_t(pid))) {
      // Four payloads of 184 bytes. The 45-byte header and the data identifier leave 690 bytes,
      // which is 15 data units of 46.
      ASSERT_EQ(pes.size(), 736u);  // four transport packets exactly
      ASSERT_EQ(pes[3], 0xBD);
      ASSERT_EQ(long(Be(&pes[4], 2)) + 6, 736);
      ASSERT_EQ(pes[8], 0x24);  // a 45-byte header
      ASSERT_GE(pes[45], 0x10);
      ASSERT_LE(pes[45], 0x1F);
      for (size_t at = 46; at < pes.size(); at += 46) {
        // A data unit is its id, the length 0x2C (44), a field and line byte, the framing code and
        // 42 bytes of teletext. Units with id 0xFF are only stuffing.
        int unit = pes[at];
        ASSERT_TRUE(unit == 0x02 || unit == 0x03 || unit == 0xFF) << unit;
        ASSERT_EQ(pes[at + 1], 0x2C);
        if (unit == 0xFF) continue;
        ASSERT_EQ(pes[at + 3], 0xE4);  // framing code
        std::vector<uint8_t> bytes;
        // DVB sends these bytes with their bits in the opposite order to the one the Hamming and
        // parity decoding here works on.
        for (size_t k = 0; k < 42; ++k) bytes.push_back(ReverseBitOrder(pes[at + 4 + k]));
        int a = Hamming84Decode(bytes[0]), b = Hamming84Decode(bytes[1]);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // The two decoded nibbles hold 3 bits of magazine and 5 bits of row. a = 9 and b = 1 give
        // magazine 1 and row 1 | 2 = 3.
        lines.push_back({a & 7, (a >> 3) | (b << 1), bytes, unit});
      }
    }
    std::set<std::pair<int, int>> pages;  // (page, sub-code)
    std::string clockSeen;
    for (const TeletextLine& line : lines) {
      // A header row has eight more Hamming-coded bytes for page, sub-code and flags, so its
      // odd-parity text starts at byte 10 instead of 2.
      size_t textFrom = line.row == 0 ? 10 : 2;
      for (size_t k = textFrom; k < 42; ++k)
        ASSERT_TRUE(__builtin_popcount(line.bytes[k]) & 1) << "odd parity";
      EXPECT_EQ(line.unitId == 0x03, line.magazine == 0) << "subtitle data units carry magazine 8";
      if (line.row != 0) continue;
      int units = Hamming84Decode(line.bytes[2]), tens = Hamming84Decode(line.bytes[3]);
      int s1 = Hamming84Decode(line.bytes[4]), s2 = Hamming84Decode(line.bytes[5]);
      int s3 = Hamming84Decode(line.bytes[6]), s4 = Hamming84Decode(line.bytes[7]);
      ASSERT_TRUE(units >= 0 && tens >= 0 && s1 >= 0 && s2 >= 0 && s3 >= 0 && s4 >= 0);
      int magazine = line.magazine ? line.magazine : 8;
      int page = magazine * 100 + tens * 10 + units;
      // The sub-code has 4, 3, 4 and 2 bits; the bits masked off in s2 and s4 are control flags,
      // among them C6 in the top bit of s4.
      int subcode = (s4 & 3) << 12 | s3 << 8 | (s2 & 7) << 4 | s1;
      pages.insert({page, subcode});
      EXPECT_EQ((s4 >> 3) == 1, page == 888) << "subtitle flag C6";
      std::string clock;
      // The last 8 characters of the header row are the clock; the mask takes off the parity bit.
      for (size_t k = 34; k < 42; ++k) clock += char(line.bytes[k] & 0x7F);
      int h, m, sec;
      ASSERT_EQ(std::sscanf(clock.c_str(), "%2d:%2d:%2d", &h, &m, &sec), 3) << clock;
      // Each header overwrites the value, so after the loop this is the clock of the last one
      // sent.
      clockSeen = clock;
    }
    // Page 103 rotates through three sub-pages, the others have a single one with sub-code 0.
    std::set<std::pair<int, int>> expected = {{100, 0}, {101, 0}, {102, 0}, {103, 1},
                                              {103, 2}, {103, 3}, {888, 0}};
    EXPECT_EQ(pages, expected);
    for (const std::string& page : m_ini.List(s, "TeletextPages"))
      EXPECT_TRUE(std::any_of(pages.begin(), pages.end(), [&](auto& p) {
        return std::to_string(p.first) == page;
      })) << page;
    // The header clock shows the local time of the loop's last seconds.
    time_t local =
        time_t(m_utcStart + m_loopSeconds - 1 + m_ini.Number("Set", "LocalTimeOffsetMinutes") * 60);
    std::tm tm{};
    // The offset is already added, so the UTC conversion gives local time whatever zone the test
    // machine uses. A start at 18:00:00 with 120 minutes gives 20:00:11 for a 12-second loop.
    gmtime_r(&local, &tm);
    char expectedClock[16];
    std::strftime(expectedClock, sizeof expectedClock, "%H:%M:%S", &tm);
    EXPECT_EQ(clockSeen, expectedClock);
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoMultiplexTest, ::testing::ValuesIn(kMultiplexes),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Googletest allows only letters, digits and underscores in these
                           // names, so "dvbs-11836h" becomes "dvbs_11836h".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
