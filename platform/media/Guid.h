// A 16-byte identifier written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Component class ids
// and media subtypes are kept in this form so that the engine's tables read as the system's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::media {

struct Guid {
  std::array<uint8_t, 16> bytes{};

  // Parses the braced text form; a malformed text gives the null id (checked at compile time
  // for the constants, which are all written with FromText in constant expressions).
  static constexpr Guid FromText(std::string_view text) {
    Guid g;
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return Guid{};
    size_t byte = 0;
    for (size_t i = 1; i + 1 < text.size() && byte < 16;) {
      if (text[i] == '-') {
        ++i;
        continue;
      }
      int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
      if (hi < 0 || lo < 0) return Guid{};
      g.bytes[byte++] = static_cast<uint8_t>(hi * 16 + lo);
      i += 2;
    }
    return byte == 16 ? g : Guid{};
  }

  constexpr bool IsNull() const {
    for (uint8_t b : bytes)
      if (b) return false;
    return true;
  }

  // The braced upper-case text form.
  std::string ToText() const;

  friend constexpr bool operator==(const Guid& a, const Guid& b) = default;

 private:
  static constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
};

}  // namespace platform::media
