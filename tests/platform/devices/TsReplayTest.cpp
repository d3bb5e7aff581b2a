// The replay of a looped file plays like a live broadcast: the clock tables tell the machine's
// time, the guide's events lie around it, and timestamps and continuity counters run on from
// pass to pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/devices/TsReplay.h"
#include "platform/devices/TsReplayLoop.h"
#include "platform/ts/Crc32.h"
#include "platform/ts/DvbTime.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Pes.h"
#include "platform/ts/SectionAssembler.h"
#include "tests/platform/devices/TsBuilder.h"

namespace {

using namespace std::chrono_literals;

int64_t DvbUtc(const uint8_t* p) {
  auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
  int64_t mjd = (p[0] << 8) | p[1];
  return (mjd - 40587) * 86400 + bcd(p[2]) * 3600 + bcd(p[3]) * 60 + bcd(p[4]);
}

int64_t DvbDuration(const uint8_t* p) {
  auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
  return bcd(p[0]) * 3600 + bcd(p[1]) * 60 + bcd(p[2]);
}

struct Event {
  int64_t start, duration;
};

// Collects the clock and the events of one service from the replayed multiplex.
class GuideWatch : public platform::ts::SectionSink {
 public:
  void Feed(const uint8_t* packets, size_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = packets + i * platform::ts::kPacketSize;
      platform::ts::PacketInfo info;
      if (platform::ts::ParsePacket(p, &info) != platform::ts::PacketParse::Ok ||
          !info.hasPayload || (info.pid != 0x12 && info.pid != 0x14))
        continue;
      (info.pid == 0x12 ? m_eit : m_time)
          .Push(p + info.payloadOffset, platform::ts::kPacketSize - info.payloadOffset,
                info.unitStart, false, *this);
    }
    m_changed.notify_all();
  }

  void OnSection(const uint8_t* s, size_t size, bool) override {
    if (s[0] == 0x70 && size >= 8) m_clock = DvbUtc(s + 3);
    if (s[0] == 0x73 || (s[0] >= 0x4E && s[0] <= 0x6F))
      if (platform::ts::Crc32Mpeg(s, size) != 0) ++m_badCrc;
    if (s[0] != 0x4E && s[0] != 0x50) return;
    uint16_t service = uint16_t(s[3] << 8 | s[4]);
    if (m_service < 0) m_service = service;
    if (service != m_service) return;
    std::vector<Event> events;
    for (size_t e = 14; e + 12 <= size - 4; e += 12 + platform::ts::ReadLength12(s + e + 10))
      events.push_back({DvbUtc(s + e + 2), DvbDuration(s + e + 7)});
    if (s[0] == 0x4E && s[6] == 0 && !events.empty()) m_present = events.front();
    if (s[0] == 0x50) m_schedule[s[6]] = events;
  }

  // Waits until the clock, the present event and the whole schedule of the service are in.
  bool WaitForGuide() {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, 30s, [&] {
      return m_clock > 0 && m_present.start > 0 && m_schedule.size() == 64;
    });
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::atomic<uint64_t> m_errors{0};
  platform::ts::SectionAssembler m_eit{m_errors}, m_time{m_errors};
  int m_service = -1;
  int64_t m_clock = 0;
  int m_badCrc = 0;
  Event m_present{0, 0};
  std::map<int, std::vector<Event>> m_schedule;
};

TEST(TsReplay, DemoClockAndGuideFollowTheMachineClock) {
  GuideWatch watch;
  platform::TsReplay replay(
      [&](const uint8_t* packets, size_t count, bool, uint32_t) { watch.Feed(packets, count); });
  const int64_t started = int64_t(std::time(nullptr));
  ASSERT_TRUE(replay.Start(platform::JoinPath(LUMIVOX_DEMO_DIR, "dvbt-506.ts")));
  ASSERT_TRUE(watch.WaitForGuide());
  replay.Stop();

  int64_t now = int64_t(std::time(nullptr));
  std::lock_guard<std::mutex> guard(watch.m_lock);
  EXPECT_EQ(watch.m_badCrc, 0);
  EXPECT_NEAR(double(watch.m_clock), double(now), 30.0);
  // The programme on air now is on air by the machine's clock (within the minute the guide is
  // rounded to).
  EXPECT_LE(watch.m_present.start, now + 60);
  EXPECT_GT(watch.m_present.start + watch.m_present.duration, now - 60);
  // The schedule is the day of the machine's clock (the demo broadcasts one day), so what is
  // still to come today can be planned. At the day's end none is left: the test counts the
  // day's programmes, not those after now. (A replay started just before midnight may have
  // the next day by the time it sends the guide.)
  const int64_t day = started - started % 86400, lastDay = now - now % 86400;
  int programmes = 0;
  for (const auto& [section, events] : watch.m_schedule)
    for (const Event& event : events) {
      ++programmes;
      EXPECT_GE(event.start, day);
      EXPECT_LT(event.start, lastDay + 86400);
    }
  EXPECT_GT(programmes, 0);
}

// A short loop: PAT, PMTs, then PCR packets every 5 ms, each followed by a video PES with a
// timestamp on a PID of its own.
std::vector<tsb::Bytes> TimedLoop() {
  std::vector<tsb::Bytes> packets = tsb::Multiplex(100);
  uint8_t cc = 0;
  for (size_t i = 3; i < packets.size(); i += 2) {
    int64_t pcr = platform::ts::ReadPcr(&packets[i][6]);
    tsb::Bytes pes(188, 0xFF);
    pes[0] = 0x47;
    pes[1] = 0x40 | 0x01;
    pes[2] = 0x02;  // PID 0x102
    pes[3] = uint8_t(0x10 | (cc++ & 0x0F));
    const uint8_t header[] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5};
    std::copy(std::begin(header), std::end(header), pes.begin() + 4);
    platform::ts::WriteTimestamp(&pes[13], 0x2, pcr / 300 + 9000);
    packets.insert(packets.begin() + long(i) + 1, pes);
  }
  return packets;
}

TEST(TsReplay, TimestampsRunOnAcrossTheLoopPoint) {
  std::string file = tsb::WriteTs("loop.ts", TimedLoop());
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int64_t> pcrs, pts;
  std::vector<int> counters;
  int discontinuities = 0;
  platform::TsReplay replay([&](const uint8_t* packets, size_t count, bool discontinuity,
                                uint32_t) {
    std::lock_guard<std::mutex> guard(lock);
    discontinuities += discontinuity;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = packets + i * platform::ts::kPacketSize;
      uint16_t pid = platform::ts::PacketPid(p);
      if (pid == 0x101 && platform::ts::PacketPcr(p) >= 0) {
        pcrs.push_back(platform::ts::PacketPcr(p));
        EXPECT_FALSE(p[5] & 0x80) << "a discontinuity is announced";
      }
      if (pid == 0x102) {
        pts.push_back(platform::ts::ReadTimestamp(p + 13));
        counters.push_back(p[3] & 0x0F);
      }
    }
    changed.notify_all();
  });
  ASSERT_TRUE(replay.Start(file));
  {
    std::unique_lock<std::mutex> guard(lock);
    // Three passes of 20 PCRs each, so two loop points are crossed.
    ASSERT_TRUE(changed.wait_for(guard, 30s, [&] { return pcrs.size() >= 61; }));
  }
  replay.Stop();
  EXPECT_EQ(discontinuities, 1);  // only where the replay begins
  for (size_t i = 1; i < pcrs.size(); ++i) {
    EXPECT_GT(pcrs[i], pcrs[i - 1]) << "PCR " << i;
    EXPECT_LE(pcrs[i] - pcrs[i - 1], 20 * 27000) << "PCR " << i;
  }
  ASSERT_GE(pts.size(), 20u);
  for (size_t i = 1; i < pts.size(); ++i) {
    EXPECT_GT(pts[i], pts[i - 1]) << "PTS " << i;
    EXPECT_LE(pts[i] - pts[i - 1], 20 * 90) << "PTS " << i;
    // 20 packets a pass: the counters go on across the loop point, where the file's restart.
    EXPECT_EQ(counters[i], (counters[i - 1] + 1) % 16) << "continuity counter " << i;
  }
}

// The transport stream id of the first PAT a new replay of the file sends.
int FirstPatTsid(const std::string& file) {
  std::mutex lock;
  std::condition_variable changed;
  int tsid = -1;
  platform::TsReplay replay([&](const uint8_t* packets, size_t count, bool, uint32_t) {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < count && tsid < 0; ++i) {
      const uint8_t* p = packets + i * platform::ts::kPacketSize;
      // PID 0 with the section at once (pointer 0): table id, length, then the id.
      if (platform::ts::PacketPid(p) == 0 && p[4] == 0 && p[5] == 0) tsid = p[8] << 8 | p[9];
    }
    changed.notify_all();
  });
  if (!replay.Start(file)) return -2;
  std::unique_lock<std::mutex> guard(lock);
  changed.wait_for(guard, 30s, [&] { return tsid >= 0; });
  return tsid;
}

// Every zap tunes, also within a multiplex: the replay of a file read before starts without
// reading it again, and a file changed on disk is read anew.
TEST(TsReplay, ARetuneToTheSameFileStartsFromWhatWasReadUntilTheFileChanges) {
  const std::string file = tsb::WriteTs("retune.ts", tsb::Multiplex(20, 7));
  const uint64_t before = platform::TsReplay::FilesStudied();
  EXPECT_EQ(FirstPatTsid(file), 7);
  EXPECT_EQ(FirstPatTsid(file), 7);
  EXPECT_EQ(platform::TsReplay::FilesStudied() - before, 1u);
  tsb::WriteTs("retune.ts", tsb::Multiplex(40, 9));
  EXPECT_EQ(FirstPatTsid(file), 9);
  EXPECT_EQ(platform::TsReplay::FilesStudied() - before, 2u);
}

// The times of one pass of the guide tables: the clock, the next change of local time, the
// starts of twelve events.
struct GuideTimes {
  int64_t clock, change;
  std::vector<int64_t> events;
  GuideTimes Moved(int64_t clockShift, int64_t eventShift) const {
    GuideTimes t{clock + clockShift, change + clockShift, events};
    for (int64_t& e : t.events) e += eventShift;
    return t;
  }
};

tsb::Bytes Utc(int64_t t) {
  tsb::Bytes b(platform::ts::kDvbUtcSize);
  platform::ts::WriteDvbUtc(b.data(), t);
  return b;
}

// A pass: a time and date table with no room for its time, then a whole one, a time offset
// table, an event table over two packets with a packet of another PID between them, and an
// event table whose CRC was broken on the way. `brokenCrc` is that table's CRC field: 0 to
// break the right one and say how.
std::vector<tsb::Bytes> GuidePass(const GuideTimes& t, uint32_t* brokenCrc) {
  auto shortForm = [](uint8_t table, const tsb::Bytes& body, bool crc) {
    size_t length = body.size() + (crc ? 4 : 0);
    tsb::Bytes s{table, uint8_t(0x70 | length >> 8), uint8_t(length)};
    s.insert(s.end(), body.begin(), body.end());
    uint32_t c = platform::ts::Crc32Mpeg(s.data(), s.size());
    for (int i = 3; crc && i >= 0; --i) s.push_back(uint8_t(c >> (8 * i)));
    return s;
  };
  tsb::Bytes tot = Utc(t.clock);
  tsb::Bytes region{'D', 'E', 'U', 0x02, 0x01, 0x00};
  tsb::Bytes change = Utc(t.change);
  region.insert(region.end(), change.begin(), change.end());
  region.insert(region.end(), {0x02, 0x00});
  tot.insert(tot.end(), {0xF0, 15, 0x58, 13});
  tot.insert(tot.end(), region.begin(), region.end());

  tsb::Bytes events{0x00, 0x07, 0x00, 0x01, 0x00, 0x4E}, broken = events;
  for (size_t i = 0; i < t.events.size(); ++i) {
    tsb::Bytes e{0x00, uint8_t(i)};
    tsb::Bytes start = Utc(t.events[i]);
    e.insert(e.end(), start.begin(), start.end());
    e.insert(e.end(), {0x00, 0x30, 0x00, 0x90, 10, 0x4D, 8, 'd', 'e', 'u', 3, 'a', 'b', 'c', 0});
    (i < 10 ? events : broken).insert((i < 10 ? events : broken).end(), e.begin(), e.end());
  }
  tsb::Bytes eit = tsb::Section(0x4E, 1, 0, events);
  tsb::Bytes bad = tsb::Section(0x4E, 2, 0, broken);
  uint8_t* crc = &bad[bad.size() - 4];
  if (!*brokenCrc) *brokenCrc = (uint32_t(crc[0]) << 24 | crc[1] << 16 | crc[2] << 8 | crc[3]) ^ 1;
  for (int i = 0; i < 4; ++i) crc[i] = uint8_t(*brokenCrc >> (24 - 8 * i));

  std::vector<tsb::Bytes> pass;
  uint8_t timeCc = 0, eitCc = 0;
  auto add = [&](uint16_t pid, const tsb::Bytes& section) {
    for (auto& p : tsb::Packetize(pid, section, pid == 0x14 ? &timeCc : &eitCc)) pass.push_back(p);
  };
  add(0x14, tsb::Bytes{0x70, 0x70, 0x00});
  add(0x14, shortForm(0x70, Utc(t.clock), false));
  add(0x14, shortForm(0x73, tot, true));
  std::vector<tsb::Bytes> eitPackets = tsb::Packetize(0x12, eit, &eitCc);
  EXPECT_EQ(eitPackets.size(), 2u);
  pass.push_back(eitPackets[0]);
  pass.push_back(tsb::PcrPacket(0x101, 0));
  pass.push_back(eitPackets[1]);
  add(0x12, bad);
  return pass;
}

tsb::Bytes Joined(const std::vector<tsb::Bytes>& packets) {
  tsb::Bytes all;
  for (const tsb::Bytes& p : packets) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TsReplayLoop, MovesTheClockAndTheEventsAndKeepsEachCrcAsGoodAsItCame) {
  const int64_t fileUtc = 1577880000;  // 2020-01-01 12:00:00
  GuideTimes file{fileUtc, fileUtc + 86400, {}};
  for (int i = 0; i < 12; ++i) file.events.push_back(fileUtc + i * 1800);
  uint32_t brokenCrc = 0;
  tsb::Bytes pass = Joined(GuidePass(file, &brokenCrc));

  const int64_t machineUtc = fileUtc + 1000000, guideUtc = fileUtc + 1000020;
  platform::TsReplayLoop loop(pass, machineUtc, guideUtc);
  EXPECT_FALSE(loop.Continuous());  // one PCR is no time base
  tsb::Bytes out;
  loop.MakePass(pass, 0, out);

  // Every time moved, by the clock's and the guide's distance; the time offset table checks
  // again, the event table that came broken stays broken.
  // The guide moves from the file's day (2020-01-01) to the guide moment's (2020-01-13).
  tsb::Bytes expected = Joined(GuidePass(file.Moved(1000000, 12 * 86400), &brokenCrc));
  ASSERT_EQ(out.size(), expected.size());
  for (size_t at = 0; at < out.size(); at += 188)
    EXPECT_EQ(tsb::Bytes(out.begin() + long(at), out.begin() + long(at + 188)),
              tsb::Bytes(expected.begin() + long(at), expected.begin() + long(at + 188)))
        << "packet " << at / 188;
}

// One service's guide as one pass of the replay carries it: the schedule's events and the
// present/following pair.
struct PassEvent {
  int64_t start = 0, duration = 0;
  int id = -1;
  int status = -1;
  bool operator==(const PassEvent&) const = default;
};

class PassGuide : public platform::ts::SectionSink {
 public:
  PassGuide(const tsb::Bytes& pass, uint16_t service) : m_service(service) {
    for (size_t at = 0; at + 188 <= pass.size(); at += 188) {
      platform::ts::PacketInfo info;
      if (platform::ts::ParsePacket(&pass[at], &info) != platform::ts::PacketParse::Ok ||
          !info.hasPayload || info.pid != 0x12)
        continue;
      m_eit.Push(&pass[at] + info.payloadOffset, 188 - info.payloadOffset, info.unitStart, false,
                 *this);
    }
  }
  void OnSection(const uint8_t* s, size_t size, bool) override {
    if (uint16_t(s[3] << 8 | s[4]) != m_service || (s[0] != 0x4E && s[0] != 0x50)) return;
    if (platform::ts::Crc32Mpeg(s, size) != 0) ++badCrc;
    for (size_t e = 14; e + 12 <= size - 4; e += 12 + platform::ts::ReadLength12(s + e + 10)) {
      PassEvent event{DvbUtc(s + e + 2), DvbDuration(s + e + 7), s[e] << 8 | s[e + 1],
                      s[e + 10] >> 5};
      if (s[0] == 0x50) {
        event.status = 0;
        schedule[event.start] = event;
      } else if (s[6] < 2) {
        pair[s[6]] = event;
        version = (s[5] >> 1) & 0x1F;
      }
    }
  }
  // The schedule's event that runs at the time.
  PassEvent At(int64_t t) const {
    for (const auto& [start, event] : schedule)
      if (start <= t && t < start + event.duration) return event;
    return {};
  }

  std::map<int64_t, PassEvent> schedule;
  PassEvent pair[2];
  int version = -1;
  int badCrc = 0;

 private:
  uint16_t m_service;
  std::atomic<uint64_t> m_errors{0};
  platform::ts::SectionAssembler m_eit{m_errors};
};

tsb::Bytes DemoFile(const char* name) {
  std::ifstream in(platform::JoinPath(LUMIVOX_DEMO_DIR, name), std::ios::binary);
  return tsb::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr int64_t kDemoDay = 1781654400;  // 2026-06-17 00:00 UTC, after the demo's broadcast day
constexpr uint16_t kAntenneEins = 16401;

PassEvent Present(int64_t start, int64_t duration, int id) { return {start, duration, id, 4}; }

// Starts of the program at different times of one day see every programme at the same time.
TEST(TsReplayLoop, EveryStartOfTheDayShowsAProgrammeAtTheSameTime) {
  const tsb::Bytes pass = DemoFile("dvbt-506.ts");
  ASSERT_FALSE(pass.empty());
  std::map<int64_t, PassEvent> first;
  for (int64_t start : {kDemoDay + 6 * 3600 + 27 * 60, kDemoDay + 6 * 3600 + 51 * 60 + 40,
                        kDemoDay + 22 * 3600}) {
    platform::TsReplayLoop loop(pass, start, start);
    tsb::Bytes out;
    loop.MakePass(pass, 0, out);
    PassGuide guide(out, kAntenneEins);
    EXPECT_EQ(guide.badCrc, 0);
    ASSERT_EQ(guide.schedule.size(), 29u);
    // The demo day moved to the start's day: back to back from its midnight to the next.
    EXPECT_EQ(guide.schedule.begin()->first, kDemoDay);
    const PassEvent& last = guide.schedule.rbegin()->second;
    EXPECT_EQ(last.start + last.duration, kDemoDay + 86400);
    if (first.empty())
      first = guide.schedule;
    else
      EXPECT_EQ(guide.schedule, first) << "start at " << start;
  }
}

// The present/following pair names the schedule's events at the broadcast clock, pass after
// pass, and across midnight into the next day's first programme.
TEST(TsReplayLoop, PresentAndFollowingFollowTheClock) {
  const tsb::Bytes pass = DemoFile("dvbt-506.ts");
  ASSERT_FALSE(pass.empty());
  const int64_t start = kDemoDay + 6 * 3600 + 31 * 60;
  platform::TsReplayLoop loop(pass, start, start);
  ASSERT_TRUE(loop.Continuous());
  ASSERT_EQ(loop.PassTicks() % 90000, 0);
  const int64_t passSeconds = loop.PassTicks() / 90000;
  tsb::Bytes out;
  loop.MakePass(pass, 0, out);
  PassGuide guide(out, kAntenneEins);
  EXPECT_EQ(guide.badCrc, 0);
  const PassEvent now = guide.At(start), next = guide.At(now.start + now.duration);
  ASSERT_GT(now.duration, 0);
  EXPECT_EQ(guide.pair[0], Present(now.start, now.duration, now.id));
  EXPECT_EQ(guide.pair[1], (PassEvent{next.start, next.duration, next.id, 1}));

  // The first pass that begins after the present programme's end: the next one is on.
  const uint64_t later = uint64_t((now.start + now.duration - start) / passSeconds + 1);
  loop.MakePass(pass, later, out);
  PassGuide after(out, kAntenneEins);
  EXPECT_EQ(after.badCrc, 0);
  EXPECT_EQ(after.pair[0], Present(next.start, next.duration, next.id));
  EXPECT_NE(after.version, guide.version);

  // Near midnight the following programme is the day's first, on the next day.
  const int64_t lateEvening = kDemoDay + 86400 - 60;
  platform::TsReplayLoop evening(pass, lateEvening, lateEvening);
  evening.MakePass(pass, 0, out);
  PassGuide night(out, kAntenneEins);
  const PassEvent last = night.At(lateEvening), firstOfDay = night.schedule.begin()->second;
  EXPECT_EQ(night.pair[0], Present(last.start, last.duration, last.id));
  EXPECT_EQ(night.pair[1],
            (PassEvent{firstOfDay.start + 86400, firstOfDay.duration, firstOfDay.id, 1}));
}

}  // namespace
