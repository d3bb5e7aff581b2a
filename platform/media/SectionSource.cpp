#include "platform/media/SectionSource.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/media/ClassIds.h"
#include "platform/media/Section.h"
#include "platform/media/TsPacket.h"
#include "platform/trace/Trace.h"

namespace platform::media {

namespace {
// PAT, SDT/BAT and EIT: mapped whenever the source is connected.
constexpr uint16_t kBasePids[] = {0x0000, 0x0011, 0x0012};
constexpr uint8_t kPmtTableId = 0x02;
}  // namespace

struct SectionSource::Counters {
  std::atomic<uint64_t> received{0}, crcErrors{0}, malformed{0}, queueDrops{0}, delivered{0};
};

SectionSource::SectionSource()
    : Component(clsid::ZorbSI, names::ZorbSI),
      m_counters(std::make_unique<Counters>()),
      m_thread([this] { return DeliverPending(); }) {
  m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                         std::vector{MediaType::AnyOf(MediaMajor::Sections)}));
  std::lock_guard<std::mutex> guard(m_lock);
  RefreshPids();
}

SectionSource::~SectionSource() { m_thread.StopAndWait(); }

Result SectionSource::SetSectionCallback(SectionCallback callback, uintptr_t context) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_callback = callback;
    m_context = context;
  }
  // Wait for a callback in progress, so none runs once a null callback is set; the delivery
  // thread itself cannot wait for its own call.
  if (!callback && !m_thread.IsCurrent()) std::lock_guard<std::recursive_mutex> wait(m_callbackLock);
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
  RefreshPids();
  return Result::Ok;
}

Result SectionSource::RemoveFilter(uint32_t pid) {
  if (!IsValidPid(pid)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase_if(m_filters, [&](const Filter& f) { return f.pid == pid; });
  RefreshPids();
  return Result::Ok;
}

Result SectionSource::ResetFilters() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_filters.clear();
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
  RefreshPids();
  return stream;
}

void SectionSource::CloseSectionStream(const std::shared_ptr<SectionStream>& stream) {
  if (!stream) return;
  stream->Close();
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase(m_streams, stream);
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
  if (from == GraphState::Stopped && !m_thread.Start()) {
    TraceErr("Zorb SI: cannot start the delivery thread");
    return Result::Fail;
  }
  if (to == GraphState::Stopped) {
    m_thread.Stop();
    ClearQueue();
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
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_queueBytes + sample.size > kQueueLimitBytes) {
    c.queueDrops.fetch_add(1, std::memory_order_relaxed);
    if (!m_overflowing) TraceErr("Zorb SI: delivery queue full, sections are dropped");
    m_overflowing = true;
    return;
  }
  m_overflowing = false;
  m_queue.push_back(Queued{sample.pid, std::vector<uint8_t>(sample.data, sample.data + sample.size)});
  m_queueBytes += sample.size;
  m_queued.Set();
}

void SectionSource::ClearQueue() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_queue.clear();
  m_queueBytes = 0;
}

bool SectionSource::DeliverPending() {
  if (m_queued.Wait(INFINITE_WAIT) == platform::WaitResult::Interrupted) return false;
  std::deque<Queued> batch;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    batch.swap(m_queue);
    m_queueBytes = 0;
  }
  for (const Queued& q : batch) {
    if (platform::StopRequested()) return false;
    Dispatch(q);
  }
  return true;
}

bool SectionSource::WantsForCallback(uint16_t pid, uint8_t tableId) const {
  if (tableId == kPmtTableId &&
      std::find(m_pmtPids.begin(), m_pmtPids.end(), pid) != m_pmtPids.end())
    return true;
  return std::any_of(m_filters.begin(), m_filters.end(), [&](const Filter& f) {
    return f.pid == pid && (tableId & f.mask) == (f.tableId & f.mask);
  });
}

void SectionSource::Dispatch(const Queued& section) {
  const uint8_t tableId = section.bytes[0];
  std::vector<std::shared_ptr<SectionStream>> streams;
  bool wanted;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    wanted = WantsForCallback(section.pid, tableId);
    for (const auto& s : m_streams)
      if (s->Admits(section.pid, tableId)) streams.push_back(s);
  }
  for (const auto& s : streams) s->Push(section.bytes.data(), section.bytes.size());
  if (!wanted) return;
  std::lock_guard<std::recursive_mutex> inCallback(m_callbackLock);
  SectionCallback callback;
  uintptr_t context;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    callback = m_callback;
    context = m_context;
  }
  if (!callback) return;
  m_counters->delivered.fetch_add(1, std::memory_order_relaxed);
  callback(section.bytes.data(), static_cast<uint32_t>(section.bytes.size()), context);
}

}  // namespace platform::media
