// Transport packet header parsing with every length checked (ISO/IEC 13818-1, 2.4.3).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::media {

inline constexpr size_t kTsPacketSize = 188;
inline constexpr uint8_t kTsSync = 0x47;
inline constexpr uint16_t kMaxPid = 0x1FFF;
inline constexpr uint16_t kNullPid = 0x1FFF;

inline bool IsValidPid(uint32_t pid) { return pid <= kMaxPid; }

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

// Parses the 188 bytes at `packet`.
TsParse ParseTsPacket(const uint8_t* packet, TsPacketInfo* info);

// Puts the continuity counter into a packet's header.
inline void SetContinuity(uint8_t* packet, uint8_t counter) {
  packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | (counter & 0x0F));
}

}  // namespace platform::media
