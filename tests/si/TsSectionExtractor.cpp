/*
 * Cuts transport stream data into packets and collects the sections of the chosen PIDs. Feed finds
 * packet boundaries, packet() drops unwanted PIDs and passes payloads to that PID's assembler, and
 * the assembler reports finished sections through OnSection into one shared list.
 */
#include "tests/si/TsSectionExtractor.h"

#include <fstream>
#include <iterator>

#include "platform/ts/Packet.h"

namespace ts = platform::ts;

bool TsSectionExtractor::ReadFile(const std::string& path, std::vector<BYTE>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void TsSectionExtractor::Feed(const BYTE* data, size_t length) {
  size_t pos = 0;
  // A tail shorter than a packet is not kept for the next call, so callers should pass whole
  // packets.
  while (pos + ts::kPacketSize <= length) {
    if (data[pos] != ts::kSyncByte) {  // out of sync: look for the next sync byte
      pos += ts::FindSync(data + pos, length - pos);
      continue;
    }
    packet(data + pos);
    pos += ts::kPacketSize;
  }
}

void TsSectionExtractor::packet(const BYTE* p) {
  ts::PacketInfo info;
  if (ts::ParsePacket(p, &info) != ts::PacketParse::Ok) return;
  if (!m_Pids.count(info.pid) || !info.hasPayload) return;
  PidState& state = m_State.try_emplace(info.pid, *this, info.pid).first->second;
  const bool lost =
      state.m_iContinuity >= 0 && info.continuity != ((state.m_iContinuity + 1) & 0x0F);
  state.m_iContinuity = info.continuity;
  state.m_Assembler.Push(p + info.payloadOffset, ts::kPacketSize - info.payloadOffset,
                         info.unitStart, lost, state);
}

void TsSectionExtractor::PidState::OnSection(const uint8_t* section, size_t size,
                                             bool /*discontinuity*/) {
  m_Owner.m_Sections.push_back({m_wPid, std::vector<BYTE>(section, section + size)});
}

std::vector<TsSectionExtractor::Section> TsSectionExtractor::DistinctSections() const {
  std::vector<Section> out;
  for (const Section& s : m_Sections) {
    bool seen = false;
    for (const Section& o : out) seen = seen || (o.m_wPid == s.m_wPid && o.m_Bytes == s.m_Bytes);
    if (!seen) out.push_back(s);
  }
  return out;
}
