/*
 * Collects payloads in one buffer until a packet is complete, either by its length field or, for
 * an unbounded one, by the arrival of the next unit start. Push drives the private steps, and Drop
 * or Reset leaves the assembler inactive, so continuations are ignored until another unit start.
 */
#include "platform/media/PesAssembler.h"

#include "platform/media/Sample.h"
#include "platform/ts/Pes.h"

namespace platform::media {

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
    // Stays set across Reset and Drop until a packet's header parses, so that packet carries the
    // discontinuity.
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
  // Start code and length cannot be judged before the fixed header is in, which may take several
  // pushes.
  if (m_buffer.size() < ts::kPesFixedHeader) return;
  if (!ts::HasPesStartCode(m_buffer.data(), m_buffer.size())) return Drop();
  m_expected = ts::PesTotalLength(m_buffer.data());
  // Bytes beyond the declared length are discarded: with 200 expected and 250 held, the first 200
  // are emitted.
  if (m_expected && m_buffer.size() >= m_expected) {
    Emit(m_buffer.data(), m_expected, sink);
    Reset();
  }
}

void PesAssembler::Finish(PesSink& sink) {
  // A new packet starts: the collected one ends here. A bounded one that is still short, or a
  // start too short for a header, lost data.
  if (m_buffer.size() < ts::kPesFixedHeader || (m_expected && m_buffer.size() < m_expected)) return Drop();
  Emit(m_buffer.data(), m_buffer.size(), sink);
  Reset();
}

void PesAssembler::Emit(const uint8_t* pes, size_t size, PesSink& sink) {
  ts::PesHeader header;
  if (!ts::ParsePesHeader(pes, size, &header)) return Drop();
  PesUnit unit{pes + header.payloadOffset, size - header.payloadOffset,
               header.pts < 0 ? kNoTime : header.pts, header.dts < 0 ? kNoTime : header.dts,
               m_lost};
  m_lost = false;
  if (unit.size) sink.OnPes(unit);
}

}  // namespace platform::media
