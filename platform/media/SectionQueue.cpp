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
  uint64_t head = m_head.value.load(std::memory_order_relaxed);
  size_t pos = static_cast<size_t>(head % m_capacity);
  // A record does not wrap: when it does not fit before the end, the rest of the block is
  // skipped (with a marker; records are 8-byte aligned, so there is room for one).
  const size_t skip = record > m_capacity - pos ? m_capacity - pos : 0;
  if (head + skip + record - m_tailSeen > m_capacity) {
    m_tailSeen = Tail();  // the consumer may have made room since
    if (head + skip + record - m_tailSeen > m_capacity) return 0;
  }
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
  m_head.value.store(head, std::memory_order_release);
  return head;
}

bool SectionQueue::Front(Entry* entry) {
  uint64_t tail = m_tail.value.load(std::memory_order_relaxed);
  const uint64_t cleared = m_cleared.value.load(std::memory_order_acquire);
  if (cleared > tail) {
    tail = cleared;
    m_tail.value.store(tail, std::memory_order_release);
  }
  for (;;) {
    if (tail >= m_headSeen) {  // after a clear the tail may be ahead of the head last seen
      m_headSeen = m_head.value.load(std::memory_order_acquire);
      if (tail == m_headSeen) return false;
    }
    const size_t pos = static_cast<size_t>(tail % m_capacity);
    RecordHeader h;
    std::memcpy(&h, m_buffer.get() + pos, sizeof h);
    if (h.size == kWrap) {
      tail += m_capacity - pos;
      m_tail.value.store(tail, std::memory_order_release);
      continue;
    }
    entry->pid = h.pid;
    entry->data = m_buffer.get() + pos + kHeader;
    entry->size = h.size;
    entry->at = tail;
    m_frontSize = RecordSize(h.size);
    return true;
  }
}

void SectionQueue::Pop() {
  m_tail.value.store(m_tail.value.load(std::memory_order_relaxed) + m_frontSize,
                     std::memory_order_release);
  m_frontSize = 0;
}

uint64_t SectionQueue::MarkWithRoom(size_t bytes) const {
  const uint64_t head = m_head.value.load(std::memory_order_acquire);
  if (bytes >= m_capacity) return head;
  const uint64_t need = m_capacity - bytes;  // bytes still queued at most
  return head > need ? head - need : 0;
}

uint64_t SectionQueue::Clear(uint64_t* from) {
  // The records between the tail and the head stay as they are until the tail moves past
  // them: the consumer does not run and the producer writes only behind the head.
  const uint64_t head = m_head.value.load(std::memory_order_acquire);
  uint64_t at = Tail();
  if (from) *from = at;
  uint64_t sections = 0;
  while (at < head) {
    const size_t pos = static_cast<size_t>(at % m_capacity);
    RecordHeader h;
    std::memcpy(&h, m_buffer.get() + pos, sizeof h);
    if (h.size == kWrap) {
      at += m_capacity - pos;
    } else {
      ++sections;
      at += RecordSize(h.size);
    }
  }
  uint64_t cleared = m_cleared.value.load(std::memory_order_relaxed);
  while (cleared < head && !m_cleared.value.compare_exchange_weak(cleared, head)) {
  }
  return sections;
}

}  // namespace platform::media
