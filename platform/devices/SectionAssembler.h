// Collects the PSI sections of one PID from transport-stream packets and checks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class SectionAssembler {
 public:
  // A complete section (at most 4096 bytes; with the section syntax its CRC has been checked).
  using Sink = std::function<void(const uint8_t* section, size_t length)>;

  // Feeds one 188-byte packet of the PID. Corrupt input (bad sync, pointer past the payload,
  // a length above 4096, a continuity gap, a wrong CRC) drops the section in progress.
  void Push(const uint8_t* packet, const Sink& sink);
  void Reset();

  // Sections dropped as corrupt since construction.
  uint32_t Dropped() const { return m_dropped; }

 private:
  void Consume(const uint8_t* data, size_t length, bool mayStart, const Sink& sink);
  void Emit(const Sink& sink);
  void Abandon();

  std::vector<uint8_t> m_buffer;
  bool m_collecting = false;
  int m_lastCc = -1;
  uint32_t m_dropped = 0;
};

// Whether the section's first bytes (from the table id on, length bytes included) match the
// filter under the mask, over `count` (at most 16) bytes.
bool SectionMatches(const uint8_t* section, size_t length, const uint8_t* filter,
                    const uint8_t* mask, size_t count);

}  // namespace platform
