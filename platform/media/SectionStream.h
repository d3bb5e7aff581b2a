// A stream of sections of one PID and table id (under a mask), for readers that poll at their
// own pace (the guide collector). The section source fills it on its delivery thread; the
// reader waits on DataReady and takes sections with Read. A full stream drops new sections and
// counts them. Any thread may read; one reader at a time is assumed.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/media/Result.h"
#include "platform/threads/Wait.h"

namespace platform::media {

class SectionStream {
 public:
  SectionStream(uint16_t pid, uint8_t tableId, uint8_t mask, size_t capacity);

  uint16_t Pid() const { return m_pid; }
  bool Admits(uint16_t pid, uint8_t tableId) const {
    return pid == m_pid && (tableId & m_mask) == (m_tableId & m_mask);
  }

  // Set while at least one section waits (manual reset).
  platform::Event& DataReady() { return m_ready; }
  // Takes the oldest section into the buffer. NotFound (length 0) when none waits;
  // BufferTooSmall with the needed length when it does not fit (the section stays).
  Result Read(uint8_t* buffer, size_t capacity, size_t* length);
  // Takes the oldest section; false when none waits.
  bool Read(std::vector<uint8_t>& section);
  uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

  void Close() { m_closed.store(true, std::memory_order_release); }
  bool IsClosed() const { return m_closed.load(std::memory_order_acquire); }

  // Delivery thread of the section source.
  void Push(const uint8_t* section, size_t length);

 private:
  const uint16_t m_pid;
  const uint8_t m_tableId, m_mask;
  const size_t m_capacity;
  std::mutex m_lock;
  std::deque<std::vector<uint8_t>> m_sections;
  platform::Event m_ready{true, false};
  std::atomic<uint64_t> m_dropped{0};
  std::atomic<bool> m_closed{false};
};

}  // namespace platform::media
