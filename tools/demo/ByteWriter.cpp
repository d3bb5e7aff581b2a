/*
 * Appends values to one growing buffer, the wider writes splitting themselves into narrower ones,
 * high part first. A Begin call reserves the length field and returns its offset; the matching End
 * call patches the bytes at that offset, so fields can nest.
 */
#include "tools/demo/ByteWriter.h"

namespace demo {

void CByteWriter::U8(uint32_t value) { m_data.push_back(uint8_t(value)); }

void CByteWriter::U16(uint32_t value) {
  U8(value >> 8);
  U8(value);
}

void CByteWriter::U24(uint32_t value) {
  U8(value >> 16);
  U16(value);
}

void CByteWriter::U32(uint32_t value) {
  U16(value >> 16);
  U16(value);
}

void CByteWriter::Bytes(const std::vector<uint8_t>& bytes) {
  m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void CByteWriter::Text(std::string_view text) {
  m_data.insert(m_data.end(), text.begin(), text.end());
}

size_t CByteWriter::BeginLength12(uint8_t topBits) {
  size_t position = m_data.size();
  U16(uint32_t(topBits & 0x0F) << 12);
  return position;
}

// The 2 leaves the field itself out of the count. With 300 bytes after it (0x012C), the first byte
// keeps its top four bits and takes 0x1, the second becomes 0x2C.
void CByteWriter::EndLength12(size_t position) {
  size_t length = m_data.size() - position - 2;
  if (length > 0x0FFF) {
    m_ok = false;
    return;
  }
  m_data[position] = uint8_t((m_data[position] & 0xF0) | (length >> 8));
  m_data[position + 1] = uint8_t(length);
}

size_t CByteWriter::BeginLength8() {
  size_t position = m_data.size();
  U8(0);
  return position;
}

void CByteWriter::EndLength8(size_t position) {
  size_t length = m_data.size() - position - 1;
  if (length > 0xFF) {
    m_ok = false;
    return;
  }
  m_data[position] = uint8_t(length);
}

size_t CByteWriter::BeginDescriptor(uint8_t tag) {
  U8(tag);
  return BeginLength8();
}

}  // namespace demo
