// The media layer's names for the transport-stream core's packet parsing.
#pragma once

#include <algorithm>
#include <span>

#include "platform/ts/Packet.h"

namespace platform::media {

inline constexpr size_t kTsPacketSize = ts::kPacketSize;
inline constexpr uint8_t kTsSync = ts::kSyncByte;
using ts::IsValidPid;
using ts::kMaxPid;
using ts::kNullPid;
using ts::PacketPid;
using ts::SetContinuity;
using TsParse = ts::PacketParse;
using TsPacketInfo = ts::PacketInfo;

inline TsParse ParseTsPacket(const uint8_t* packet, TsPacketInfo* info) {
  return ts::ParsePacket(packet, info);
}

// True when every PID of the list is in range (a list is refused whole).
inline bool AllValidPids(std::span<const uint32_t> pids) {
  return std::all_of(pids.begin(), pids.end(), IsValidPid);
}

}  // namespace platform::media
