// Transport packet header parsing with every length checked (ISO/IEC 13818-1, 2.4.3).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::media {

inline constexpr size_t kTsPacketSize = 188;
inline constexpr uint8_t kTsSync = 0x47;
inline constexpr uint16_t kMaxPid = 0x1FFF;
inline constexpr uint16_t kNullPid = 0x1FFF;

inline bool IsValidPid(uint32_t pid) { return pid <= kMaxPid; }
// True when every PID of the list is in range (a list is refused whole).
inline bool AllValidPids(std::span<const uint32_t> pids) {
  return std::all_of(pids.begin(), pids.end(), IsValidPid);
}

enum class TsParse {
  Ok,
  BadSync,         // first byte is not 0x47
  TransportError,  // the transport error indicator is set
  BadAdaptation,   // reserved adaptation field control, or an adaptation field too long
};

struct TsPacketInfo {
  uint16_t pid = 0;
  uint8_t continuity = 0;
  bool unitStart = false;
  bool hasPayload = false;
  bool discontinuityFlag = false;  // the adaptation field says the counter may jump
  size_t payloadOffset = kTsPacketSize;  // payload bytes are [payloadOffset, 188)
  int64_t pcr = -1;                      // 27 MHz program clock reference, -1 when absent
};

// The PID in a packet's header.
inline uint16_t PacketPid(const uint8_t* packet) {
  return static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

// Parses the 188 bytes at `packet`.
TsParse ParseTsPacket(const uint8_t* packet, TsPacketInfo* info);

// Puts the continuity counter into a packet's header.
inline void SetContinuity(uint8_t* packet, uint8_t counter) {
  packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | (counter & 0x0F));
}

}  // namespace platform::media
