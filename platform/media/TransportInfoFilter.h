// "BDA MPEG2 Transport Information Filter": takes the sections of its PID list (PAT, CAT,
// NIT, SDT, EIT and TDT at first) from the demultiplexer pin its input is connected to, which
// it maps on its own, and keeps count of them. Its PID list is what the tuning code trims
// after a tune (ITifControl).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/media/Component.h"
#include "platform/media/ITifControl.h"
#include "platform/media/UpstreamPids.h"

namespace platform::media {

class TransportInfoFilter : public Component, public ITifControl {
 public:
  TransportInfoFilter();

  Pin* Input() const { return m_input; }
  uint64_t SectionsSeen() const { return m_sections.load(std::memory_order_relaxed); }

  // ITifControl
  Result AddPids(std::span<const uint32_t> pids) override;
  Result RemovePids(std::span<const uint32_t> pids) override;
  Result CountPids(uint32_t* count) const override;
  Result ListPids(std::vector<uint32_t>* pids) const override;

  // Component
  void Receive(Pin& input, const Sample& sample) override;
  void Connected(Pin& pin) override;
  void Disconnected(Pin& pin) override;

 private:
  Pin* m_input;
  mutable std::mutex m_lock;  // m_pids
  std::set<uint16_t> m_pids;
  UpstreamPids m_upstream{PidMappingType::Psi};
  std::atomic<uint64_t> m_sections{0};
};

}  // namespace platform::media
