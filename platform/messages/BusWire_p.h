// The datagram of the message bus (implementation only). All numbers little-endian:
//   0  4  magic "LVMB"
//   4  1  version (1)
//   5  1  flags (0)
//   6  2  name length, 1..255
//   8  8  first parameter (unsigned)
//  16  8  second parameter (signed)
//  24  4  payload length, 0..kMaxBusPayload
//  28     name bytes (no zero byte), then payload bytes; nothing after them
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/MessageBus.h"

namespace platform::bus_detail {

constexpr size_t kHeaderSize = 28;
constexpr size_t kMaxDatagram = kHeaderSize + kMaxMessageName + kMaxBusPayload;

struct WireMessage {
  std::string name;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  std::vector<uint8_t> payload;
};

// False (out untouched) when the name or payload cannot be sent.
bool EncodeMessage(std::string_view name, uint64_t wParam, int64_t lParam,
                   std::span<const uint8_t> payload, std::vector<uint8_t>& out);

// Checks every field of a received datagram. False with a short reason when it is not a
// well-formed message.
bool DecodeMessage(std::span<const uint8_t> data, WireMessage& out, const char** why);

}  // namespace platform::bus_detail
