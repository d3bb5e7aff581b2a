/*
 * Keeps one absolute bit position that both read methods advance even past the end, so later
 * fields keep their places after an overrun. The overrun mark is never cleared.
 */
#include "si/BitReader.h"

CBitReader::CBitReader(const BYTE* bytes, size_t size, DWORD bitPosition)
    : m_pData(bytes), m_nSize(bytes ? size : 0), m_dwPosition(bitPosition) {}

DWORD CBitReader::ReadBit() {
  const size_t byte = m_dwPosition / 8;
  const DWORD shift = 7 - m_dwPosition % 8;
  ++m_dwPosition;
  if (byte >= m_nSize) {
    m_bOverrun = TRUE;
    return 0;
  }
  return (m_pData[byte] >> shift) & 1u;
}

DWORD CBitReader::ReadBits(DWORD n) {
  if (n > 32) n = 32;
  DWORD result = 0;
  // Single bits up to the next byte boundary, whole bytes, then the last bits singly.
  DWORD head = (8 - m_dwPosition % 8) % 8;
  // From position 13 the head is 3 bits, so reading 12 takes 3 single bits, one whole byte and 1
  // last bit. Reading 2 stays within the head.
  if (head > n) head = n;
  for (DWORD i = 0; i < head; ++i) result = (result << 1) | ReadBit();
  DWORD rest = n - head;
  for (; rest >= 8; rest -= 8) {
    const size_t byte = m_dwPosition / 8;
    DWORD value = 0;
    if (byte < m_nSize)
      value = m_pData[byte];
    else
      m_bOverrun = TRUE;
    result = (result << 8) | value;
    m_dwPosition += 8;
  }
  for (DWORD i = 0; i < rest; ++i) result = (result << 1) | ReadBit();
  return result;
}
