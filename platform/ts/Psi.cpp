#include "platform/ts/Psi.h"

#include "platform/ts/Packet.h"

namespace platform::ts {

PatEntry PatLoop::operator[](size_t i) const {
  const uint8_t* e = m_data + 4 * i;
  return {static_cast<uint16_t>((e[0] << 8) | e[1]), ReadPid(e + 2)};
}

bool DescriptorLoop::Next(Descriptor* out) {
  if (m_broken || m_size - m_pos < 2) return false;
  const uint8_t* d = m_data + m_pos;
  *out = Descriptor{d[0], d[1], nullptr};
  if (2u + d[1] > m_size - m_pos) {
    m_broken = true;
    return false;
  }
  out->body = d + 2;
  m_pos += 2u + d[1];
  return true;
}

bool DescriptorsFit(const uint8_t* loop, size_t size) {
  DescriptorLoop walk(loop, size);
  Descriptor d;
  while (walk.Next(&d)) {
  }
  return !walk.Broken() && walk.Remaining() == 0;
}

bool StreamLoop::Next(StreamEntry* out) {
  if (m_pos >= m_size) return false;
  size_t left = m_size - m_pos;
  if (left < 5) {
    m_cut = true;
    return false;
  }
  const uint8_t* e = m_data + m_pos;
  StreamEntry s;
  s.entry = e;
  s.streamType = e[0];
  s.pid = ReadPid(e + 1);
  s.infoLength = ReadLength12(e + 3);
  s.info = e + 5;
  s.infoFits = 5u + s.infoLength <= left;
  *out = s;
  // An entry that runs past the loop is the last one.
  m_pos = s.infoFits ? m_pos + 5 + s.infoLength : m_size;
  return true;
}

bool ReadPmtProgram(const uint8_t* data, size_t size, PmtProgram* out) {
  if (!data || size < 4) return false;
  PmtProgram p;
  p.pcrPid = ReadPid(data);
  p.infoLength = ReadLength12(data + 2);
  p.info = data + 4;
  p.infoFits = 4u + p.infoLength <= size;
  if (p.infoFits) p.streams = StreamLoop(data + 4 + p.infoLength, size - 4 - p.infoLength);
  *out = p;
  return true;
}

}  // namespace platform::ts
