// "Zorb SI": the section source. Its input takes whole sections from a demultiplexer pin mapped
// as PSI; it checks them (length, CRC_32), queues them and delivers them on its own thread to
// the callback and to open section streams (ISectionSource.h states the threading contract).
//
// The queue is a ring of section records allocated once (SectionQueue); the input writes it
// and the delivery thread reads it without a lock. Receive comes from one thread at a time:
// the streaming thread of the source upstream. The delivery thread works from its own copy
// of the filters, streams and callback, taken again only when one of them has changed.
//
// The delivery thread that has caught up naps briefly and is woken only when a batch has
// queued up (or the nap ends); only after a nap with nothing to do does it sleep until the
// next section. So a busy input costs one wake-up per batch, not one per section.
//
// A full queue: on a live source's thread the section is dropped and counted, and the drops
// of one spell are traced once with their number when the queue has room again (or at stop).
// On a file source's thread (ConsumerPacing.h) the input waits for room instead: a file read
// faster than real time loses no section.
//
// The PMT PIDs a new PAT names are mapped by the input as the PAT passes it (while a filter asks
// for the PAT), not only when the callback lists them: the delivery thread may be well behind
// the demultiplexer, and the PMTs that follow the PAT would pass unmapped meanwhile.
//
// Sections still queued at a stop, or whose push a stop cut short, count as discarded; those
// the callback does not ask for as unrequested: every section received is in one counter once
// the source stands still. A section whose callback a stop gave up on stays delivered only.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/ISectionSource.h"
#include "platform/media/SectionQueue.h"
#include "platform/media/StreamingThread.h"
#include "platform/media/UpstreamPids.h"
#include "platform/threads/Wait.h"

namespace platform::media {

class SectionSource : public Component, public ISectionSource {
 public:
  // Queue limit: sections waiting for the delivery thread, in bytes.
  static constexpr size_t kQueueLimitBytes = 4 * 1024 * 1024;
  static constexpr size_t kStreamCapacity = 4096;  // sections per stream

  // The queue's size may be chosen smaller (tests of a full queue).
  explicit SectionSource(size_t queueBytes = kQueueLimitBytes);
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
  // The delivery thread's copy of what decides where a section goes.
  struct Routing {
    static constexpr uint8_t kFiltered = 1, kPmtList = 2;
    uint64_t generation = ~uint64_t(0);
    std::array<uint8_t, 8192> pidUse{};  // per PID: kFiltered, kPmtList
    std::vector<Filter> filters;
    std::vector<std::shared_ptr<SectionStream>> streams;
    SectionCallback callback = nullptr;
    uintptr_t context = 0;
    bool Wants(uint16_t pid, uint8_t tableId) const;
  };

  // Input side.
  uint64_t Enqueue(const Sample& sample);
  bool WaitUntilConsumed(uint64_t mark);
  void NotePat(const Sample& sample);
  void WakeDelivery();
  void ReportDrops();

  // Delivery side.
  bool DeliverPending();
  bool Idle();
  void WakeWaitingInput();
  void Dispatch(const SectionQueue::Entry& section);
  void Refresh();
  void Counted(const SectionQueue::Entry& section, std::atomic<uint64_t>& counter);
  void DiscardQueued();
  void Changed();     // m_lock held: the delivery thread takes a new copy
  void RefreshPids();  // m_lock held

  Pin* m_input;
  mutable std::mutex m_lock;  // filters, PMT list, streams, callback; never held in a callback
  std::vector<Filter> m_filters;
  std::vector<uint16_t> m_pmtPids;
  std::array<std::vector<uint16_t>, 256> m_patPmtPids;  // named by the newest PAT, by section
  std::vector<std::shared_ptr<SectionStream>> m_streams;
  SectionCallback m_callback = nullptr;
  uintptr_t m_context = 0;
  std::atomic<uint64_t> m_generation{0};  // moves under m_lock with every change
  UpstreamPids m_upstream{PidMappingType::Psi};

  SectionQueue m_queue;
  // The delivery thread naps or sleeps when the queue is empty, the input when it waits for
  // room; each side wakes the other once, and only when it says it waits. A full queue lets
  // the input on when a quarter of it is free again, not section by section; a napping
  // delivery thread is woken when m_wakeBytes have queued up.
  enum Idleness : int { kAwake, kNapping, kAsleep };
  const size_t m_resumeRoom;
  const size_t m_wakeBytes;
  std::atomic<int> m_deliveryIdle{kAwake};
  std::atomic<uint64_t> m_wakeInputAt{0};  // the queue mark the input waits for; 0: none
  platform::Event m_queued;
  platform::Event m_consumed;
  std::atomic<bool> m_stopping{false};

  // Input side.
  std::atomic<uint64_t> m_spellDrops{0};  // dropped since the queue last had room
  std::bitset<256> m_patKnown;
  std::array<uint32_t, 256> m_patCrc{};

  // A null callback waits until the delivery thread is outside its call.
  std::atomic<bool> m_inCallback{false};
  std::atomic<int> m_callbackWaiters{0};
  platform::Event m_callbackLeft;

  Routing m_routing;  // delivery thread only
  // Where the newest section counted as delivered or unrequested started in the queue, + 1 (0:
  // none): a stop that gives up on its callback finds it still queued.
  std::atomic<uint64_t> m_countedAt{0};
  struct Counters;
  std::unique_ptr<Counters> m_counters;
  StreamingThread m_thread;
};

}  // namespace platform::media
