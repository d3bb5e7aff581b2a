/*
 * Studies one pass of a transport stream and writes further passes of it with their times moved
 * on. The constructor records where the timestamps, discontinuity flags and table sections lie,
 * measures the pass length and derives the shifts for clock and guide. MakePass then copies the
 * original bytes and patches them at those places, so it must be given the same pass that was
 * studied. Present and following events are rebuilt from the schedule where that is possible;
 * other sections only have their times shifted.
 */
#include "platform/devices/TsReplayLoop.h"

#include <algorithm>
#include <atomic>

#include "platform/ts/DvbTime.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Pes.h"
#include "platform/ts/Psi.h"
#include "platform/ts/Section.h"
#include "platform/ts/SectionWriter.h"

namespace platform {
namespace {

constexpr size_t kPacket = ts::kPacketSize;
// Timestamps are 33-bit counts of a 90 kHz clock and start again at 0 after this many ticks.
constexpr int64_t kTimestampWrap = int64_t(1) << 33;
constexpr int64_t kMaxPcrStep = 2 * ts::kPcrHz;  // more than this between PCRs: a new time base
constexpr uint16_t kEitPid = 0x0012, kTimePid = 0x0014;
constexpr uint8_t kLocalTimeOffsetTag = 0x58;
constexpr uint8_t kPresentFollowing = 0x4E, kFirstSchedule = 0x50, kLastSchedule = 0x5F;
constexpr int64_t kDay = 86400;
constexpr uint8_t kRunning = 4, kNotRunning = 1;

// The whole days in the seconds, rounded down (the day of a time since 1970).
int64_t DayOf(int64_t seconds) { return (seconds >= 0 ? seconds : seconds - (kDay - 1)) / kDay; }

// The offsets (within a section) of the times a section carries: the clock of the time tables
// and their next change of local time, the start of every event.
struct SectionTimes {
  // The two lists are kept apart because MoveSection shifts them by different amounts.
  std::vector<size_t> clock, events;
};

SectionTimes TimesIn(const std::vector<uint8_t>& s) {
  SectionTimes times;
  auto offset = [&](const uint8_t* field) { return size_t(field - s.data()); };
  ts::TimeSection time;
  ts::EitSection eit;
  if (ts::ReadTimeSection(s.data(), s.size(), &time)) {
    times.clock.push_back(offset(time.utcTime));
    ts::Descriptor d;
    while (time.descriptors.Next(&d)) {
      if (d.tag != kLocalTimeOffsetTag) continue;
      for (const ts::LocalTimeOffsetEntry& region : ts::LocalTimeOffsetLoop(d.body, d.length))
        times.clock.push_back(offset(region.timeOfChange));
    }
  } else if (ts::ReadEitSection(s.data(), s.size(), &eit)) {
    ts::EventEntry e;
    while (eit.events.Next(&e)) times.events.push_back(offset(e.startTime));
  }
  return times;
}

}  // namespace

TsReplayLoop::TsReplayLoop(const std::vector<uint8_t>& pass, int64_t machineUtc,
                           int64_t guideUtc) {
  // Both searches come first: the loop below needs the sections they leave in m_sections.
  FindPassLength(pass);
  FindSections(pass);
  // The file's clock at its start: the first time table.
  std::vector<uint8_t> bytes;
  for (const Section& section : m_sections) {
    Gather(section, pass, bytes);
    ts::TimeSection time;
    int64_t fileUtc = 0;
    if (ts::ReadTimeSection(bytes.data(), bytes.size(), &time) &&
        ts::ReadDvbUtc(time.utcTime, &fileUtc)) {
      m_hasClock = true;
      m_fileUtc = fileUtc;
      // A broadcast of a day still to come keeps its own clock.
      m_clockAhead = fileUtc >= guideUtc;
      // Whole days keep every event at its time of day: a file from day 100 and a guide on day 350
      // give 250 * 86400 = 21600000 seconds.
      if (!m_clockAhead) m_eventShift = (DayOf(guideUtc) - DayOf(fileUtc)) * kDay;
      break;
    }
  }
  SetMachineUtc(machineUtc);
}

// Depends on the clock found by the constructor. It can be called again before a replay starts, so
// that one study serves replays begun at different moments. Without a clock, or with one still
// ahead, the shift is 0.
void TsReplayLoop::SetMachineUtc(int64_t machineUtc) {
  m_clockShift = m_hasClock && !m_clockAhead ? machineUtc - m_fileUtc : 0;
}

// Walks the packets once, noting the byte offset of each field MakePass will patch and measuring
// the pass on the first PID that carries a PCR. The length is set only when that PID's PCRs run
// forward without a large step.
void TsReplayLoop::FindPassLength(const std::vector<uint8_t>& pass) {
  size_t packets = pass.size() / kPacket;
  int pcrPid = -1;
  int64_t firstPcr = -1, lastPcr = -1;
  size_t firstIndex = 0, lastIndex = 0;
  bool steady = true;
  m_payloadPackets.assign(ts::kMaxPid + 1, 0);
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* p = &pass[i * kPacket];
    if (ts::PacketHasPayload(p)) ++m_payloadPackets[ts::PacketPid(p)];  // as MakePass counts them
    ts::PacketInfo info;
    if (ts::ParsePacket(p, &info) != ts::PacketParse::Ok) continue;
    uint32_t at = uint32_t(i * kPacket);
    if (info.discontinuityFlag) m_discontinuities.push_back(at);
    if (info.pcr >= 0) {
      // PCRs of other PIDs are noted too, since they must move together with the one that is
      // measured.
      m_pcrs.push_back(at + uint32_t(ts::kPcrFieldOffset));
      if (pcrPid < 0) pcrPid = info.pid;
      if (info.pid == pcrPid) {
        if (firstPcr < 0) {
          firstPcr = info.pcr;
          firstIndex = i;
        } else if (info.pcr < lastPcr || info.pcr - lastPcr > kMaxPcrStep) {
          steady = false;
        }
        lastPcr = info.pcr;
        lastIndex = i;
      }
    }
    ts::PesHeader pes;
    if (!info.unitStart || !info.hasPayload ||
        !ts::ParsePesHeader(p + info.payloadOffset, kPacket - info.payloadOffset, &pes))
      continue;
    uint32_t begin = at + uint32_t(info.payloadOffset);
    if (pes.ptsOffset) m_pts.push_back(begin + uint32_t(pes.ptsOffset));
    if (pes.dtsOffset) m_dts.push_back(begin + uint32_t(pes.dtsOffset));
  }
  if (!steady || lastIndex <= firstIndex || lastPcr <= firstPcr) return;
  // A constant rate between the first and last PCR carries on to the end of the pass.
  long double perPacket = (long double)(lastPcr - firstPcr) / (long double)(lastIndex - firstIndex);
  // Division by 300 turns 27 MHz PCR units into 90 kHz ticks, rounded to the nearest. With
  // 27000000 units over 900 packets, one packet takes 30000, and a pass of 1000 packets lasts
  // 100000 ticks.
  m_passTicks = int64_t(perPacket * packets / 300 + 0.5L);
}

void TsReplayLoop::FindSections(const std::vector<uint8_t>& pass) {
  // Collects the time and event tables (on either PID) with the place of each of their bytes.
  class Finder : public ts::SectionSink {
   public:
    Finder(std::vector<Section>& sections, std::map<uint16_t, Schedule>& schedules)
        : m_sections(sections), m_schedules(schedules) {}
    void Push(const std::vector<uint8_t>& pass) {
      for (size_t i = 0; i + kPacket <= pass.size(); i += kPacket) {
        const uint8_t* p = &pass[i];
        ts::PacketInfo info;
        if (ts::ParsePacket(p, &info) != ts::PacketParse::Ok || !info.hasPayload ||
            (info.pid != kEitPid && info.pid != kTimePid))
          continue;
        m_from = info.pid == kTimePid ? &m_time : &m_eit;
        // The position in the pass goes along with the payload, so that Pieces() can tell where a
        // section's bytes lie even when it spans several packets. Each PID has its own assembler,
        // as their packets interleave.
        m_from->PushAt(i + info.payloadOffset, p + info.payloadOffset,
                       kPacket - info.payloadOffset, info.unitStart, false, *this);
      }
    }
    void OnSection(const uint8_t* section, size_t size, bool) override {
      ts::TimeSection time;
      ts::EitSection eit;
      if (ts::ReadTimeSection(section, size, &time)) {
        m_sections.push_back({m_from->Pieces()});
      } else if (ts::ReadEitSection(section, size, &eit)) {
        Section found{m_from->Pieces()};
        const uint8_t table = section[0], number = ts::SectionNumber(section);
        // Section 0 holds the present event and section 1 the following one; only these are marked
        // for FollowClock.
        if (table == kPresentFollowing && number < 2) {
          found.presentFollowing = number;
          found.serviceId = eit.serviceId;
        }
        m_sections.push_back(std::move(found));
        // The section is already listed for moving; only a valid one may also supply events to the
        // schedule.
        if (table >= kFirstSchedule && table <= kLastSchedule && ts::SectionIsValid(section, size))
          AddSchedule(eit);
      }
    }

   private:
    // The whole events of a schedule section; a repeated section adds nothing new.
    void AddSchedule(ts::EitSection& eit) {
      ts::EventEntry e;
      while (eit.events.Next(&e)) {
        int64_t start = 0;
        if (!e.infoFits || !ts::ReadDvbUtc(e.startTime, &start)) continue;
        // Events are keyed by service and start time, so a repetition overwrites the same entry.
        ScheduleEvent& event = m_schedules[eit.serviceId][start];
        event.start = start;
        event.duration = ts::ReadDvbDuration(e.duration);
        // Keeps the raw entry, header and descriptors together, for FollowClock to copy into a
        // section.
        event.entry.assign(e.entry, e.info + e.infoLength);
      }
    }

    std::vector<Section>& m_sections;
    std::map<uint16_t, Schedule>& m_schedules;
    std::atomic<uint64_t> m_errors{0};  // a section cut short is left as it is
    ts::SectionAssembler m_time{m_errors}, m_eit{m_errors};
    ts::SectionAssembler* m_from = nullptr;
  };
  Finder finder(m_sections, m_schedules);
  finder.Push(pass);
}

// Joins the scattered pieces of a section in order. Scatter is the reverse and needs the byte
// count unchanged.
void TsReplayLoop::Gather(const Section& section, const std::vector<uint8_t>& from,
                          std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (const ts::SectionAssembler::Piece& piece : section.pieces)
    bytes.insert(bytes.end(), from.begin() + long(piece.at),
                 from.begin() + long(piece.at + piece.size));
}

// Works on the fresh copy MakePass made, so the shift applies to the file's own times and does not
// add up from pass to pass.
void TsReplayLoop::MoveSection(const Section& section, std::vector<uint8_t>& out,
                               int64_t clockShift) const {
  std::vector<uint8_t> s;
  Gather(section, out, s);
  // A section that arrived broken stays so; a whole one stays whole.
  const bool crcChecks = ts::SectionHasCrc(s.data(), s.size()) &&
                         ts::SectionCrcChecks(s.data(), s.size());
  SectionTimes times = TimesIn(s);
  auto move = [&](size_t offset, int64_t shift) {
    int64_t t = 0;
    // A zero shift or a time that cannot be read leaves the field as it is.
    if (shift && offset + ts::kDvbUtcSize <= s.size() && ts::ReadDvbUtc(&s[offset], &t))
      ts::WriteDvbUtc(&s[offset], t + shift);
  };
  for (size_t offset : times.clock) move(offset, clockShift);
  for (size_t offset : times.events) move(offset, m_eventShift);
  if (crcChecks) ts::WriteSectionCrc(s.data(), s.size());
  Scatter(section, s, out);
}

void TsReplayLoop::Scatter(const Section& section, const std::vector<uint8_t>& bytes,
                           std::vector<uint8_t>& out) {
  size_t k = 0;
  for (const ts::SectionAssembler::Piece& piece : section.pieces)
    for (size_t at = piece.at; at < piece.at + piece.size; ++at) out[at] = bytes[k++];
}

// Finds the event running at `now`, or the one after it, and returns null when there is none.
// `now` is in broadcast time and is first taken back to the file's days; *days receives the
// seconds to add to the event's start beyond m_eventShift.
const TsReplayLoop::ScheduleEvent* TsReplayLoop::EventAt(const Schedule& schedule, int64_t now,
                                                         bool next, int64_t* days) const {
  if (schedule.empty()) return nullptr;
  const ScheduleEvent& last = schedule.rbegin()->second;
  const int64_t first = schedule.begin()->first, end = last.start + last.duration;
  // A schedule spanning exactly 86400 seconds can repeat without a gap or overlap.
  const bool daily = end - first == kDay;
  int64_t t = now - m_eventShift;
  *days = 0;
  if (daily && (t < first || t >= end)) {
    *days = DayOf(t - first) * kDay;
    // A time 90000 seconds after the first start lies one day on: *days becomes 86400 and the
    // lookup uses 3600 seconds after the first start.
    t -= *days;
  }
  // upper_bound gives the first event starting after t, so the one before it is the latest to have
  // started.
  auto at = schedule.upper_bound(t);
  if (at == schedule.begin()) return nullptr;
  --at;
  if (t >= at->first + at->second.duration) return nullptr;  // a gap in the schedule
  if (next && ++at == schedule.end()) {
    if (!daily) return nullptr;
    // After the day's last event comes the first one of the next day.
    at = schedule.begin();
    *days += kDay;
  }
  return &at->second;
}

// Replaces the content of a present or following section with the event due at `now`. Every false
// return comes before Scatter, so `out` is then untouched and MakePass can fall back on
// MoveSection.
bool TsReplayLoop::FollowClock(const Section& section, std::vector<uint8_t>& out,
                               int64_t now) const {
  const auto found = m_schedules.find(section.serviceId);
  if (found == m_schedules.end()) return false;
  int64_t days = 0, presentDays = 0;
  const ScheduleEvent* present = EventAt(found->second, now, false, &presentDays);
  // The present event is looked up for the following section as well, because both take their
  // version from it.
  const ScheduleEvent* event = EventAt(found->second, now, section.presentFollowing == 1, &days);
  if (!present || !event) return false;
  std::vector<uint8_t> s;
  Gather(section, out, s);
  constexpr size_t kHead = ts::EitSection::kFirstEvent, kEntryHead = ts::EventEntry::kHeadSize;
  if (!ts::SectionIsValid(s.data(), s.size()) ||
      s.size() < kHead + ts::kCrcSize + event->entry.size())
    return false;
  // The event keeps the section's size: stuffing descriptors fill the room it leaves.
  const size_t room = s.size() - kHead - ts::kCrcSize - event->entry.size();
  // The descriptor loop is the entry without its fixed head, plus the stuffing. Its length field
  // has 12 bits, hence the limit of 0x0FFF below.
  const size_t loop = event->entry.size() - kEntryHead + room;
  std::vector<uint8_t> e = event->entry;
  if (loop > 0x0FFF || !ts::AppendStuffingDescriptors(e, room)) return false;
  ts::WriteDvbUtc(&e[2], event->start + m_eventShift + days);
  const uint8_t status = section.presentFollowing == 0 ? kRunning : kNotRunning;
  // The status takes the top three bits, bit 0x10 is kept from the entry, and the low four bits
  // begin the loop length. A running event with that bit clear and a loop of 300 (0x12C) gives
  // 0x81, then 0x2C.
  e[10] = uint8_t(status << 5 | (e[10] & 0x10) | loop >> 8);
  e[11] = uint8_t(loop);
  // A new present event is a new version of the table.
  const int presentId = present->entry[0] << 8 | present->entry[1];
  // Adding the day changes the version even when the same event returns a day later. Event id 261
  // on day 2 gives 263, of which the low five bits are 7.
  const uint8_t version = uint8_t(presentId + presentDays / kDay);
  s[5] = uint8_t((s[5] & 0xC1) | (version & 0x1F) << 1);
  // With its stuffing the entry fills everything between the section head and the CRC.
  std::copy(e.begin(), e.end(), s.begin() + kHead);
  ts::WriteSectionCrc(s.data(), s.size());
  Scatter(section, s, out);
  return true;
}

// Builds pass number `loop` from the original, not from the pass before. Pass 0 keeps its
// timestamps and counters, but its clock and guide are already moved.
void TsReplayLoop::MakePass(const std::vector<uint8_t>& pass, uint64_t loop,
                            std::vector<uint8_t>& out) const {
  out = pass;
  if (Continuous() && loop > 0) {
    // The product is formed in 128 bits, so a high pass number cannot overflow it before the wrap
    // is taken.
    int64_t ticks = int64_t((unsigned __int128)(loop) * uint64_t(m_passTicks) % kTimestampWrap);
    for (uint32_t at : m_pcrs) ts::AddToPcr(&out[at], ticks * 300);
    for (uint32_t at : m_pts) ts::AddToTimestamp(&out[at], ticks);
    for (uint32_t at : m_dts) ts::AddToTimestamp(&out[at], ticks);
    // The time base goes on: the loop point is no discontinuity any more.
    for (uint32_t at : m_discontinuities) ts::ClearDiscontinuity(&out[at]);
    for (size_t at = 0; at + kPacket <= out.size(); at += kPacket) {
      uint8_t* p = &out[at];
      if (!ts::PacketHasPayload(p)) continue;
      // Counters advance only on packets with payload. For a PID with 1001 of them, pass 2 shifts
      // by 2002, which is 2 modulo 16, so a counter of 5 becomes 7.
      uint64_t shift = loop * m_payloadPackets[ts::PacketPid(p)];
      ts::SetContinuity(p, uint8_t((ts::PacketContinuity(p) + shift) & 0x0F));
    }
  }
  if (!m_hasClock) return;
  int64_t clockShift = m_clockShift;
  // Ticks become whole seconds: pass 3 of a 900000-tick pass is 30 seconds on.
  if (Continuous()) clockShift += int64_t(loop) * m_passTicks / 90000;
  // One moment, the broadcast time at the start of the pass, selects the present and following
  // events for all of its sections.
  for (const Section& section : m_sections)
    if (section.presentFollowing < 0 || !FollowClock(section, out, m_fileUtc + clockShift))
      MoveSection(section, out, clockShift);
}

}  // namespace platform
