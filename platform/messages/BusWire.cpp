/*
 * Converts bus messages to and from their datagram bytes. EncodeMessage and DecodeMessage use the
 * same fixed offsets, through PutLE and GetLE, so the result does not depend on the machine's byte
 * order. Both finish their checks before they write to the caller's output.
 */
#include "platform/messages/BusWire_p.h"

#include <cstring>

namespace platform::bus_detail {
namespace {

constexpr char kMagic[4] = {'L', 'V', 'M', 'B'};
constexpr uint8_t kVersion = 1;

void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLE(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  // The cast comes before the shift because a plain byte would be promoted to int, too narrow for
  // shifts up to 56.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

}  // namespace

bool EncodeMessage(std::string_view name, uint64_t wParam, int64_t lParam,
                   std::span<const uint8_t> payload, std::vector<uint8_t>& out) {
  if (!IsValidMessageName(name) || payload.size() > kMaxBusPayload) return false;
  // Built in a local buffer and moved out at the end. A 4-byte name with 2 payload bytes gives 28
  // + 4 + 2 = 34 bytes.
  std::vector<uint8_t> d;
  d.reserve(kHeaderSize + name.size() + payload.size());
  d.insert(d.end(), kMagic, kMagic + 4);
  d.push_back(kVersion);
  d.push_back(0);
  PutLE(d, name.size(), 2);
  PutLE(d, wParam, 8);
  PutLE(d, static_cast<uint64_t>(lParam), 8);
  PutLE(d, payload.size(), 4);
  d.insert(d.end(), name.begin(), name.end());
  d.insert(d.end(), payload.begin(), payload.end());
  out = std::move(d);
  return true;
}

bool DecodeMessage(std::span<const uint8_t> data, WireMessage& out, const char** why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (data.size() < kHeaderSize) return fail("shorter than the header");
  const uint8_t* p = data.data();
  if (std::memcmp(p, kMagic, 4) != 0) return fail("not a bus message");
  if (p[4] != kVersion) return fail("unknown version");
  size_t nameLength = GetLE(p + 6, 2);
  uint64_t payloadLength = GetLE(p + 24, 4);
  if (nameLength == 0 || nameLength > kMaxMessageName) return fail("bad name length");
  if (payloadLength > kMaxBusPayload) return fail("payload too long");
  // Both lengths are bounded above, so the sum cannot overflow. An exact match means the reads
  // below stay inside the datagram: with lengths 4 and 2, 33 or 35 bytes are refused.
  if (data.size() != kHeaderSize + nameLength + payloadLength)
    return fail("length does not match its fields");
  std::string_view name(reinterpret_cast<const char*>(p + kHeaderSize), nameLength);
  if (name.find('\0') != std::string_view::npos) return fail("zero byte in the name");
  out.name.assign(name);
  out.wParam = GetLE(p + 8, 8);
  // The cast restores the sign: -1 travels as eight 0xFF bytes and comes back as -1.
  out.lParam = static_cast<int64_t>(GetLE(p + 16, 8));
  const uint8_t* payload = p + kHeaderSize + nameLength;
  out.payload.assign(payload, payload + payloadLength);
  return true;
}

}  // namespace platform::bus_detail
