#include "platform/media/SectionSource.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "platform/media/ClassIds.h"
#include "platform/media/ConsumerPacing.h"
#include "platform/media/Section.h"
#include "platform/media/TsPacket.h"
#include "platform/trace/Trace.h"

namespace platform::media {

namespace {
// PAT, SDT/BAT and EIT: mapped whenever the source is connected.
constexpr uint16_t kBasePids[] = {0x0000, 0x0011, 0x0012};
constexpr uint8_t kPatTableId = 0x00;
constexpr uint8_t kPmtTableId = 0x02;
// A waiting input looks again this often for a stop (the delivery thread wakes it sooner).
constexpr uint32_t kWaitStepMs = 100;
// Room for the largest section twice over, whatever the wrap at the end of the queue takes.
constexpr size_t kLeastResumeRoom = 2 * (kMaxSectionSize + 16);
}  // namespace

struct SectionSource::Counters {
  std::atomic<uint64_t> received{0}, crcErrors{0}, malformed{0}, queueDrops{0}, delivered{0};
};

SectionSource::SectionSource(size_t queueBytes)
    : Component(clsid::ZorbSI, names::ZorbSI),
      m_queue(queueBytes),
      m_resumeRoom(std::max(queueBytes / 4, kLeastResumeRoom)),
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
    auto p = static_cast<uint16_t>(pid & kMaxPid);
    if (std::find(m_pmtPids.begin(), m_pmtPids.end(), p) == m_pmtPids.end())
      m_pmtPids.push_back(p);
  }
  Changed();
  RefreshPids();
  return Result::Ok;
}

Result SectionSource::AddFilter(uint32_t pid, uint8_t tableId, uint8_t mask) {
  if (!IsValidPid(pid)) return Result::InvalidArg;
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
  if (!IsValidPid(pid)) return Result::InvalidArg;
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
  if (!IsValidPid(pid)) return nullptr;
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
  s.received = c.received.load();
  s.crcErrors = c.crcErrors.load();
  s.malformed = c.malformed.load();
  s.queueDrops = c.queueDrops.load();
  s.delivered = c.delivered.load();
  return s;
}

void SectionSource::RefreshPids() {
  std::set<uint16_t> pids(std::begin(kBasePids), std::end(kBasePids));
  for (const Filter& f : m_filters) pids.insert(f.pid);
  for (uint16_t pid : m_pmtPids) pids.insert(pid);
  for (const auto& s : m_streams) pids.insert(s->Pid());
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
    m_stopping = false;
    m_patKnown.reset();  // a new run waits for its first PAT again
    if (!m_thread.Start()) {
      TraceErr("Zorb SI: cannot start the delivery thread");
      return Result::Fail;
    }
  }
  if (to == GraphState::Stopped) {
    m_stopping = true;
    m_consumed.Set();  // an input still waiting gives up
    m_thread.Stop();
    m_queue.Clear();
    ReportDrops();
  }
  return Result::Ok;
}

void SectionSource::Receive(Pin&, const Sample& sample) {
  if (State() == GraphState::Stopped || !sample.data) return;
  Counters& c = *m_counters;
  c.received.fetch_add(1, std::memory_order_relaxed);
  if (sample.size < 3 || SectionTotalLength(sample.data, sample.size) != sample.size) {
    c.malformed.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!SectionIsValid(sample.data, sample.size)) {
    c.crcErrors.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const uint64_t mark = Enqueue(sample);
  // A file source waits until a new PAT has been handled: the callback maps the PMT PIDs it
  // names, and the demultiplexer must not read past their first sections meanwhile.
  if (mark && IsConsumerPaced() && IsNewPat(sample)) (void)WaitUntilConsumed(mark);
}

uint64_t SectionSource::Enqueue(const Sample& sample) {
  uint64_t mark;
  while (!(mark = m_queue.TryPush(sample.pid, sample.data, sample.size))) {
    if (!IsConsumerPaced()) {
      m_counters->queueDrops.fetch_add(1, std::memory_order_relaxed);
      m_spellDrops.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
    if (!WaitUntilConsumed(m_queue.MarkWithRoom(m_resumeRoom)))
      return 0;  // stopping: the queue is cleared anyway
  }
  if (m_deliverySleeps.load(std::memory_order_seq_cst) && m_deliverySleeps.exchange(false))
    m_queued.Set();
  if (m_spellDrops.load(std::memory_order_relaxed)) ReportDrops();
  return mark;
}

void SectionSource::ReportDrops() {
  if (uint64_t dropped = m_spellDrops.exchange(0))
    TraceErr("Zorb SI: delivery queue full, %llu sections dropped",
             static_cast<unsigned long long>(dropped));
}

bool SectionSource::IsNewPat(const Sample& sample) {
  const uint8_t* s = sample.data;
  if (sample.pid != 0x0000 || s[0] != kPatTableId || !SectionHasSyntax(s) || sample.size < 12)
    return false;
  const uint8_t number = s[6];
  const uint8_t* end = s + sample.size;
  const uint32_t crc = uint32_t(end[-4]) << 24 | uint32_t(end[-3]) << 16 |
                       uint32_t(end[-2]) << 8 | end[-1];
  if (m_patKnown[number] && m_patCrc[number] == crc) return false;
  m_patKnown[number] = true;
  m_patCrc[number] = crc;
  return true;
}

// Waits, on a file source's thread, until the delivery thread has consumed the queue up to
// the mark. False when the graph stops or the thread is asked to stop first.
bool SectionSource::WaitUntilConsumed(uint64_t mark) {
  for (;;) {
    // Said before looking: the delivery thread pops before it looks here.
    m_wakeInputAt.store(mark, std::memory_order_seq_cst);
    if (m_queue.Consumed(mark)) break;
    if (m_stopping.load() ||
        m_consumed.Wait(kWaitStepMs) == platform::WaitResult::Interrupted) {
      m_wakeInputAt.store(0);
      return false;
    }
  }
  m_wakeInputAt.store(0);
  return true;
}

bool SectionSource::DeliverPending() {
  SectionQueue::Entry section;
  if (!m_queue.Front(&section)) {
    m_deliverySleeps.store(true, std::memory_order_seq_cst);
    platform::WaitResult r = platform::WaitResult::Signaled;
    if (m_queue.Empty()) r = m_queued.Wait(INFINITE_WAIT);
    m_deliverySleeps.store(false, std::memory_order_relaxed);
    return r != platform::WaitResult::Interrupted;
  }
  do {
    if (platform::StopRequested()) return false;
    Dispatch(section);
    m_queue.Pop();
    const uint64_t wake = m_wakeInputAt.load(std::memory_order_seq_cst);
    if (wake && m_queue.Consumed(wake) && m_wakeInputAt.exchange(0)) m_consumed.Set();
  } while (m_queue.Front(&section));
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
  const uint8_t use = pid <= kMaxPid ? pidUse[pid] : 0;
  if ((use & kPmtList) && tableId == kPmtTableId) return true;
  if (!(use & kFiltered)) return false;
  return std::any_of(filters.begin(), filters.end(), [&](const Filter& f) {
    return f.pid == pid && (tableId & f.mask) == (f.tableId & f.mask);
  });
}

void SectionSource::Dispatch(const SectionQueue::Entry& section) {
  const uint8_t tableId = section.data[0];
  if (m_generation.load(std::memory_order_acquire) != m_routing.generation) Refresh();
  for (const auto& s : m_routing.streams)
    if (s->Admits(section.pid, tableId)) s->Push(section.data, section.size);
  if (!m_routing.callback || !m_routing.Wants(section.pid, tableId)) return;

  m_inCallback.store(true, std::memory_order_seq_cst);
  if (m_generation.load(std::memory_order_seq_cst) != m_routing.generation) Refresh();
  if (m_routing.callback && m_routing.Wants(section.pid, tableId)) {
    m_counters->delivered.fetch_add(1, std::memory_order_relaxed);
    m_routing.callback(section.data, static_cast<uint32_t>(section.size), m_routing.context);
  }
  m_inCallback.store(false, std::memory_order_seq_cst);
  if (m_callbackWaiters.load()) m_callbackLeft.Set();
}

}  // namespace platform::media
