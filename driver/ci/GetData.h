// Big-endian bit reader over a byte buffer. Reads past the end of the buffer give zero bits;
// Overrun() tells that it happened, so callers can refuse a truncated structure.
#pragma once

#include <cstddef>

#include "platform/core/Types.h"

class GetData {
 public:
  GetData() = default;
  virtual ~GetData() = default;

  void Init(const BYTE* data, size_t length);
  void SetPos(size_t bit) { m_pos = bit; }
  size_t GetPos() const { return m_pos; }
  // The next n bits, most significant first; advances by n. Aligned reads of 8, 16, 24 or 32
  // bits give the big-endian value and any other aligned multiple of 8 gives 0 (and skips);
  // unaligned: n = 0 gives 0 without advancing, n above 32 gives 0 and advances.
  DWORD GetBits(unsigned n);
  bool Overrun() const { return m_overrun; }

 private:
  BYTE ByteAt(size_t index);

  const BYTE* m_data = nullptr;
  size_t m_length = 0;
  size_t m_pos = 0;
  bool m_overrun = false;
};
