#include "platform/media/SectionQueue.h"

#include <cstring>

namespace platform::media {

namespace {
struct RecordHeader {
  uint32_t size;  // section bytes, or the wrap marker
  uint16_t pid;
  uint16_t reserved;
};
static_assert(sizeof(RecordHeader) == 8);
}  // namespace

SectionQueue::SectionQueue(size_t capacityBytes)
    : m_capacity((capacityBytes + 7) & ~size_t(7)), m_buffer(new uint8_t[m_capacity]) {}

uint64_t SectionQueue::TryPush(uint16_t pid, const uint8_t* section, size_t size) {
  const size_t record = RecordSize(size);
  uint64_t head = m_head.load(std::memory_order_relaxed);
  // Sequentially consistent: an input that said it waits for room sees the consumer's Pop.
  const uint64_t tail = Tail();
  size_t pos = static_cast<size_t>(head % m_capacity);
  // A record does not wrap: when it does not fit before the end, the rest of the block is
  // skipped (with a marker; records are 8-byte aligned, so there is room for one).
  const size_t skip = record > m_capacity - pos ? m_capacity - pos : 0;
  if (head + skip + record - tail > m_capacity) return 0;
  if (skip) {
    RecordHeader marker{kWrap, 0, 0};
    std::memcpy(m_buffer.get() + pos, &marker, sizeof marker);
    head += skip;
    pos = 0;
  }
  RecordHeader h{static_cast<uint32_t>(size), pid, 0};
  std::memcpy(m_buffer.get() + pos, &h, sizeof h);
  std::memcpy(m_buffer.get() + pos + kHeader, section, size);
  head += record;
  // Sequentially consistent: a consumer that then says it sleeps is seen by the producer.
  m_head.store(head, std::memory_order_seq_cst);
  return head;
}

bool SectionQueue::Front(Entry* entry) {
  uint64_t tail = m_tail.load(std::memory_order_relaxed);
  const uint64_t cleared = m_cleared.load(std::memory_order_acquire);
  if (cleared > tail) {
    tail = cleared;
    m_tail.store(tail, std::memory_order_seq_cst);
  }
  for (;;) {
    if (tail == m_head.load(std::memory_order_acquire)) return false;
    const size_t pos = static_cast<size_t>(tail % m_capacity);
    RecordHeader h;
    std::memcpy(&h, m_buffer.get() + pos, sizeof h);
    if (h.size == kWrap) {
      tail += m_capacity - pos;
      m_tail.store(tail, std::memory_order_release);
      continue;
    }
    entry->pid = h.pid;
    entry->data = m_buffer.get() + pos + kHeader;
    entry->size = h.size;
    m_frontSize = RecordSize(h.size);
    return true;
  }
}

void SectionQueue::Pop() {
  // Sequentially consistent: a producer that then says it waits for room is seen.
  m_tail.store(m_tail.load(std::memory_order_relaxed) + m_frontSize, std::memory_order_seq_cst);
  m_frontSize = 0;
}

uint64_t SectionQueue::MarkWithRoom(size_t bytes) const {
  const uint64_t head = m_head.load(std::memory_order_seq_cst);
  if (bytes >= m_capacity) return head;
  const uint64_t need = m_capacity - bytes;  // bytes still queued at most
  return head > need ? head - need : 0;
}

void SectionQueue::Clear() {
  const uint64_t head = m_head.load(std::memory_order_acquire);
  uint64_t cleared = m_cleared.load(std::memory_order_relaxed);
  while (cleared < head && !m_cleared.compare_exchange_weak(cleared, head)) {
  }
}

}  // namespace platform::media
