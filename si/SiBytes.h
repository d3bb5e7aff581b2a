// Big-endian field readers for SI sections. Callers check that the bytes lie inside what was
// received before they read.
#pragma once

#include "platform/core/Types.h"
#include "platform/ts/Packet.h"

namespace si {

inline WORD ReadWord(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

inline DWORD ReadDword(const BYTE* p) {
  return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}

// The 13-bit PID of two bytes (3 reserved bits in front).
inline WORD ReadPid(const BYTE* p) { return platform::ts::ReadPid(p); }

// The 12-bit length of two bytes (4 reserved bits in front).
inline WORD ReadLength12(const BYTE* p) { return platform::ts::ReadLength12(p); }

// A number written as BCD digits, most significant first: `digits` nibbles from the high nibble
// of p[0] on.
inline DWORD ReadBcd(const BYTE* p, int digits) {
  DWORD value = 0;
  for (int i = 0; i < digits; ++i) {
    BYTE b = p[i / 2];
    value = value * 10 + ((i % 2 == 0) ? (b >> 4) : (b & 0x0F));
  }
  return value;
}

}  // namespace si
