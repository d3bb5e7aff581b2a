// Collects the PSI sections of one PID from transport-stream packets and checks them, as a
// receiver's section filter does: the transport-stream core assembles, this follows the
// packets' continuity and checks the CRC of sections with the syntax indicator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/ts/Packet.h"
#include "platform/ts/SectionAssembler.h"

namespace platform {

class CheckedSectionFilter {
 public:
  // A complete section (at most 4096 bytes; with the section syntax its CRC has been checked).
  using Sink = std::function<void(const uint8_t* section, size_t length)>;

  CheckedSectionFilter() : m_assembler(m_errors) {}
  CheckedSectionFilter(CheckedSectionFilter&&) = delete;

  // Feeds one 188-byte packet of the PID. Corrupt input (a malformed packet header, pointer
  // past the payload, a length above 4096, a continuity gap, a wrong CRC) drops the section in
  // progress; a repeated packet is ignored.
  void Push(const uint8_t* packet, const Sink& sink);
  void Reset();

  // Sections (and section starts) dropped as corrupt since construction.
  uint32_t Dropped() const { return static_cast<uint32_t>(m_errors.load()); }

 private:
  std::atomic<uint64_t> m_errors{0};
  ts::SectionAssembler m_assembler;
  ts::ContinuityCheck m_continuity;
};

// Whether the section's first bytes (from the table id on, length bytes included) match the
// filter under the mask, over `count` (at most 16) bytes.
bool SectionMatches(const uint8_t* section, size_t length, const uint8_t* filter,
                    const uint8_t* mask, size_t count);

}  // namespace platform
