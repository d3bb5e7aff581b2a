// Collects whole sections from the payload of one PID's transport packets (pointer field,
// sections spanning packets, several sections in one packet, stuffing). Sections whose length
// does not fit the data are counted and dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

class SectionSink {
 public:
  virtual void OnSection(const uint8_t* section, size_t size, bool discontinuity) = 0;

 protected:
  ~SectionSink() = default;
};

class SectionAssembler {
 public:
  explicit SectionAssembler(std::atomic<uint64_t>& errorCounter) : m_errors(errorCounter) {}

  void Push(const uint8_t* payload, size_t size, bool unitStart, bool lost, SectionSink& sink);
  void Reset();

 private:
  // Adds continuation bytes to the partial section; true when it completed or failed.
  void Continue(const uint8_t* data, size_t size, SectionSink& sink);
  void StartSections(const uint8_t* data, size_t size, SectionSink& sink);
  void Emit(const uint8_t* section, size_t size, SectionSink& sink);
  void Drop();

  std::atomic<uint64_t>& m_errors;
  std::vector<uint8_t> m_partial;
  bool m_active = false;
  bool m_lost = false;
};

}  // namespace platform::media
