#include "platform/ts/Crc32.h"

#include <array>

namespace platform::ts {
namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

// kTables[0] is the byte-at-a-time table; kTables[k][b] is the CRC of byte b followed by k
// zero bytes, so eight bytes are folded in with eight independent look-ups.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
    t[0][i] = c;
  }
  for (size_t k = 1; k < t.size(); ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  return t;
}

constexpr Tables kTables = MakeTables();

inline uint32_t Byte(uint32_t crc, uint8_t b) { return (crc << 8) ^ kTables[0][(crc >> 24) ^ b]; }

inline uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

uint32_t Crc32Mpeg(const uint8_t* data, size_t length, uint32_t crc) {
  for (; length >= 8; data += 8, length -= 8) {
    const uint32_t hi = crc ^ BigEndian32(data);
    const uint32_t lo = BigEndian32(data + 4);
    crc = kTables[7][hi >> 24] ^ kTables[6][(hi >> 16) & 0xFF] ^ kTables[5][(hi >> 8) & 0xFF] ^
          kTables[4][hi & 0xFF] ^ kTables[3][lo >> 24] ^ kTables[2][(lo >> 16) & 0xFF] ^
          kTables[1][(lo >> 8) & 0xFF] ^ kTables[0][lo & 0xFF];
  }
  for (; length > 0; ++data, --length) crc = Byte(crc, *data);
  return crc;
}

}  // namespace platform::ts
