/*
 * Rebuilds sections from the payload of 188-byte packets and hands each whole one to a sink. Push
 * checks the packet header and continuity, splits the payload at the pointer field and passes the
 * parts to Consume, which fills m_buffer and calls Emit once the length in the section header is
 * reached. The buffer and the last continuity counter persist between calls, so packets must
 * arrive in stream order.
 */
#include "platform/devices/SectionAssembler.h"

#include <algorithm>

#include "platform/core/Crc32.h"
#include "platform/devices/ControlCodes.h"

namespace platform {

void SectionAssembler::Reset() {
  m_buffer.clear();
  m_collecting = false;
  m_lastCc = -1;
}

void SectionAssembler::Abandon() {
  if (m_collecting) ++m_dropped;
  m_buffer.clear();
  m_collecting = false;
}

void SectionAssembler::Push(const uint8_t* p, const Sink& sink) {
  if (p[0] != 0x47 || (p[1] & 0x80)) return Abandon();
  int control = (p[3] >> 4) & 3;
  if (!(control & 1)) return;  // no payload
  int cc = p[3] & 0x0F;
  if (m_lastCc >= 0 && cc == m_lastCc) return;  // a repeated packet
  // The counter wraps at 16, so 0 properly follows 15. After a gap the open section is lost, but
  // this packet is still read and may start a new one.
  if (m_lastCc >= 0 && cc != ((m_lastCc + 1) & 0x0F)) Abandon();
  m_lastCc = cc;

  size_t offset = 4;
  if (control & 2) offset += 1 + size_t(p[4]);
  if (offset >= 188) return Abandon();
  const uint8_t* payload = p + offset;
  size_t length = 188 - offset;

  if (!(p[1] & 0x40)) return Consume(payload, length, false, sink);
  size_t pointer = payload[0];
  if (pointer + 1 > length) return Abandon();
  if (m_collecting) {
    // The bytes before the pointer's target end the section already open; they may not start
    // another.
    Consume(payload + 1, pointer, false, sink);
    Abandon();  // a section still open at the next start was cut short
  }
  Consume(payload + 1 + pointer, length - 1 - pointer, true, sink);
}

void SectionAssembler::Consume(const uint8_t* d, size_t n, bool mayStart, const Sink& sink) {
  // The length counts the bytes after the first three: 0xB0 0x0D gives 3 + 13 = 16 bytes. It can
  // be read only once three bytes are buffered.
  auto total = [this] { return 3 + (size_t(m_buffer[1] & 0x0F) << 8 | m_buffer[2]); };
  while (n > 0) {
    if (!m_collecting) {
      if (!mayStart || d[0] == 0xFF) return;  // the rest is stuffing
      m_collecting = true;
      m_buffer.clear();
    }
    size_t want = m_buffer.size() < 3 ? 3 : total();
    size_t take = std::min(n, want - m_buffer.size());
    m_buffer.insert(m_buffer.end(), d, d + take);
    d += take;
    n -= take;
    if (m_buffer.size() < 3) continue;
    if (total() > ctl::kMaxSectionSize) return Abandon();
    if (m_buffer.size() == total()) Emit(sink);
  }
}

void SectionAssembler::Emit(const Sink& sink) {
  bool syntax = m_buffer[1] & 0x80;
  // The CRC run over a section including its own CRC field gives 0 when intact.
  bool good = !syntax || (m_buffer.size() >= 8 && Crc32Mpeg(m_buffer.data(), m_buffer.size()) == 0);
  m_collecting = false;
  if (!good) {
    ++m_dropped;
    return;
  }
  sink(m_buffer.data(), m_buffer.size());
}

bool SectionMatches(const uint8_t* section, size_t length, const uint8_t* filter,
                    const uint8_t* mask, size_t count) {
  count = std::min(count, ctl::kSectionFilterLength);
  for (size_t i = 0; i < count; ++i) {
    if (!mask[i]) continue;
    if (i >= length) return false;
    if ((section[i] & mask[i]) != (filter[i] & mask[i])) return false;
  }
  return true;
}

}  // namespace platform
