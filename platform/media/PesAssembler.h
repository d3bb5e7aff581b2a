// Reassembles PES packets from the payload of one PID's transport packets and hands on the
// elementary stream data of each whole PES packet with its timestamps. A PES packet whose
// declared lengths do not fit its data is counted and dropped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

struct PesUnit {
  const uint8_t* data;  // elementary stream bytes of one PES packet
  size_t size;
  int64_t pts, dts;  // 90 kHz, kNoTime when absent
  bool discontinuity;
};

class PesSink {
 public:
  virtual void OnPes(const PesUnit& unit) = 0;

 protected:
  ~PesSink() = default;
};

class PesAssembler {
 public:
  // PES packets of unbounded length (video) longer than this are dropped.
  static constexpr size_t kMaxPesSize = 4 * 1024 * 1024;

  explicit PesAssembler(std::atomic<uint64_t>& errorCounter) : m_errors(errorCounter) {}

  // One packet's payload. `lost` says packets were lost before this one.
  void Push(const uint8_t* payload, size_t size, bool unitStart, bool lost, PesSink& sink);
  // Forgets a partly collected packet (stop, unmap).
  void Reset();

 private:
  void Begin(const uint8_t* payload, size_t size);
  void CheckComplete(PesSink& sink);
  void Finish(PesSink& sink);
  void Emit(const uint8_t* pes, size_t size, PesSink& sink);
  void Drop();

  std::atomic<uint64_t>& m_errors;
  std::vector<uint8_t> m_buffer;
  bool m_active = false;
  size_t m_expected = 0;  // whole PES size from its length field; 0 while unknown or unbounded
  bool m_lost = false;
};

}  // namespace platform::media
