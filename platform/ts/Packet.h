// Transport packets (ISO/IEC 13818-1, 2.4.3): the header, the adaptation field with its PCR,
// and the continuity counter, with every length checked before a byte is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::ts {

inline constexpr size_t kPacketSize = 188;
inline constexpr size_t kPayloadSize = 184;  // without adaptation field
inline constexpr uint8_t kSyncByte = 0x47;
inline constexpr uint16_t kMaxPid = 0x1FFF;
inline constexpr uint16_t kNullPid = 0x1FFF;

// The program clock: 27 MHz, a 33-bit base of 300 ticks each and a 9-bit extension.
inline constexpr int64_t kPcrHz = 27'000'000;
inline constexpr int64_t kPcrWrap = (int64_t(1) << 33) * 300;

// A PID: 13 bits, 0 .. 0x1FFF, the null packets' included. What a stream may be mapped on or
// filtered by, and what a table's PID field holds. (The graphs' IsValidPID is another
// rule: it also passes service ids.)
inline bool IsPid(uint32_t pid) { return pid <= kMaxPid; }
// True when every PID of the list is in range (a list is refused whole).
inline bool AllValidPids(std::span<const uint32_t> pids) {
  return std::all_of(pids.begin(), pids.end(), IsPid);
}

// A 13-bit PID behind 3 reserved bits, as packet headers and PSI loops write it.
inline uint16_t ReadPid(const uint8_t* p) {
  return static_cast<uint16_t>(((p[0] & 0x1F) << 8) | p[1]);
}
// A 12-bit length behind 4 reserved bits (section and descriptor loop lengths).
inline uint16_t ReadLength12(const uint8_t* p) {
  return static_cast<uint16_t>(((p[0] & 0x0F) << 8) | p[1]);
}

// The PID in a packet's header.
inline uint16_t PacketPid(const uint8_t* packet) { return ReadPid(packet + 1); }

// Whether a packet's header says it carries payload (adaptation_field_control 01 or 11).
inline bool PacketHasPayload(const uint8_t* packet) { return (packet[3] & 0x10) != 0; }
// The continuity counter in a packet's header.
inline uint8_t PacketContinuity(const uint8_t* packet) { return packet[3] & 0x0F; }

// Puts the continuity counter into a packet's header.
inline void SetContinuity(uint8_t* packet, uint8_t counter) {
  packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | (counter & 0x0F));
}

enum class PacketParse {
  Ok,
  BadSync,         // first byte is not 0x47
  TransportError,  // the transport error indicator is set
  BadAdaptation,   // reserved adaptation field control, or an adaptation field too long
};

struct PacketInfo {
  uint16_t pid = 0;
  uint8_t continuity = 0;
  bool unitStart = false;
  bool hasPayload = false;
  bool discontinuityFlag = false;     // the adaptation field says the counter may jump
  size_t payloadOffset = kPacketSize;  // payload bytes are [payloadOffset, 188)
  int64_t pcr = -1;                    // 27 MHz program clock reference, -1 when absent
};

// Where the packets of a stream start: the first offset of a sync byte that another sync byte
// follows one packet later. A sync byte too close to the end of the data for its follower is
// taken, to be confirmed by the data after it. `size` when there is none.
size_t FindSync(const uint8_t* data, size_t size);

// Parses the 188 bytes at `packet`.
PacketParse ParsePacket(const uint8_t* packet, PacketInfo* info);

// The PCR of a packet that parses; -1 when it carries none or is malformed.
int64_t PacketPcr(const uint8_t* packet);

// Where the PCR field lies in a packet whose adaptation field carries one (PacketInfo::pcr).
inline constexpr size_t kPcrFieldOffset = 6;

// The six bytes of a PCR field: 33-bit base, 6 reserved bits, 9-bit extension.
int64_t ReadPcr(const uint8_t* field);
void WritePcr(uint8_t* field, uint64_t pcr27MHz);
// Moves the PCR in the field on by `ticks` (27 MHz, not negative), across its wrap.
void AddToPcr(uint8_t* field, int64_t ticks);

// Clears the discontinuity indicator of a packet whose adaptation field has its flags
// (PacketInfo::discontinuityFlag was read from it).
inline void ClearDiscontinuity(uint8_t* packet) { packet[5] &= 0x7F; }

// Follows the continuity counter of one PID. Only packets with payload count; a packet whose
// adaptation field announces a discontinuity starts the count afresh.
class ContinuityCheck {
 public:
  enum Result {
    InStep,     // the next counter, or the first packet seen
    Repeated,   // the same counter again: a duplicate packet, to be ignored
    Lost,       // a gap: packets were lost before this one
  };

  Result Check(const PacketInfo& info) {
    if (!info.hasPayload) return InStep;
    Result r = InStep;
    if (m_last >= 0 && !info.discontinuityFlag) {
      if (info.continuity == m_last) return Repeated;
      if (info.continuity != ((m_last + 1) & 0x0F)) r = Lost;
    }
    m_last = info.continuity;
    return r;
  }
  void Reset() { m_last = -1; }

 private:
  int m_last = -1;
};

}  // namespace platform::ts
