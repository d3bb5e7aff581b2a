// Big-endian byte writer for section and packet bodies, with length fields filled in afterwards.
// A length that does not fit its field marks the writer as failed instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

class CByteWriter {
 public:
  void U8(uint32_t value);
  void U16(uint32_t value);
  void U24(uint32_t value);
  void U32(uint32_t value);
  void Bytes(const std::vector<uint8_t>& bytes);
  void Text(std::string_view text);

  // A 12-bit length field whose top four bits are given; EndLength12 fills in the number of
  // bytes written since the field.
  size_t BeginLength12(uint8_t topBits);
  void EndLength12(size_t position);
  // An 8-bit length field (descriptor_length and friends).
  size_t BeginLength8();
  void EndLength8(size_t position);
  // A descriptor: tag, then the length of what is written until EndDescriptor.
  size_t BeginDescriptor(uint8_t tag);
  void EndDescriptor(size_t position) { EndLength8(position); }

  // Marks the writer as failed, for a content check of the caller.
  void Fail() { m_ok = false; }

  size_t Size() const { return m_data.size(); }
  bool Ok() const { return m_ok; }
  const std::vector<uint8_t>& Data() const { return m_data; }
  std::vector<uint8_t> Take() { return std::move(m_data); }

 private:
  std::vector<uint8_t> m_data;
  bool m_ok = true;
};

}  // namespace demo
