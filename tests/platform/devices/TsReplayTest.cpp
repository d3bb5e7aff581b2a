// The replay of a looped file plays like a live broadcast: the clock tables tell the machine's
// time, the guide's events lie around it, and timestamps and continuity counters run on from
// pass to pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/devices/TsReplay.h"
#include "platform/ts/Crc32.h"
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
  // The schedule has programmes still to come, so one can be planned.
  int later = 0;
  for (const auto& [section, events] : watch.m_schedule)
    for (const Event& event : events)
      if (event.start > now && event.start < now + 86400) ++later;
  EXPECT_GT(later, 0);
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

}  // namespace
