#include "platform/devices/TsReplayLoop.h"

#include <algorithm>

#include "platform/ts/Crc32.h"
#include "platform/ts/DvbTime.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Pes.h"

namespace platform {
namespace {

constexpr size_t kPacket = ts::kPacketSize;
constexpr int64_t kTimestampWrap = int64_t(1) << 33;
constexpr int64_t kMaxPcrStep = 2 * ts::kPcrHz;  // more than this between PCRs: a new time base
constexpr uint16_t kEitPid = 0x0012, kTimePid = 0x0014;
constexpr uint8_t kTdt = 0x70, kTot = 0x73, kFirstEit = 0x4E, kLastEit = 0x6F;

// The payload of a packet, or an empty range when it has none.
bool Payload(const uint8_t* p, size_t* begin) {
  ts::PacketInfo info;
  if (ts::ParsePacket(p, &info) != ts::PacketParse::Ok || !info.hasPayload) return false;
  *begin = info.payloadOffset;
  return info.payloadOffset < kPacket;
}

// The offsets (within a section) of the times a section carries: the clock of the time tables
// and their next change of local time, the start of every event.
struct SectionTimes {
  std::vector<size_t> clock, events;
};

SectionTimes TimesIn(const std::vector<uint8_t>& s) {
  SectionTimes times;
  uint8_t table = s[0];
  if (table == kTdt && s.size() >= 8) {
    times.clock.push_back(3);
  } else if (table == kTot && s.size() >= 14) {
    times.clock.push_back(3);
    size_t end = std::min(s.size() - 4, 10 + size_t(ts::ReadLength12(&s[8])));
    for (size_t d = 10; d + 2 <= end && d + 2 + s[d + 1] <= end; d += 2 + s[d + 1]) {
      if (s[d] != 0x58) continue;  // local time offset descriptor: 13 bytes a region
      for (size_t e = d + 2; e + 13 <= d + 2 + s[d + 1]; e += 13) times.clock.push_back(e + 6);
    }
  } else if (table >= kFirstEit && table <= kLastEit && s.size() >= 18) {
    for (size_t e = 14; e + 12 <= s.size() - 4; e += 12 + ts::ReadLength12(&s[e + 10]))
      times.events.push_back(e + 2);
  }
  return times;
}

}  // namespace

TsReplayLoop::TsReplayLoop(const std::vector<uint8_t>& pass, int64_t machineUtc,
                           int64_t guideUtc) {
  FindPassLength(pass);
  FindSections(pass);
  // The file's clock at its start: the first time table.
  std::vector<uint8_t> bytes;
  for (const Section& section : m_sections) {
    bytes.clear();
    for (uint32_t at : section.at) bytes.push_back(pass[at]);
    int64_t fileUtc = 0;
    if ((bytes[0] == kTdt || bytes[0] == kTot) && ts::ReadDvbUtc(&bytes[3], &fileUtc)) {
      m_hasClock = true;
      // A broadcast of a day still to come keeps its own clock.
      if (fileUtc >= guideUtc) break;
      m_clockShift = machineUtc - fileUtc;
      m_eventShift = (guideUtc - fileUtc + 30) / 60 * 60;
      break;
    }
  }
}

void TsReplayLoop::FindPassLength(const std::vector<uint8_t>& pass) {
  size_t packets = pass.size() / kPacket;
  int pcrPid = -1;
  int64_t firstPcr = -1, lastPcr = -1;
  size_t firstIndex = 0, lastIndex = 0;
  bool steady = true;
  m_payloadPackets.assign(ts::kMaxPid + 1, 0);
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* p = &pass[i * kPacket];
    if (p[3] & 0x10) ++m_payloadPackets[ts::PacketPid(p)];  // as MakePass counts them
    ts::PacketInfo info;
    if (ts::ParsePacket(p, &info) != ts::PacketParse::Ok) continue;
    uint32_t at = uint32_t(i * kPacket);
    if (info.discontinuityFlag) m_discontinuities.push_back(at + 5);  // the adaptation flags
    if (info.pcr >= 0) {
      m_pcrs.push_back(at + 6);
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
    size_t begin = 0;
    if (!info.unitStart || !Payload(p, &begin)) continue;
    const uint8_t* pes = p + begin;
    size_t room = kPacket - begin;
    if (!ts::HasPesStartCode(pes, room) || room < 9 || !ts::PesHasOptionalHeader(pes[3])) continue;
    uint8_t flags = pes[7] >> 6;
    if (flags >= 2 && room >= 14) m_pts.push_back(uint32_t(at + begin + 9));
    if (flags == 3 && room >= 19) m_dts.push_back(uint32_t(at + begin + 14));
  }
  if (!steady || lastIndex <= firstIndex || lastPcr <= firstPcr) return;
  // A constant rate between the first and last PCR carries on to the end of the pass.
  long double perPacket = (long double)(lastPcr - firstPcr) / (long double)(lastIndex - firstIndex);
  m_passTicks = int64_t(perPacket * packets / 300 + 0.5L);
}

void TsReplayLoop::FindSections(const std::vector<uint8_t>& pass) {
  struct Assembly {
    Section section;
    size_t need = 0;  // whole length once the header is in
    bool collecting = false;
  };
  Assembly assemblies[2];
  auto keep = [&](Section&& section) {
    uint8_t table = pass[section.at[0]];
    if (table == kTdt || table == kTot || (table >= kFirstEit && table <= kLastEit))
      m_sections.push_back(std::move(section));
  };
  // Adds the byte at `at`; true when it completed the section.
  auto add = [&](Assembly& a, uint32_t at) {
    a.section.at.push_back(at);
    size_t have = a.section.at.size();
    if (have == 3)
      a.need = 3 + ts::ReadLength12(&pass[a.section.at[1]]);
    if (have < 3 || have < a.need) return false;
    keep(std::move(a.section));
    a.section = {};
    a.collecting = false;
    return true;
  };
  for (size_t i = 0; i + kPacket <= pass.size(); i += kPacket) {
    const uint8_t* p = &pass[i];
    uint16_t pid = ts::PacketPid(p);
    if (pid != kEitPid && pid != kTimePid) continue;
    Assembly& a = assemblies[pid == kTimePid];
    size_t begin = 0;
    if (!Payload(p, &begin)) continue;
    bool unitStart = p[1] & 0x40;
    size_t at = begin, next = kPacket;
    if (unitStart) {
      next = begin + 1 + p[begin];
      at = begin + 1;
      if (next > kPacket) next = kPacket;
    }
    for (; at < next && a.collecting; ++at) add(a, uint32_t(i + at));
    if (!unitStart) continue;
    if (a.collecting) a = {};  // the previous section ended short: drop it
    for (at = next; at < kPacket && p[at] != 0xFF;) {
      a.collecting = true;
      while (at < kPacket && !add(a, uint32_t(i + at++))) {
      }
    }
  }
}

void TsReplayLoop::MoveSection(const Section& section, std::vector<uint8_t>& out,
                               int64_t clockShift) const {
  std::vector<uint8_t> s(section.at.size());
  for (size_t k = 0; k < s.size(); ++k) s[k] = out[section.at[k]];
  SectionTimes times = TimesIn(s);
  auto move = [&](size_t offset, int64_t shift) {
    int64_t t = 0;
    if (shift && offset + ts::kDvbUtcSize <= s.size() && ts::ReadDvbUtc(&s[offset], &t))
      ts::WriteDvbUtc(&s[offset], t + shift);
  };
  for (size_t offset : times.clock) move(offset, clockShift);
  for (size_t offset : times.events) move(offset, m_eventShift);
  if ((s[1] & 0x80) && s.size() >= 4) {  // long form: closes with its CRC
    uint32_t crc = ts::Crc32Mpeg(s.data(), s.size() - 4);
    for (int k = 0; k < 4; ++k) s[s.size() - 4 + k] = uint8_t(crc >> (24 - 8 * k));
  }
  for (size_t k = 0; k < s.size(); ++k) out[section.at[k]] = s[k];
}

void TsReplayLoop::MakePass(const std::vector<uint8_t>& pass, uint64_t loop,
                            std::vector<uint8_t>& out) const {
  out = pass;
  if (Continuous() && loop > 0) {
    int64_t ticks = int64_t((unsigned __int128)(loop) * uint64_t(m_passTicks) % kTimestampWrap);
    for (uint32_t at : m_pcrs)
      ts::WritePcr(&out[at], uint64_t((ts::ReadPcr(&out[at]) + ticks * 300) % ts::kPcrWrap));
    for (uint32_t at : m_pts)
      ts::WriteTimestamp(&out[at], out[at] >> 4, ts::ReadTimestamp(&out[at]) + ticks);
    for (uint32_t at : m_dts)
      ts::WriteTimestamp(&out[at], out[at] >> 4, ts::ReadTimestamp(&out[at]) + ticks);
    // The time base goes on: the loop point is no discontinuity any more.
    for (uint32_t at : m_discontinuities) out[at] &= 0x7F;
    for (size_t at = 0; at + kPacket <= out.size(); at += kPacket) {
      uint8_t* p = &out[at];
      if (!(p[3] & 0x10)) continue;
      uint64_t shift = loop * m_payloadPackets[ts::PacketPid(p)];
      ts::SetContinuity(p, uint8_t((p[3] + shift) & 0x0F));
    }
  }
  if (!m_hasClock) return;
  int64_t clockShift = m_clockShift;
  if (Continuous()) clockShift += int64_t(loop) * m_passTicks / 90000;
  for (const Section& section : m_sections) MoveSection(section, out, clockShift);
}

}  // namespace platform
