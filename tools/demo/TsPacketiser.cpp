/*
 * Cuts each unit's payload into fixed-size transport packets, in two stages that must agree on
 * packet counts. AlignContinuity first raises extraPackets until each PID's total is a multiple of
 * 16; Packetise then produces exactly that many packets, numbering them from a counter kept per
 * PID. Units of one PID therefore have to be packetised in the order they are sent. The PCR bytes
 * stay as stuffing until WritePcr fills them in, once the packet's slot is known.
 */
#include "tools/demo/TsPacketiser.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace demo {
namespace {

using platform::ts::kSyncByte;
constexpr uint8_t kFlagDiscontinuity = 0x80, kFlagRandomAccess = 0x40, kFlagPcr = 0x10;
constexpr size_t kPcrSize = 6;

bool HasFlags(const TsUnit& unit) { return unit.pcr || unit.randomAccess || unit.discontinuity; }

// Adaptation field bytes the first packet needs for its flags: length, flags and the PCR.
size_t FixedAdaptation(const TsUnit& unit) {
  return HasFlags(unit) ? 2 + (unit.pcr ? kPcrSize : 0) : 0;
}

// The adaptation field of `size` bytes (length byte included) at the packet's byte 4.
void WriteAdaptation(uint8_t* field, size_t size, const TsUnit& unit, bool first) {
  // The length byte does not count itself, so a field of one byte is just a zero length, with no
  // flags byte. That is how a single byte of stuffing is made.
  field[0] = uint8_t(size - 1);
  if (size == 1) return;
  uint8_t flags = 0;
  if (first) {
    if (unit.discontinuity) flags |= kFlagDiscontinuity;
    if (unit.randomAccess) flags |= kFlagRandomAccess;
    if (unit.pcr) flags |= kFlagPcr;
  }
  field[1] = flags;
  std::memset(field + 2, 0xFF, size - 2);  // stuffing, overwritten by the PCR when flagged
}

}  // namespace

// Only the first packet loses room to flags. With a PCR it holds 184 - 8 = 176 bytes, so 177 bytes
// of payload need two packets.
int MinPackets(const TsUnit& unit) {
  size_t size = unit.payload.size();
  if (unit.wholePackets) return int(size / kTsPayloadSize);
  size_t first = kTsPayloadSize - FixedAdaptation(unit);
  if (size <= first) return 1;
  return 1 + int((size - first + kTsPayloadSize - 1) / kTsPayloadSize);
}

int MaxPackets(const TsUnit& unit) {
  if (unit.wholePackets) return MinPackets(unit);
  return int(std::max<size_t>(unit.payload.size(), 1));
}

void WritePcr(TsPacket& packet, uint64_t pcr27MHz) {
  platform::ts::WritePcr(packet.bytes.data() + 6, pcr27MHz);
}

bool AlignContinuity(std::vector<TsUnit>& units, std::string& error) {
  std::map<uint16_t, std::vector<TsUnit*>> byPid;
  for (TsUnit& unit : units) {
    unit.extraPackets = 0;
    byPid[unit.pid].push_back(&unit);
  }
  for (auto& [pid, list] : byPid) {
    long total = 0;
    for (const TsUnit* unit : list) total += MinPackets(*unit);
    // The outer modulo turns 16 into 0 for a PID that is already aligned: 32 packets miss none, 35
    // miss 13.
    int missing = int((16 - total % 16) % 16);
    // The last units of the loop grow first, one packet per pass.
    while (missing > 0) {
      int grown = 0;
      for (auto it = list.rbegin(); it != list.rend() && missing > 0; ++it) {
        TsUnit& unit = **it;
        if (MinPackets(unit) + unit.extraPackets >= MaxPackets(unit)) continue;
        ++unit.extraPackets;
        --missing;
        ++grown;
      }
      if (grown == 0) {
        error = "PID " + std::to_string(pid) +
                ": no unit can take the packets that align its "
                "continuity counter";
        return false;
      }
    }
  }
  return true;
}

std::vector<TsPacket> CTsPacketiser::Packetise(const TsUnit& unit) {
  size_t size = unit.payload.size();
  if (size == 0) return {};
  // A unit of whole packets has no room for an adaptation field, so it cannot carry flags.
  if (unit.wholePackets && (size % kTsPayloadSize != 0 || HasFlags(unit))) return {};
  int count = MinPackets(unit) + unit.extraPackets;
  if (unit.extraPackets < 0 || count > MaxPackets(unit)) return {};
  std::vector<TsPacket> packets(static_cast<size_t>(count));
  size_t offset = 0;
  // A reference, so the counter runs on into the next call for this PID.
  uint8_t& cc = m_continuity[unit.pid & platform::ts::kMaxPid];
  for (int j = 0; j < count; ++j) {
    TsPacket& packet = packets[size_t(j)];
    uint8_t* b = packet.bytes.data();
    bool first = j == 0, last = j == count - 1;
    size_t capacity = kTsPayloadSize - (first ? FixedAdaptation(unit) : 0);
    // Ten bytes spread over three packets go out as 8, 1 and 1.
    size_t remaining = size - offset;
    // Leave at least one byte for each packet still to come.
    size_t take = std::min(capacity, remaining - size_t(count - 1 - j));
    bool padWithFF = unit.psi && last;
    // Other packets are stuffed in front of the payload, by an adaptation field that fills
    // whatever the payload leaves free.
    size_t adaptation = padWithFF ? (first ? FixedAdaptation(unit) : 0) : kTsPayloadSize - take;
    b[0] = kSyncByte;
    b[1] = uint8_t((first ? 0x40 : 0) | (unit.pid >> 8 & 0x1F));
    b[2] = uint8_t(unit.pid);
    b[3] = uint8_t((adaptation ? 0x30 : 0x10) | cc);
    cc = (cc + 1) & 0x0F;
    if (adaptation) WriteAdaptation(b + 4, adaptation, unit, first);
    uint8_t* payload = b + 4 + adaptation;
    std::memcpy(payload, unit.payload.data() + offset, take);
    std::memset(payload + take, 0xFF, kTsPayloadSize - adaptation - take);
    offset += take;
    packet.hasPcr = first && unit.pcr;
  }
  return packets;
}

}  // namespace demo
