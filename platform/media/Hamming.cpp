#include "platform/media/Hamming.h"

#include <array>
#include <bit>

namespace platform::media {

namespace {

// Code words lie at least four bits apart: a byte within one bit of a code word decodes to it.
std::array<int8_t, 256> MakeTable84() {
  std::array<int8_t, 256> table;
  table.fill(-1);
  for (int nibble = 0; nibble < 16; ++nibble) {
    uint8_t code = EncodeHamming84(nibble);
    table[code] = int8_t(nibble);
    for (int bit = 0; bit < 8; ++bit) table[uint8_t(code ^ (1 << bit))] = int8_t(nibble);
  }
  return table;
}

const std::array<int8_t, 256> kTable84 = MakeTable84();

}  // namespace

// Odd parity: bits P1 D1 P2 D2 P3 D3 P4 D4 from bit 0 up.
uint8_t EncodeHamming84(int nibble) {
  int d1 = nibble & 1, d2 = nibble >> 1 & 1, d3 = nibble >> 2 & 1, d4 = nibble >> 3 & 1;
  int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
  int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  return uint8_t(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

int DecodeHamming84(uint8_t byte) { return kTable84[byte]; }

int32_t DecodeHamming2418(const uint8_t* triplet) {
  uint32_t word = uint32_t(triplet[0]) | uint32_t(triplet[1]) << 8 | uint32_t(triplet[2]) << 16;
  // Check k covers the positions 1..23 whose number has bit k set; each must have odd parity.
  // The failing checks spell the position of a single wrong bit.
  int syndrome = 0;
  for (int k = 0; k < 5; ++k) {
    int parity = 0;
    for (int position = 1; position <= 23; ++position)
      if (position & (1 << k)) parity ^= int(word >> (position - 1) & 1);
    if (!parity) syndrome |= 1 << k;
  }
  bool overallOdd = std::popcount(word) & 1;
  if (overallOdd) {
    if (syndrome) return -1;  // two bits wrong
  } else if (syndrome) {
    if (syndrome > 23) return -1;
    word ^= 1u << (syndrome - 1);
  }  // else only the last parity bit was wrong
  auto bits = [&](int from, int count) {
    return int32_t(word >> (from - 1) & ((1u << count) - 1));
  };
  return bits(3, 1) | bits(5, 3) << 1 | bits(9, 7) << 4 | bits(17, 7) << 11;
}

}  // namespace platform::media
