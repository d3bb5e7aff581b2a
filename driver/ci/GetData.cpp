/*
 * Reads big-endian fields, by whole bytes when aligned and bit by bit otherwise; the overrun mark
 * stays set until the next Init.
 */
#include "driver/ci/GetData.h"

void GetData::Init(const BYTE* data, size_t length) {
  m_data = data;
  m_length = data ? length : 0;
  m_pos = 0;
  m_overrun = false;
}

BYTE GetData::ByteAt(size_t index) {
  if (index < m_length) return m_data[index];
  m_overrun = true;
  return 0;
}

DWORD GetData::GetBits(unsigned n) {
  size_t start = m_pos;
  if (start % 8 == 0 && n % 8 == 0) {
    m_pos += n;
    if (n == 0 || n > 32) return 0;
    DWORD value = 0;
    for (unsigned i = 0; i < n / 8; ++i) value = (value << 8) | ByteAt(start / 8 + i);
    return value;
  }
  if (n == 0) return 0;
  m_pos += n;
  if (n > 32) return 0;
  uint64_t value = 0;
  for (size_t bit = start; bit < start + n; ++bit) {
    BYTE b = ByteAt(bit / 8);
    // Position 0 is a byte's top bit: 3 bits from position 2 of 0x2C (00101100) are 101, so 5.
    value = (value << 1) | ((b >> (7 - bit % 8)) & 1);
  }
  return static_cast<DWORD>(value);
}
