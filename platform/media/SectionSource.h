// "Zorb SI": the section source. Its input takes whole sections from a demultiplexer pin mapped
// as PSI; it checks them (length, CRC_32), queues them and delivers them on its own thread to
// the callback and to open section streams (ISectionSource.h states the threading contract).
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/ISectionSource.h"
#include "platform/media/StreamingThread.h"
#include "platform/media/UpstreamPids.h"
#include "platform/threads/Wait.h"

namespace platform::media {

class SectionSource : public Component, public ISectionSource {
 public:
  // Queue limit: sections waiting for the delivery thread, in bytes.
  static constexpr size_t kQueueLimitBytes = 4 * 1024 * 1024;
  static constexpr size_t kStreamCapacity = 4096;  // sections per stream

  SectionSource();
  ~SectionSource() override;

  Pin* Input() const { return m_input; }

  // ISectionSource
  Result SetSectionCallback(SectionCallback callback, uintptr_t context) override;
  Result SetPmtPidList(std::span<const uint32_t> pids) override;
  Result AddFilter(uint32_t pid, uint8_t tableId, uint8_t mask) override;
  Result RemoveFilter(uint32_t pid) override;
  Result ResetFilters() override;
  std::shared_ptr<SectionStream> OpenSectionStream(uint32_t pid, uint8_t tableId,
                                                   uint8_t mask) override;
  void CloseSectionStream(const std::shared_ptr<SectionStream>& stream) override;
  SectionSourceStatistics GetStatistics() const override;

  // Component
  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  void Connected(Pin& pin) override;
  void Disconnected(Pin& pin) override;

 private:
  struct Filter {
    uint16_t pid;
    uint8_t tableId, mask;
  };
  struct Queued {
    uint16_t pid;
    std::vector<uint8_t> bytes;
  };

  bool DeliverPending();
  void Dispatch(const Queued& section);
  bool WantsForCallback(uint16_t pid, uint8_t tableId) const;  // m_lock held
  void RefreshPids();                                          // m_lock held
  void ClearQueue();

  Pin* m_input;
  mutable std::mutex m_lock;  // filters, PMT list, streams, callback; never held in a callback
  std::vector<Filter> m_filters;
  std::vector<uint16_t> m_pmtPids;
  std::vector<std::shared_ptr<SectionStream>> m_streams;
  SectionCallback m_callback = nullptr;
  uintptr_t m_context = 0;
  std::recursive_mutex m_callbackLock;  // held by the delivery thread while the callback runs
  UpstreamPids m_upstream{PidMappingType::Psi};

  std::mutex m_queueLock;
  std::deque<Queued> m_queue;
  size_t m_queueBytes = 0;
  bool m_overflowing = false;
  platform::Event m_queued;

  struct Counters;
  std::unique_ptr<Counters> m_counters;
  StreamingThread m_thread;
};

}  // namespace platform::media
