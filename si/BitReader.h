// Reads bit fields of raw section bytes, most significant bit first (bit 0 is the top bit of
// byte 0).
//
// The reader knows the size of its bytes: bits beyond the end read as 0 and mark the reader
// overrun, so a field of a truncated section never reads outside the buffer.
#pragma once

#include <cstddef>

#include "platform/core/Types.h"

class CBitReader {
 public:
  // `bytes` is not owned and must outlive the reader.
  CBitReader(const BYTE* bytes, size_t size, DWORD bitPosition = 0);

  // The next n bits as a number, the first bit read the most significant of the n; the
  // position advances by n. n is 1 to 32; 0 reads nothing, more than 32 reads 32.
  DWORD ReadBits(DWORD n);

  DWORD GetPosition() const { return m_dwPosition; }
  // TRUE once a read went past the end of the bytes.
  BOOL IsOverrun() const { return m_bOverrun; }

 private:
  DWORD ReadBit();

  const BYTE* m_pData;
  size_t m_nSize;
  DWORD m_dwPosition;
  BOOL m_bOverrun = FALSE;
};
