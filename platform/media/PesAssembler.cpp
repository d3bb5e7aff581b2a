#include "platform/media/PesAssembler.h"

#include "platform/media/Sample.h"

namespace platform::media {

namespace {

// Stream ids whose PES packets have no optional header (13818-1, table 2-21).
bool HasOptionalHeader(uint8_t streamId) {
  switch (streamId) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
      return false;
    default:
      return true;
  }
}

int64_t ReadTimestamp(const uint8_t* p) {
  return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
         (int64_t(p[3]) << 7) | (p[4] >> 1);
}

}  // namespace

void PesAssembler::Reset() {
  m_buffer.clear();
  m_active = false;
  m_expected = 0;
}

void PesAssembler::Drop() {
  m_errors.fetch_add(1, std::memory_order_relaxed);
  Reset();
}

void PesAssembler::Push(const uint8_t* payload, size_t size, bool unitStart, bool lost,
                        PesSink& sink) {
  if (lost) {
    Reset();
    m_lost = true;
  }
  if (unitStart) {
    if (m_active) Finish(sink);
    Begin(payload, size);
  } else if (m_active) {
    if (m_buffer.size() + size > kMaxPesSize) return Drop();
    m_buffer.insert(m_buffer.end(), payload, payload + size);
  } else {
    return;
  }
  CheckComplete(sink);
}

void PesAssembler::Begin(const uint8_t* payload, size_t size) {
  m_buffer.assign(payload, payload + size);
  m_active = true;
  m_expected = 0;
}

void PesAssembler::CheckComplete(PesSink& sink) {
  if (m_buffer.size() < 6) return;
  if (m_buffer[0] != 0 || m_buffer[1] != 0 || m_buffer[2] != 1) return Drop();
  size_t length = (size_t(m_buffer[4]) << 8) | m_buffer[5];
  m_expected = length ? 6 + length : 0;
  if (m_expected && m_buffer.size() >= m_expected) {
    Emit(m_buffer.data(), m_expected, sink);
    Reset();
  }
}

void PesAssembler::Finish(PesSink& sink) {
  // A new packet starts: the collected one ends here. A bounded one that is still short, or a
  // start too short for a header, lost data.
  if (m_buffer.size() < 6 || (m_expected && m_buffer.size() < m_expected)) return Drop();
  Emit(m_buffer.data(), m_buffer.size(), sink);
  Reset();
}

void PesAssembler::Emit(const uint8_t* pes, size_t size, PesSink& sink) {
  PesUnit unit{nullptr, 0, kNoTime, kNoTime, m_lost};
  size_t start = 6;
  if (HasOptionalHeader(pes[3])) {
    if (size < 9 || (pes[6] & 0xC0) != 0x80) return Drop();
    size_t headerLength = pes[8];
    start = 9 + headerLength;
    if (start > size) return Drop();
    int flags = pes[7] >> 6;
    if (flags == 1 || (flags == 2 && headerLength < 5) || (flags == 3 && headerLength < 10))
      return Drop();
    if (flags >= 2) unit.pts = ReadTimestamp(pes + 9);
    if (flags == 3) unit.dts = ReadTimestamp(pes + 14);
  }
  unit.data = pes + start;
  unit.size = size - start;
  m_lost = false;
  if (unit.size) sink.OnPes(unit);
}

}  // namespace platform::media
