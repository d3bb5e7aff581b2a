// Collects whole sections from the payload of one PID's transport packets (pointer field,
// sections spanning packets, several sections in one packet, stuffing). Sections whose length
// does not fit the data are counted and dropped; the CRC is left to the receiver, whose rule
// it is (see Section.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::ts {

class SectionSink {
 public:
  // A whole section (its length field matches `size`); `discontinuity` when packets were lost
  // since the section before it.
  virtual void OnSection(const uint8_t* section, size_t size, bool discontinuity) = 0;

 protected:
  ~SectionSink() = default;
};

class SectionAssembler {
 public:
  // Errors (a section cut short, a pointer past the payload, a length above 4096) are added to
  // the counter, which the caller may share between assemblers and read from other threads.
  explicit SectionAssembler(std::atomic<uint64_t>& errorCounter) : m_errors(errorCounter) {}

  // One packet's payload. `lost` says packets were lost before this one.
  void Push(const uint8_t* payload, size_t size, bool unitStart, bool lost, SectionSink& sink);
  // Forgets a partly collected section.
  void Reset();

 private:
  // Adds continuation bytes to the partial section; emits it when complete.
  void Continue(const uint8_t* data, size_t size, SectionSink& sink);
  void StartSections(const uint8_t* data, size_t size, SectionSink& sink);
  void Emit(const uint8_t* section, size_t size, SectionSink& sink);
  void Drop();

  std::atomic<uint64_t>& m_errors;
  std::vector<uint8_t> m_partial;
  bool m_active = false;
  bool m_lost = false;
};

}  // namespace platform::ts
