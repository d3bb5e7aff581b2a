/*
 * Builds one round of table sections from the demo set, then packetises that round again and again
 * until the stream is long enough. The round is kept and patched in place: when a new version is
 * due, the version bits and the CRC of its sections are rewritten, and the following rounds repeat
 * those bytes.
 */
#include "bench/si/SiStream.h"

#include <set>
#include <utility>

#include "platform/ts/Crc32.h"
#include "tools/demo/DemoSet.h"
#include "tools/demo/DvbTime.h"
#include "tools/demo/EventPlan.h"
#include "tools/demo/EventTables.h"
#include "tools/demo/NetworkTables.h"
#include "tools/demo/PsiTables.h"
#include "tools/demo/ServiceTables.h"
#include "tools/demo/TimeTables.h"
#include "tools/demo/TsPacketiser.h"

namespace si_bench {
namespace {

using Section = std::vector<uint8_t>;

constexpr int64_t kUtcStart = 1741982280;  // 2025-03-14 19:58:00 UTC, the demo set's start

struct PidSection {
  uint16_t pid;
  Section bytes;
};

void RewriteCrc(Section& s) {
  uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size() - 4);
  // Most significant byte first: the shifts are 24, 16, 8 and 0.
  for (int i = 0; i < 4; ++i) s[s.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// An actual-TS table of another multiplex becomes its "other" form (0x42 -> 0x46, 0x4E -> 0x4F,
// 0x50.. -> 0x60..); the EIT's last_table_id moves with it.
Section AsOther(Section s) {
  uint8_t& tid = s[0];
  if (tid == 0x42) {
    tid = 0x46;
  } else if (tid == 0x4E) {
    tid = 0x4F;
    s[13] = 0x4F;
  } else if (tid >= 0x50 && tid <= 0x5F) {
    tid = static_cast<uint8_t>(tid + 0x10);
    // The last table id shifts by the same 0x10, so a schedule of 0x50 to 0x51 becomes 0x60 to
    // 0x61.
    s[13] = static_cast<uint8_t>(s[13] + 0x10);
  }
  RewriteCrc(s);
  return s;
}

void SetVersion(Section& s, int version) {
  // Returning early also matters for the TDT, which has no CRC: a rewrite would overwrite its
  // time.
  if (!(s[1] & 0x80)) return;  // TDT and TOT carry no version
  // Keeps the two reserved bits and current_next_indicator. Version 3 turns 0xC1 into 0xC7;
  // version 32 wraps to 0.
  s[5] = static_cast<uint8_t>((s[5] & 0xC1) | ((version & 0x1F) << 1));
  RewriteCrc(s);
}

// One round of the multiplex's tables, in a broadcaster's order.
std::vector<PidSection> OneRound() {
  const std::vector<demo::MultiplexDef>& set = demo::DemoSet();
  const int64_t dayStart = demo::StartOfDay(kUtcStart);
  std::vector<PidSection> round;
  auto add = [&](uint16_t pid, const Section& s) {
    if (!s.empty()) round.push_back({pid, s});
  };
  const demo::MultiplexDef& actual = set[0];
  add(demo::kPatPid, demo::BuildPat(actual));
  if (actual.emmPid) add(demo::kCatPid, demo::BuildCat(actual));
  for (const demo::ServiceDef& service : actual.services)
    add(service.pmtPid, demo::BuildPmt(service));
  add(demo::kNitPid, demo::BuildNit(actual));
  for (size_t m = 0; m < set.size(); ++m) {
    const demo::MultiplexDef& mux = set[m];
    const bool other = m != 0;
    add(demo::kSdtPid, other ? AsOther(demo::BuildSdt(mux)) : demo::BuildSdt(mux));
    for (const demo::ServiceDef& service : mux.services) {
      std::vector<demo::EventDef> plan = demo::DayPlan(service, dayStart);
      for (const Section& s : demo::BuildEitPresentFollowing(mux, service, plan, kUtcStart))
        add(demo::kEitPid, other ? AsOther(s) : s);
      for (const Section& s : demo::BuildEitSchedule(mux, service, plan, dayStart))
        add(demo::kEitPid, other ? AsOther(s) : s);
    }
  }
  add(demo::kTimePid, demo::BuildTdt(kUtcStart));
  add(demo::kTimePid, demo::BuildTot(kUtcStart));
  return round;
}

}  // namespace

// roundsPerVersion must not be 0, as it divides the round number. Only whole rounds are written,
// so the stream can run past the asked size; 0 bytes gives an empty stream.
SiStream BuildSiStream(size_t bytes, int roundsPerVersion) {
  std::vector<PidSection> round = OneRound();
  SiStream stream;
  std::set<uint16_t> pids;
  for (const PidSection& s : round) pids.insert(s.pid);
  stream.pids.assign(pids.begin(), pids.end());
  stream.bytes.reserve(bytes + 64 * 1024);
  // Shared by all rounds, because the continuity counter of a PID has to run on from one round to
  // the next.
  demo::CTsPacketiser packetiser;
  for (int r = 0; stream.bytes.size() < bytes; ++r) {
    // With 4 rounds per version, rounds 0 to 3 carry version 0 and round 4 starts version 1.
    const bool fresh = r % roundsPerVersion == 0;
    for (PidSection& s : round) {
      if (fresh) SetVersion(s.bytes, r / roundsPerVersion);
      demo::TsUnit unit;
      unit.pid = s.pid;
      unit.psi = true;
      unit.payload.reserve(s.bytes.size() + 1);
      // Zero means that the section starts right after this byte.
      unit.payload.push_back(0x00);  // pointer_field
      unit.payload.insert(unit.payload.end(), s.bytes.begin(), s.bytes.end());
      for (const demo::TsPacket& p : packetiser.Packetise(unit))
        stream.bytes.insert(stream.bytes.end(), p.bytes.begin(), p.bytes.end());
      ++stream.sections;
      if (fresh) ++stream.newVersions;
    }
  }
  return stream;
}

}  // namespace si_bench
