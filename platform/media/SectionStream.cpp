/*
 * A bounded queue of copied sections between the thread that pushes and the one that reads. Both
 * forms of Read take from the front, and the event changes only under m_lock together with the
 * queue, so it is set exactly while a section waits.
 */
#include "platform/media/SectionStream.h"

#include <cstring>

namespace platform::media {

SectionStream::SectionStream(uint16_t pid, uint8_t tableId, uint8_t mask, size_t capacity)
    : m_pid(pid), m_tableId(tableId), m_mask(mask), m_capacity(capacity) {}

void SectionStream::Push(const uint8_t* section, size_t length) {
  // Closing stops new sections only; those already queued can still be read.
  if (IsClosed()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_sections.size() >= m_capacity) {
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  m_sections.emplace_back(section, section + length);
  m_ready.Set();
}

Result SectionStream::Read(uint8_t* buffer, size_t capacity, size_t* length) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (length) *length = 0;
  if (m_sections.empty()) return Result::NotFound;
  const std::vector<uint8_t>& front = m_sections.front();
  if (length) *length = front.size();
  // The length is already set here, so a call with a null buffer asks for the size.
  if (!buffer || capacity < front.size()) return Result::BufferTooSmall;
  std::memcpy(buffer, front.data(), front.size());
  m_sections.pop_front();
  if (m_sections.empty()) m_ready.Reset();
  return Result::Ok;
}

bool SectionStream::Read(std::vector<uint8_t>& section) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_sections.empty()) return false;
  section = std::move(m_sections.front());
  m_sections.pop_front();
  if (m_sections.empty()) m_ready.Reset();
  return true;
}

}  // namespace platform::media
