#include "platform/media/SectionSource.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "platform/media/ClassIds.h"
#include "platform/media/ConsumerPacing.h"
#include "platform/ts/Section.h"
#include "platform/ts/Packet.h"
#include "platform/trace/Trace.h"
#include "platform/ts/Psi.h"

namespace platform::media {

namespace {
// PAT, SDT/BAT and EIT: mapped whenever the source is connected.
constexpr uint16_t kBasePids[] = {0x0000, 0x0011, 0x0012};
constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
// A waiting input looks again this often for a stop (the delivery thread wakes it sooner).
constexpr uint32_t kWaitStepMs = 100;
// Room for the largest section twice over, whatever the wrap at the end of the queue takes.
constexpr size_t kLeastResumeRoom = 2 * (ts::kMaxSectionSize + 16);
// A delivery thread that has caught up waits this long for the next batch before it sleeps;
// a live source's sections are late by no more than that.
constexpr uint32_t kNapMs = 5;
// What a napping delivery thread is woken for (or a quarter of a smaller queue).
constexpr size_t kBatchBytes = 64 * 1024;

// One writer: a load and a store, no locked instruction.
inline void Bump(std::atomic<uint64_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
}  // namespace

// The input's counters and the delivery thread's on lines of their own: neither side's count
// moves a cache line the other writes.
struct SectionSource::Counters {
  struct alignas(64) {
    std::atomic<uint64_t> received{0}, crcErrors{0}, malformed{0}, queueDrops{0};
  } input;
  struct alignas(64) {
    std::atomic<uint64_t> delivered{0}, unrequested{0};
  } delivery;
  std::atomic<uint64_t> discarded{0};  // a stop's, from either side
};

SectionSource::SectionSource(size_t queueBytes)
    : Component(clsid::ZorbSI, names::ZorbSI),
      m_queue(queueBytes),
      m_resumeRoom(std::max(queueBytes / 4, kLeastResumeRoom)),
      m_wakeBytes(std::min(queueBytes / 4, kBatchBytes)),
      m_counters(std::make_unique<Counters>()),
      m_thread([this] { return DeliverPending(); }) {
  m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                         std::vector{MediaType::AnyOf(MediaMajor::Sections)}));
  std::lock_guard<std::mutex> guard(m_lock);
  RefreshPids();
}

SectionSource::~SectionSource() {
  m_stopping = true;
  m_consumed.Set();
  m_thread.StopAndWait();
}

void SectionSource::Changed() { m_generation.fetch_add(1, std::memory_order_seq_cst); }

Result SectionSource::SetSectionCallback(SectionCallback callback, uintptr_t context) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_callback = callback;
    m_context = context;
    Changed();
  }
  // Wait for a callback in progress, so none runs once a null callback is set; the delivery
  // thread itself cannot wait for its own call. The delivery thread says it is in a call
  // before it looks at the generation, this side moved the generation before it looks at
  // that: one of the two sees the other.
  if (!callback && !m_thread.IsCurrent()) {
    m_callbackWaiters.fetch_add(1);
    while (m_inCallback.load(std::memory_order_seq_cst)) {
      if (m_callbackLeft.Wait(10) == platform::WaitResult::Interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // must wait all the same
    }
    m_callbackWaiters.fetch_sub(1);
  }
  return Result::Ok;
}

Result SectionSource::SetPmtPidList(std::span<const uint32_t> pids) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pmtPids.clear();
  for (uint32_t pid : pids) {
    auto p = static_cast<uint16_t>(pid & ts::kMaxPid);
    if (std::find(m_pmtPids.begin(), m_pmtPids.end(), p) == m_pmtPids.end())
      m_pmtPids.push_back(p);
  }
  Changed();
  RefreshPids();
  return Result::Ok;
}

Result SectionSource::AddFilter(uint32_t pid, uint8_t tableId, uint8_t mask) {
  if (!ts::IsPid(pid)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  bool known = std::any_of(m_filters.begin(), m_filters.end(), [&](const Filter& f) {
    return f.pid == pid && f.tableId == tableId && f.mask == mask;
  });
  if (!known) m_filters.push_back(Filter{static_cast<uint16_t>(pid), tableId, mask});
  Changed();
  RefreshPids();
  return Result::Ok;
}

Result SectionSource::RemoveFilter(uint32_t pid) {
  if (!ts::IsPid(pid)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase_if(m_filters, [&](const Filter& f) { return f.pid == pid; });
  Changed();
  RefreshPids();
  return Result::Ok;
}

Result SectionSource::ResetFilters() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_filters.clear();
  Changed();
  RefreshPids();
  return Result::Ok;
}

std::shared_ptr<SectionStream> SectionSource::OpenSectionStream(uint32_t pid, uint8_t tableId,
                                                                uint8_t mask) {
  if (!ts::IsPid(pid)) return nullptr;
  auto stream =
      std::make_shared<SectionStream>(static_cast<uint16_t>(pid), tableId, mask, kStreamCapacity);
  std::lock_guard<std::mutex> guard(m_lock);
  m_streams.push_back(stream);
  Changed();
  RefreshPids();
  return stream;
}

void SectionSource::CloseSectionStream(const std::shared_ptr<SectionStream>& stream) {
  if (!stream) return;
  stream->Close();
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase(m_streams, stream);
  Changed();
  RefreshPids();
}

SectionSourceStatistics SectionSource::GetStatistics() const {
  const Counters& c = *m_counters;
  SectionSourceStatistics s;
  // Delivered and discarded first: a section counted there was received before.
  s.delivered = c.delivery.delivered.load();
  s.unrequested = c.delivery.unrequested.load();
  s.discarded = c.discarded.load();
  s.received = c.input.received.load();
  s.crcErrors = c.input.crcErrors.load();
  s.malformed = c.input.malformed.load();
  s.queueDrops = c.input.queueDrops.load();
  return s;
}

void SectionSource::RefreshPids() {
  std::set<uint16_t> pids(std::begin(kBasePids), std::end(kBasePids));
  for (const Filter& f : m_filters) pids.insert(f.pid);
  for (uint16_t pid : m_pmtPids) pids.insert(pid);
  for (const auto& s : m_streams) pids.insert(s->Pid());
  const bool patAsked = std::any_of(m_filters.begin(), m_filters.end(), [](const Filter& f) {
    return f.pid == 0x0000 && (kPatTableId & f.mask) == (f.tableId & f.mask);
  });
  if (patAsked)
    for (const std::vector<uint16_t>& named : m_patPmtPids) pids.insert(named.begin(), named.end());
  m_upstream.Want(pids);
}

void SectionSource::Connected(Pin& pin) {
  if (&pin == m_input) m_upstream.Attach(pin.ConnectedTo()->Query<IPidMap>());
}

void SectionSource::Disconnected(Pin& pin) {
  if (&pin == m_input) m_upstream.Attach(nullptr);
}

Result SectionSource::ChangeState(GraphState from, GraphState to) {
  if (from == GraphState::Stopped) {
    // A live input that was still pushing when the source stopped may have left a section.
    DiscardQueued();
    m_stopping = false;
    m_patKnown.reset();  // a new run maps the PMT PIDs of its own first PAT
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (std::vector<uint16_t>& named : m_patPmtPids) named.clear();
      RefreshPids();
    }
    if (!m_thread.Start()) {
      TraceErr("Zorb SI: cannot start the delivery thread");
      return Result::Fail;
    }
  }
  if (to == GraphState::Stopped) {
    m_stopping = true;
    m_consumed.Set();  // an input still waiting gives up
    m_thread.Stop();
    // The delivery thread has returned (unless it was given up): what it left is discarded.
    DiscardQueued();
    ReportDrops();
  }
  return Result::Ok;
}

// The queue is emptied while the delivery thread stands still or was given up inside a
// callback: that section is counted as delivered already, not discarded as well.
void SectionSource::DiscardQueued() {
  uint64_t from = 0;
  uint64_t left = m_queue.Clear(&from);
  const uint64_t counted = m_countedAt.load(std::memory_order_acquire);
  if (left && counted && counted - 1 >= from) --left;
  m_counters->discarded.fetch_add(left);
}

void SectionSource::Receive(Pin&, const Sample& sample) {
  if (State() == GraphState::Stopped || !sample.data) return;
  auto& c = m_counters->input;
  Bump(c.received);
  if (sample.size < 3 || ts::SectionTotalLength(sample.data, sample.size) != sample.size) {
    Bump(c.malformed);
    return;
  }
  if (!ts::SectionIsValid(sample.data, sample.size)) {
    Bump(c.crcErrors);
    return;
  }
  // Before the demultiplexer reads on: the PMTs right behind a new PAT reach the source also
  // when the callback lists their PIDs only later, and a live source does not wait for that.
  if (sample.pid == 0x0000) NotePat(sample);
  (void)Enqueue(sample);
}

uint64_t SectionSource::Enqueue(const Sample& sample) {
  uint64_t mark;
  while (!(mark = m_queue.TryPush(sample.pid, sample.data, sample.size))) {
    if (!IsConsumerPaced()) {
      Bump(m_counters->input.queueDrops);
      m_spellDrops.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
    if (!WaitUntilConsumed(m_queue.MarkWithRoom(m_resumeRoom))) {
      m_counters->discarded.fetch_add(1);  // stopping: cut short like the queued ones
      return 0;
    }
  }
  // The push is seen before the delivery thread's state is read; one about to sleep reads
  // the queue after saying so (Idle).
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const int idle = m_deliveryIdle.load(std::memory_order_relaxed);
  if (idle == kAsleep || (idle == kNapping && m_queue.QueuedBytes() >= m_wakeBytes))
    WakeDelivery();
  if (m_spellDrops.load(std::memory_order_relaxed)) ReportDrops();
  return mark;
}

void SectionSource::WakeDelivery() {
  if (m_deliveryIdle.exchange(kAwake) != kAwake) m_queued.Set();
}

void SectionSource::ReportDrops() {
  if (uint64_t dropped = m_spellDrops.exchange(0))
    TraceErr("Zorb SI: delivery queue full, %llu sections dropped",
             static_cast<unsigned long long>(dropped));
}

// A new PAT section (or a new version of one) maps the PMT PIDs it names at once, while a
// filter asks for the PAT: the callback lists them only when the PAT has been delivered, and
// their sections pass the demultiplexer meanwhile.
void SectionSource::NotePat(const Sample& sample) {
  ts::LongSection pat;
  if (!ts::ParseLongSection(sample.data, sample.size, &pat) || pat.tableId != kPatTableId)
    return;
  const uint32_t crc = ts::SectionCrcField(sample.data, sample.size);
  if (m_patKnown[pat.number] && m_patCrc[pat.number] == crc) return;
  m_patKnown[pat.number] = true;
  m_patCrc[pat.number] = crc;
  std::vector<uint16_t> pids;
  // Program 0 names the network information, no PMT.
  for (const ts::PatEntry& e : ts::PatLoop(pat.payload, pat.payloadSize))
    if (e.programNumber != 0) pids.push_back(e.pid);
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t n = size_t(pat.lastNumber) + 1; n < m_patPmtPids.size(); ++n)
    m_patPmtPids[n].clear();
  m_patPmtPids[pat.number] = std::move(pids);
  RefreshPids();
}

// Waits, on a file source's thread, until the delivery thread has consumed the queue up to
// the mark. False when the graph stops or the thread is asked to stop first.
bool SectionSource::WaitUntilConsumed(uint64_t mark) {
  for (;;) {
    // Said before looking: the delivery thread pops before it looks here.
    m_wakeInputAt.store(mark, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_queue.Consumed(mark)) {
      // A stop's clearing consumes everything: that is no room to go on with.
      m_wakeInputAt.store(0);
      return !m_stopping.load();
    }
    WakeDelivery();  // a napping delivery thread is not left to its nap
    if (m_stopping.load() ||
        m_consumed.Wait(kWaitStepMs) == platform::WaitResult::Interrupted) {
      m_wakeInputAt.store(0);
      return false;
    }
  }
}

bool SectionSource::DeliverPending() {
  SectionQueue::Entry section;
  if (!m_queue.Front(&section)) return Idle();
  // A waiting input is looked at every few sections and when the queue is empty, not after
  // every section: each look costs a fence.
  constexpr unsigned kInputLookEvery = 16;
  unsigned count = 0;
  do {
    if (platform::StopRequested()) return false;
    Dispatch(section);
    m_queue.Pop();
    if (++count % kInputLookEvery == 0) WakeWaitingInput();
  } while (m_queue.Front(&section));
  WakeWaitingInput();
  return true;
}

void SectionSource::WakeWaitingInput() {
  std::atomic_thread_fence(std::memory_order_seq_cst);  // the pops before the look
  const uint64_t wake = m_wakeInputAt.load(std::memory_order_relaxed);
  if (wake && m_queue.Consumed(wake) && m_wakeInputAt.exchange(0)) m_consumed.Set();
}

// Nothing queued: a nap that only a batch (or a waiting input) cuts short, then, if still
// nothing came, sleep until the next section. False when the thread is to stop.
bool SectionSource::Idle() {
  for (int state : {kNapping, kAsleep}) {
    m_deliveryIdle.store(state, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);  // said before the queue is read
    if (!m_queue.Empty()) break;
    const platform::WaitResult r = m_queued.Wait(state == kNapping ? kNapMs : INFINITE_WAIT);
    if (r == platform::WaitResult::Interrupted) {
      m_deliveryIdle.store(kAwake, std::memory_order_relaxed);
      return false;
    }
    if (r == platform::WaitResult::Signaled) break;
  }
  m_deliveryIdle.store(kAwake, std::memory_order_relaxed);
  return true;
}

void SectionSource::Refresh() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_routing.filters = m_filters;
  m_routing.pidUse.fill(0);
  for (const Filter& f : m_filters) m_routing.pidUse[f.pid] |= Routing::kFiltered;
  for (uint16_t pid : m_pmtPids) m_routing.pidUse[pid] |= Routing::kPmtList;
  m_routing.streams = m_streams;
  m_routing.callback = m_callback;
  m_routing.context = m_context;
  m_routing.generation = m_generation.load(std::memory_order_relaxed);
}

bool SectionSource::Routing::Wants(uint16_t pid, uint8_t tableId) const {
  const uint8_t use = pid <= ts::kMaxPid ? pidUse[pid] : 0;
  if ((use & kPmtList) && tableId == kPmtTableId) return true;
  if (!(use & kFiltered)) return false;
  return std::any_of(filters.begin(), filters.end(), [&](const Filter& f) {
    return f.pid == pid && (tableId & f.mask) == (f.tableId & f.mask);
  });
}

void SectionSource::Counted(const SectionQueue::Entry& section, std::atomic<uint64_t>& counter) {
  m_countedAt.store(section.at + 1, std::memory_order_release);
  Bump(counter);
}

void SectionSource::Dispatch(const SectionQueue::Entry& section) {
  const uint8_t tableId = section.data[0];
  if (m_generation.load(std::memory_order_acquire) != m_routing.generation) Refresh();
  for (const auto& s : m_routing.streams)
    if (s->Admits(section.pid, tableId)) s->Push(section.data, section.size);
  if (!m_routing.callback || !m_routing.Wants(section.pid, tableId)) {
    Counted(section, m_counters->delivery.unrequested);
    return;
  }

  m_inCallback.store(true, std::memory_order_seq_cst);
  if (m_generation.load(std::memory_order_seq_cst) != m_routing.generation) Refresh();
  if (m_routing.callback && m_routing.Wants(section.pid, tableId)) {
    Counted(section, m_counters->delivery.delivered);
    m_routing.callback(section.data, static_cast<uint32_t>(section.size), m_routing.context);
  } else {
    Counted(section, m_counters->delivery.unrequested);
  }
  // Release only: a waiter that misses the Set below looks again within its wait step.
  m_inCallback.store(false, std::memory_order_release);
  if (m_callbackWaiters.load(std::memory_order_relaxed)) m_callbackLeft.Set();
}

}  // namespace platform::media
