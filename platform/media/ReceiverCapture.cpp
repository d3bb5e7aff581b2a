#include "platform/media/ReceiverCapture.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/media/ClassIds.h"
#include "platform/ts/Packet.h"
#include "platform/trace/Trace.h"

namespace platform::media {
namespace {
constexpr size_t kChunkPackets = 348;  // 65424 bytes per sample at most
constexpr uint32_t kPollMs = 100;      // a stop is seen at once; this only bounds a lost wake-up
constexpr size_t kSpareChunks = 16;    // read buffers kept for reuse
constexpr int64_t kTogetherNs = 2'000'000;  // chunks this close came together
}  // namespace

ReceiverCapture::ReceiverCapture(ReceiverFacts facts, std::shared_ptr<platform::Device> device,
                                 std::string name)
    : PushSource(clsid::ReceiverCapture, std::move(name),
                 MediaType::Of(MediaKind::TransportPackets), kChunkPackets * ts::kPacketSize),
      m_facts(std::move(facts)),
      m_device(std::move(device)),
      m_removal(m_facts.hardwareId, [this] { m_ready.Set(); }) {
  m_input = AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input,
                                         std::vector{MediaType::Of(MediaKind::TunerStream)}));
  m_input->SetMediums({m_facts.medium});
}

ReceiverCapture::~ReceiverCapture() {
  StopStreaming();
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_held = false;
  }
  CloseStream();
}

CaptureStatistics ReceiverCapture::GetStatistics() const {
  std::lock_guard<std::mutex> guard(m_queueLock);
  return m_statistics;
}

void ReceiverCapture::SetQueueLimit(size_t bytes) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_queueLimit = std::max(bytes, ts::kPacketSize);
}

void ReceiverCapture::BeginRetune() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_retuning = true;
}

void ReceiverCapture::EndRetune() {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_retuning = false;
    m_nextDiscontinuity = true;
  }
  // What is still queued is of the old multiplex.
  ClearQueue();
}

void ReceiverCapture::HoldStream() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_held = true;
}

void ReceiverCapture::ReleaseStream() {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_held = false;
  }
  if (!m_streamOpen) CloseStream();
  m_ready.Set();
}

Result ReceiverCapture::OpenStream() {
  if (m_removal.Removed()) {
    TraceErr("%s: the receiver was removed", Name().c_str());
    return Result::DeviceRemoved;
  }
  m_streamOpen = true;
  // Kept open across the stop of a held stream: what it queued goes out first.
  if (m_listener != 0) return Result::Ok;
  ClearQueue();
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_nextDiscontinuity = true;
  }
  m_listener =
      m_device->AddStreamListener([this](const uint8_t* packets, size_t count, bool discontinuity) {
        OnPackets(packets, count, discontinuity);
      });
  if (m_listener != 0) return Result::Ok;
  m_streamOpen = false;
  TraceErr("%s: cannot receive the stream of \"%s\"", Name().c_str(), m_facts.devicePath.c_str());
  return m_removal.Removed() ? Result::DeviceRemoved : Result::NotAvailable;
}

void ReceiverCapture::CloseStream() {
  m_streamOpen = false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_held) return;
  }
  // Waits for a delivery in progress; none comes after it.
  if (m_listener != 0) m_device->RemoveStreamListener(m_listener);
  m_listener = 0;
  ClearQueue();
}

void ReceiverCapture::ClearQueue() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_queue.clear();
  m_queuedBytes = 0;
}

// The device's stream thread: queue and return.
void ReceiverCapture::OnPackets(const uint8_t* packets, size_t count, bool discontinuity) {
  if (!packets || count == 0) return;
  const size_t size = count * ts::kPacketSize;
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_statistics.packets += count;
  if (m_retuning) {
    m_statistics.retuneDrops += count;
    return;
  }
  if (m_queuedBytes + size > m_queueLimit) {
    m_statistics.droppedPackets += count;
    m_nextDiscontinuity = true;
    if (!m_overflowing) TraceErr("%s: the queue is full, packets are dropped", Name().c_str());
    m_overflowing = true;
    return;
  }
  m_overflowing = false;
  Chunk chunk;
  if (!m_spare.empty()) {
    chunk.bytes = std::move(m_spare.back());
    m_spare.pop_back();
  }
  chunk.bytes.assign(packets, packets + size);
  chunk.discontinuity = discontinuity || m_nextDiscontinuity;
  chunk.arrival = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  m_nextDiscontinuity = false;
  m_queue.push_back(std::move(chunk));
  m_queuedBytes += size;
  m_ready.Set();
}

// Whole packets of the queue up to the capacity; a chunk that starts after a gap starts a
// sample of its own, so the discontinuity flag marks exactly where the gap is. A sample holds
// only what came together, so what was held back keeps the time it came.
size_t ReceiverCapture::TakeQueued(uint8_t* buffer, size_t capacity) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  size_t got = 0;
  int64_t arrival = 0;
  while (!m_queue.empty() && got < capacity) {
    Chunk& chunk = m_queue.front();
    if (got == 0) {
      arrival = chunk.arrival;
      SetArrival(arrival);
    } else if (chunk.arrival - arrival > kTogetherNs) {
      break;
    }
    if (chunk.discontinuity) {
      if (got > 0) break;
      MarkDiscontinuity();
      chunk.discontinuity = false;
    }
    size_t n = std::min(chunk.bytes.size() - chunk.taken, capacity - got);
    std::memcpy(buffer + got, chunk.bytes.data() + chunk.taken, n);
    chunk.taken += n;
    got += n;
    m_queuedBytes -= n;
    if (chunk.taken == chunk.bytes.size()) {
      if (m_spare.size() < kSpareChunks) m_spare.push_back(std::move(chunk.bytes));
      m_queue.pop_front();
    }
  }
  if (!m_queue.empty()) m_ready.Set();
  return got;
}

PushSource::ReadStatus ReceiverCapture::ReadSome(uint8_t* buffer, size_t capacity, size_t* got) {
  if (m_removal.Removed()) {
    TraceErr("%s: the receiver was removed, the stream ends", Name().c_str());
    SetErrorDetail(Result::DeviceRemoved);
    return ReadStatus::Error;
  }
  bool held;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    held = m_held;
  }
  *got = held ? 0 : TakeQueued(buffer, capacity);
  if (*got > 0) return ReadStatus::Data;
  (void)m_ready.Wait(kPollMs);
  return ReadStatus::Again;
}

}  // namespace platform::media
