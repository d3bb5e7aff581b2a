// The teletext error-protection codes (EN 300 706, 8.2 and 8.3), with bytes in the standard's
// bit order (first transmitted bit = bit 0). Single bit errors are corrected, double errors
// detected.
#pragma once

#include <cstdint>

namespace platform::media {

// The Hamming 8/4 byte that carries 4 data bits.
uint8_t EncodeHamming84(int nibble);
// The 4 data bits of a Hamming 8/4 byte, or -1 when it cannot be corrected.
int DecodeHamming84(uint8_t byte);
// The 18 data bits (D1 = bit 0) of a Hamming 24/18 triplet of 3 bytes, or -1.
int32_t DecodeHamming2418(const uint8_t* triplet);

}  // namespace platform::media
