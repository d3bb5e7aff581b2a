#include "tools/demo/TsMultiplexer.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace demo {
namespace {

constexpr int kMaxAttempts = 24;
// Receivers want a PCR at least every 100 ms; one comes at the latest after this time, alone in
// an adaptation field when no PES of the PCR PID is due.
constexpr int64_t kPcrInterval = 3600;  // 40 ms

// A packet of the PCR PID with nothing but the PCR: no payload, so the continuity counter
// stays that of the PID's previous packet.
void PcrOnlyPacket(TsPacket& packet, uint16_t pid, uint8_t continuity, bool discontinuity) {
  uint8_t* b = packet.bytes.data();
  b[0] = platform::ts::kSyncByte;
  b[1] = uint8_t(pid >> 8 & 0x1F);
  b[2] = uint8_t(pid);
  b[3] = uint8_t(0x20 | (continuity & 0x0F));
  b[4] = 183;
  b[5] = uint8_t((discontinuity ? 0x80 : 0) | 0x10);
  std::memset(b + 6, 0xFF, kTsPacketSize - 6);
  packet.hasPcr = true;
}

void NullPacket(uint8_t* b) {
  b[0] = platform::ts::kSyncByte;
  b[1] = 0x1F;
  b[2] = 0xFF;
  b[3] = 0x10;
  std::memset(b + 4, 0xFF, kTsPayloadSize);
}

}  // namespace

CTsMultiplexer::CTsMultiplexer(int64_t loopTicks) : m_loopTicks(loopTicks) {}

void CTsMultiplexer::Add(TsUnit unit) { m_units.push_back(std::move(unit)); }

uint64_t CTsMultiplexer::BitRate() const {
  return uint64_t(PacketCount()) * kTsPacketSize * 8 * 90000 / uint64_t(m_loopTicks);
}

uint64_t CTsMultiplexer::PcrOfSlot(size_t slot, size_t slots) const {
  // The PCR tells when the byte with the last bit of its base (byte 10) arrives.
  unsigned __int128 bytePosition = slot * kTsPacketSize + 10;
  return uint64_t(bytePosition * uint64_t(m_loopTicks) * 300 / (slots * kTsPacketSize));
}

bool CTsMultiplexer::Run(std::string& error) {
  if (!AlignContinuity(m_units, error)) return false;
  // Within a PID units go out in the order of their ready times (stable: ties keep the order
  // they were added in); the continuity counters are given in the same order.
  std::stable_sort(m_units.begin(), m_units.end(),
                   [](const TsUnit& a, const TsUnit& b) { return a.ready < b.ready; });
  CTsPacketiser packetiser;
  size_t total = 0;
  m_entries.clear();
  for (TsUnit& unit : m_units) {
    if (unit.ready < 0 || unit.ready >= m_loopTicks || unit.deadline < unit.ready) {
      error = "PID " + std::to_string(unit.pid) + ": a unit is due outside the loop";
      return false;
    }
    std::vector<TsPacket> packets = packetiser.Packetise(unit);
    if (packets.empty()) {
      error = "PID " + std::to_string(unit.pid) + ": a unit cannot be packetised";
      return false;
    }
    total += packets.size();
    m_entries.push_back({std::move(unit), std::move(packets)});
  }
  m_units.clear();
  size_t slots = total + total / 4;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt, slots += slots / 10 + 1)
    if (Schedule(slots, error)) return true;
  error = "no packet rate carries the streams in time: " + error;
  return false;
}

bool CTsMultiplexer::Schedule(size_t slots, std::string& error) {
  std::map<uint16_t, Queue> byPid;
  std::map<uint16_t, PcrState> pcrPids;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    byPid[m_entries[i].unit.pid].entries.push_back(i);
    if (m_entries[i].unit.pcr) pcrPids[m_entries[i].unit.pid];
  }
  std::vector<Queue*> queues;
  for (auto& [pid, queue] : byPid) queues.push_back(&queue);

  m_stream.assign(slots * kTsPacketSize, 0);
  const int64_t count = int64_t(slots);
  for (size_t slot = 0; slot < slots; ++slot) {
    uint8_t* out = m_stream.data() + slot * kTsPacketSize;
    TsPacket packet;
    uint16_t pid = kNullPid;
    Queue* queue = nullptr;
    if (PcrDue(pcrPids, slot, count, pid)) {
      PcrState& state = pcrPids[pid];
      PcrOnlyPacket(packet, pid, state.continuity, !state.started);
    } else if ((queue = NextQueue(queues, int64_t(slot) * m_loopTicks, count))) {
      const Entry& entry = m_entries[queue->entries[queue->next]];
      packet = entry.packets[queue->packet];
      pid = entry.unit.pid;
      if (entry.unit.strictDeadline &&
          (int64_t(slot) + 1) * m_loopTicks > entry.unit.deadline * count) {
        error = "PID " + std::to_string(pid) + " late at " + std::to_string(slots) +
                " packets per loop";
        return false;
      }
      if (++queue->packet == entry.packets.size()) {
        queue->packet = 0;
        ++queue->next;
      }
    } else {
      NullPacket(out);
      continue;
    }
    auto state = pcrPids.find(pid);
    if (state != pcrPids.end()) {
      // The loop point is signalled once, by the PID's first packet.
      bool hasFlags = (packet.bytes[3] & 0x20) && packet.bytes[4] > 0;
      if (state->second.started && hasFlags) packet.bytes[5] &= uint8_t(~0x80);
      if (packet.bytes[3] & 0x10) state->second.continuity = packet.bytes[3] & 0x0F;
      if (packet.hasPcr) state->second.lastPcrSlot = slot;
      state->second.started = true;
    }
    if (packet.hasPcr) WritePcr(packet, PcrOfSlot(slot, slots));
    std::memcpy(out, packet.bytes.data(), kTsPacketSize);
  }
  for (Queue* queue : queues) {
    if (queue->next != queue->entries.size()) {
      error = "units left over at " + std::to_string(slots) + " packets per loop";
      return false;
    }
  }
  return true;
}

bool CTsMultiplexer::PcrDue(const std::map<uint16_t, PcrState>& pcrPids, size_t slot, int64_t slots,
                            uint16_t& pid) const {
  for (const auto& [candidate, state] : pcrPids) {
    if (!state.started || int64_t(slot - state.lastPcrSlot) * m_loopTicks >= kPcrInterval * slots) {
      pid = candidate;
      return true;
    }
  }
  return false;
}

CTsMultiplexer::Queue* CTsMultiplexer::NextQueue(const std::vector<Queue*>& queues, int64_t now,
                                                 int64_t slots) const {
  // Earliest deadline first among the units that are ready; ties go to the earlier ready.
  Queue* best = nullptr;
  const TsUnit* bestUnit = nullptr;
  for (Queue* queue : queues) {
    if (queue->next == queue->entries.size()) continue;
    const TsUnit& unit = m_entries[queue->entries[queue->next]].unit;
    if (unit.ready * slots > now) continue;
    if (!bestUnit || unit.deadline < bestUnit->deadline ||
        (unit.deadline == bestUnit->deadline && unit.ready < bestUnit->ready)) {
      best = queue;
      bestUnit = &unit;
    }
  }
  return best;
}

}  // namespace demo
