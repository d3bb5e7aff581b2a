#include "platform/ts/Psi.h"

#include "platform/ts/Packet.h"

namespace platform::ts {

bool DescriptorsFit(const uint8_t* loop, size_t size) {
  DescriptorLoop walk(loop, size);
  Descriptor d;
  while (walk.Next(&d)) {
  }
  return !walk.Broken() && walk.Remaining() == 0;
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
