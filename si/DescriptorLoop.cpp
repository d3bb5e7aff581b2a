#include "si/DescriptorLoop.h"

#include <algorithm>

BOOL CDescriptorLoop::SetData(const BYTE* bytes, size_t length) {
  if (bytes) {
    // assign zeroes the tail again when the object is reused.
    m_Data.assign(length + kZeroTail, 0);
    std::copy(bytes, bytes + length, m_Data.begin());
  } else {
    m_Data.clear();
  }
  m_iPosition = 0;
  return TRUE;
}

const BYTE* CDescriptorLoop::ReadNext(BYTE& tag, BYTE& length) {
  const size_t size = m_Data.size();
  const size_t pos = static_cast<size_t>(m_iPosition);
  if (size < 2 || pos >= size || size - pos < 2) return nullptr;
  tag = m_Data[pos];
  length = m_Data[pos + 1];
  const size_t body = pos + 2;
  if (size - body < length) length = static_cast<BYTE>(size - body);
  m_iPosition = static_cast<LONG>(body + length);
  return m_Data.data() + body;
}

BOOL CDescriptorLoop::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    return ar.WriteCount(m_Data.size()) && ar.WriteBytes(m_Data.data(), m_Data.size()) ? TRUE
                                                                                       : FALSE;
  }
  uint64_t count = 0;
  if (!ar.ReadCount(count, 1)) return FALSE;
  std::vector<BYTE> bytes(static_cast<size_t>(count));
  if (!ar.ReadBytes(bytes.data(), bytes.size())) return FALSE;
  m_Data.swap(bytes);
  m_iPosition = 0;
  return TRUE;
}
