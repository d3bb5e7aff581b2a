#include "tests/si/TsSectionExtractor.h"

#include <fstream>
#include <iterator>

namespace {
constexpr size_t kPacket = 188;
}

bool TsSectionExtractor::ReadFile(const std::string& path, std::vector<BYTE>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void TsSectionExtractor::Feed(const BYTE* data, size_t length) {
  size_t pos = 0;
  while (pos + kPacket <= length) {
    if (data[pos] != 0x47) {  // out of sync: look for the next sync byte
      ++pos;
      continue;
    }
    packet(data + pos);
    pos += kPacket;
  }
}

void TsSectionExtractor::packet(const BYTE* p) {
  const WORD pid = static_cast<WORD>(((p[1] & 0x1F) << 8) | p[2]);
  if (!m_Pids.count(pid) || (p[1] & 0x80)) return;  // not wanted, or transport error
  const bool start = p[1] & 0x40;
  const int control = (p[3] >> 4) & 0x03;
  PidState& state = m_State[pid];
  if (!(control & 0x01)) return;  // no payload
  const int continuity = p[3] & 0x0F;
  if (state.m_iContinuity >= 0 && continuity != ((state.m_iContinuity + 1) & 0x0F)) {
    state.m_Buffer.clear();
    state.m_bCollecting = false;
  }
  state.m_iContinuity = continuity;

  size_t offset = 4;
  if (control & 0x02) offset += 1 + p[4];
  if (offset >= kPacket) return;
  const BYTE* payload = p + offset;
  size_t length = kPacket - offset;
  if (!start) {
    if (state.m_bCollecting) append(state, pid, payload, length);
    return;
  }
  size_t pointer = payload[0];
  if (1 + pointer > length) {
    state.m_Buffer.clear();
    state.m_bCollecting = false;
    return;
  }
  if (state.m_bCollecting) append(state, pid, payload + 1, pointer);
  state.m_Buffer.clear();
  state.m_bCollecting = true;
  append(state, pid, payload + 1 + pointer, length - 1 - pointer);
}

void TsSectionExtractor::append(PidState& state, WORD pid, const BYTE* data, size_t length) {
  state.m_Buffer.insert(state.m_Buffer.end(), data, data + length);
  while (state.m_Buffer.size() >= 3) {
    if (state.m_Buffer[0] == 0xFF) {  // stuffing up to the next packet start
      state.m_Buffer.clear();
      state.m_bCollecting = false;
      return;
    }
    size_t total = 3 + (((state.m_Buffer[1] & 0x0F) << 8) | state.m_Buffer[2]);
    if (state.m_Buffer.size() < total) return;
    m_Sections.push_back({pid, std::vector<BYTE>(state.m_Buffer.begin(), state.m_Buffer.begin() + total)});
    state.m_Buffer.erase(state.m_Buffer.begin(), state.m_Buffer.begin() + total);
  }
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
