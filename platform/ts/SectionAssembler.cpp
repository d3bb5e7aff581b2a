/*
 * Turns packet payloads into whole sections for a sink. Push finishes the open section through
 * Continue, then StartSections delivers those complete in the payload and stores an unfinished
 * tail in m_partial. m_active is set while such a tail waits for more bytes. Payloads must arrive
 * in stream order, and the section pointer given to the sink is good only during the call.
 */
#include "platform/ts/SectionAssembler.h"

#include <algorithm>

#include "platform/ts/Section.h"

namespace platform::ts {

void SectionAssembler::Reset() {
  m_partial.clear();
  m_pieces.clear();
  m_active = false;
}

void SectionAssembler::Locate(const uint8_t* data, size_t size) {
  if (!m_payload || size == 0) return;
  // The offset is taken from the payload's start, so data must point into the payload, not into
  // m_partial.
  const uint64_t at = m_position + uint64_t(data - m_payload);
  if (!m_pieces.empty() && m_pieces.back().at + m_pieces.back().size == at)
    m_pieces.back().size += size;
  else
    m_pieces.push_back({at, size});
}

void SectionAssembler::Drop() {
  m_errors.fetch_add(1, std::memory_order_relaxed);
  // Reset leaves m_lost alone, so a pending discontinuity still reaches the next section
  // delivered.
  Reset();
}

void SectionAssembler::Emit(const uint8_t* section, size_t size, SectionSink& sink) {
  sink.OnSection(section, size, m_lost);
  m_lost = false;
}

void SectionAssembler::PushAt(uint64_t position, const uint8_t* payload, size_t size,
                              bool unitStart, bool lost, SectionSink& sink) {
  m_payload = payload;
  m_position = position;
  Push(payload, size, unitStart, lost, sink);
  // Cleared so that a later plain Push records no pieces.
  m_payload = nullptr;
}

void SectionAssembler::Push(const uint8_t* payload, size_t size, bool unitStart, bool lost,
                            SectionSink& sink) {
  if (lost) {
    if (m_active) Drop();
    m_lost = true;
  }
  if (!unitStart) {
    if (m_active) Continue(payload, size, sink);
    return;
  }
  if (size < 1) return Drop();
  size_t pointer = payload[0];
  if (1 + pointer > size) return Drop();
  if (m_active) {
    // The bytes before the pointer's target belong to the open section.
    Continue(payload + 1, pointer, sink);
    if (m_active) Drop();  // the pointer says a new section starts, the old one is cut short
  }
  StartSections(payload + 1 + pointer, size - 1 - pointer, sink);
}

void SectionAssembler::Continue(const uint8_t* data, size_t size, SectionSink& sink) {
  size_t before = m_partial.size();
  size_t total = SectionTotalLength(m_partial.data(), before);
  // With 2 bytes stored, one more is taken to learn the total before the rest is copied.
  if (!total) {
    // The length field itself is still incomplete: take just enough bytes to read it.
    size_t take = std::min(size, 3 - before);
    m_partial.insert(m_partial.end(), data, data + take);
    Locate(data, take);
    data += take;
    size -= take;
    total = SectionTotalLength(m_partial.data(), m_partial.size());
    if (!total) return;
    before = m_partial.size();
  }
  if (total > kMaxSectionSize) return Drop();
  size_t take = std::min(size, total - before);
  m_partial.insert(m_partial.end(), data, data + take);
  Locate(data, take);
  if (m_partial.size() == total) {
    // Emit comes before Reset, which would clear the bytes and pieces the sink is reading.
    Emit(m_partial.data(), total, sink);
    Reset();
  }
  // Bytes after the end of a continued section are stuffing: a new section starts only where a
  // pointer field says so.
}

void SectionAssembler::StartSections(const uint8_t* data, size_t size, SectionSink& sink) {
  size_t pos = 0;
  // 0xFF is no valid table id; it marks stuffing up to the payload's end.
  while (pos < size && data[pos] != 0xFF) {
    size_t left = size - pos;
    size_t total = SectionTotalLength(data + pos, left);
    // With an impossible length the next section's start is unknown, so the rest of the payload is
    // given up.
    if (total > kMaxSectionSize) return Drop();
    m_pieces.clear();
    if (total && left >= total) {
      Locate(data + pos, total);
      Emit(data + pos, total, sink);
      pos += total;
      continue;
    }
    // This also stores a tail under 3 bytes, whose total is still 0.
    m_partial.assign(data + pos, data + size);
    Locate(data + pos, size - pos);
    m_active = true;
    return;
  }
}

}  // namespace platform::ts
