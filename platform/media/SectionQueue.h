// The section source's delivery queue: whole sections with their PID, in one block of memory
// allocated once, written by one producer thread and read by one consumer thread without a
// lock. Nothing is allocated per section.
//
// Threads: TryPush is the producer's (the input's streaming thread, one at a time); Front and
// Pop are the consumer's (the delivery thread). Empty, Consumed, QueuedBytes and MarkWithRoom
// may be called from any thread, also while both sides run. Clear may run beside the producer
// but not beside the consumer.
//
// Each side's counter has a cache line of its own, and each side keeps the last value it read
// of the other's, so that a section in and a section out touch no line the other side writes
// unless the queue looks full or empty. A side that must not miss the other's progress (one
// about to sleep, one about to wake the other) orders its own store before its next load with
// a fence of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::media {

class SectionQueue {
 public:
  // Room for `capacityBytes` of sections and their 8-byte record headers.
  explicit SectionQueue(size_t capacityBytes);

  // Copies the section in. Returns its mark for Consumed, or 0 when it does not fit now
  // (nothing is written).
  uint64_t TryPush(uint16_t pid, const uint8_t* section, size_t size);

  struct Entry {
    uint16_t pid;
    const uint8_t* data;  // valid until Pop or Clear
    size_t size;
    uint64_t at;  // where its record starts in the queue's count of bytes
  };
  // The oldest section; false when the queue is empty.
  bool Front(Entry* entry);
  // Frees the oldest section's room: it counts as consumed.
  void Pop();
  // Drops every section queued so far and returns how many they were; the consumer skips
  // them. *from: where the first of them started (entries Front gave at or after it were
  // among them).
  uint64_t Clear(uint64_t* from = nullptr);

  bool Empty() const { return Tail() == m_head.value.load(std::memory_order_acquire); }
  // Whether the section of the mark has been popped or cleared.
  bool Consumed(uint64_t mark) const { return Tail() >= mark; }
  // Bytes of records waiting (an upper bound while the consumer runs).
  uint64_t QueuedBytes() const { return m_head.value.load(std::memory_order_acquire) - Tail(); }
  // The mark whose consumption leaves at least `bytes` free (or the queue empty).
  uint64_t MarkWithRoom(size_t bytes) const;

 private:
  static constexpr uint32_t kWrap = 0xFFFFFFFFu;  // record size of the marker at a wrap
  static constexpr size_t kHeader = 8;
  static constexpr size_t kLine = 64;

  static size_t RecordSize(size_t size) { return (kHeader + size + 7) & ~size_t(7); }
  // Where the unread sections begin: behind the last one popped or cleared.
  uint64_t Tail() const {
    return std::max(m_tail.value.load(std::memory_order_acquire),
                    m_cleared.value.load(std::memory_order_acquire));
  }

  const size_t m_capacity;  // a multiple of 8
  std::unique_ptr<uint8_t[]> m_buffer;
  // Byte offsets since the start, never wrapped; the position in the buffer is offset modulo
  // the capacity. The producer owns m_head, the consumer m_tail; Clear moves m_cleared to the
  // head (always the start of a record), and the consumer goes on from there.
  struct alignas(kLine) Counter {
    std::atomic<uint64_t> value{0};
  };
  Counter m_head;
  uint64_t m_tailSeen = 0;  // producer only: the tail as it last read it
  Counter m_tail;
  uint64_t m_headSeen = 0;  // consumer only: the head as it last read it
  size_t m_frontSize = 0;   // record size of the entry Front returned (consumer only)
  Counter m_cleared;
};

}  // namespace platform::media
