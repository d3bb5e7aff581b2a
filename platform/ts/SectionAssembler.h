// Collects whole sections from the payload of one PID's transport packets (pointer field,
// sections spanning packets, several sections in one packet, stuffing). Sections whose length
// does not fit the data are counted and dropped; the CRC is left to the receiver, whose rule
// it is (see Section.h). A caller that edits sections in place (same length) learns where each
// byte of a section lies in its stream.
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
  // The same for a payload that lies at `position` in the caller's stream: while OnSection
  // runs, Pieces() tells where the section's bytes came from.
  void PushAt(uint64_t position, const uint8_t* payload, size_t size, bool unitStart, bool lost,
              SectionSink& sink);
  // Forgets a partly collected section.
  void Reset();

  // A run of a section's bytes that lay one after the other in the stream.
  struct Piece {
    uint64_t at = 0;
    size_t size = 0;
  };
  // The runs of the section being handed to OnSection, in order; their sizes add up to its size.
  // Filled only by PushAt.
  const std::vector<Piece>& Pieces() const { return m_pieces; }

 private:
  // Adds continuation bytes to the partial section; emits it when complete.
  void Continue(const uint8_t* data, size_t size, SectionSink& sink);
  void StartSections(const uint8_t* data, size_t size, SectionSink& sink);
  void Emit(const uint8_t* section, size_t size, SectionSink& sink);
  void Drop();
  // Notes where bytes taken from the current payload lay (PushAt only).
  void Locate(const uint8_t* data, size_t size);

  std::atomic<uint64_t>& m_errors;
  std::vector<uint8_t> m_partial;
  bool m_active = false;
  bool m_lost = false;
  // PushAt: the current payload (null outside PushAt) and its position, and the runs of the
  // section collected.
  const uint8_t* m_payload = nullptr;
  uint64_t m_position = 0;
  std::vector<Piece> m_pieces;
};

}  // namespace platform::ts
