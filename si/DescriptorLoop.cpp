/*
 * Steps through a private copy of a descriptor loop, one descriptor per call, and can store and
 * reload that copy. The read position is the only state between calls: each ReadNext starts a new
 * walk over the bytes from there on.
 */
#include "si/DescriptorLoop.h"

#include <algorithm>

#include "platform/ts/Psi.h"

BOOL CDescriptorLoop::SetData(const BYTE* bytes, size_t length) {
  if (bytes) {
    // assign zeroes the tail again when the object is reused.
    m_Data.assign(length + kZeroTail, 0);
    // The source must not point into m_Data, for example at a body from ReadNext, because assign
    // has already overwritten the array.
    std::copy(bytes, bytes + length, m_Data.begin());
  } else {
    m_Data.clear();
  }
  m_iPosition = 0;
  return TRUE;
}

const BYTE* CDescriptorLoop::ReadNext(BYTE& tag, BYTE& length) {
  const size_t pos = static_cast<size_t>(m_iPosition);
  if (pos >= m_Data.size()) return nullptr;
  platform::ts::DescriptorLoop walk(m_Data.data() + pos, m_Data.size() - pos);
  platform::ts::Descriptor d;
  if (!walk.Next(&d)) {
    // A descriptor running past the array ends the walk: its bytes are not all there.
    if (walk.Broken()) m_iPosition = static_cast<LONG>(m_Data.size());
    return nullptr;
  }
  tag = d.tag;
  length = d.length;
  // Skips the two header bytes and the body: from position 0, a length of 5 leads to 7.
  m_iPosition = static_cast<LONG>(pos + 2 + d.length);
  return d.body;
}

BOOL CDescriptorLoop::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    return ar.WriteCount(m_Data.size()) && ar.WriteBytes(m_Data.data(), m_Data.size()) ? TRUE
                                                                                       : FALSE;
  }
  uint64_t count = 0;
  if (!ar.ReadCount(count, 1)) return FALSE;
  // Read into a local array first, so a failed read leaves m_Data intact. The zero tail was stored
  // with the data, so none is added.
  std::vector<BYTE> bytes(static_cast<size_t>(count));
  if (!ar.ReadBytes(bytes.data(), bytes.size())) return FALSE;
  m_Data.swap(bytes);
  m_iPosition = 0;
  return TRUE;
}
