// Numbers as the device layer's text inputs write them (receivers.ini, the infrared socket).
#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace platform {

// Decimal or 0x-hexadecimal, the whole text, at most `max`.
inline bool ParseU32(std::string_view s, uint32_t* value, uint32_t max = 0xFFFFFFFFu) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size() || v > max) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace platform
