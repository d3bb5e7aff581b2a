/*
 * Reads fixed fields of PSI and SI structures and hands the variable parts to the loop walkers.
 * Each reader fills a local result and copies it to the output just before returning true, so a
 * false return leaves the caller's object untouched. The results point into the input bytes, which
 * must outlive them.
 */
#include "platform/ts/Psi.h"

#include <algorithm>

#include "platform/ts/Packet.h"
#include "platform/ts/Section.h"

namespace platform::ts {

bool DescriptorsFit(const uint8_t* loop, size_t size) {
  DescriptorLoop walk(loop, size);
  Descriptor d;
  while (walk.Next(&d)) {
  }
  // A single stray byte ends the walk without breaking it, so Remaining() is checked too: a 3-byte
  // loop holding one empty descriptor leaves 1.
  return !walk.Broken() && walk.Remaining() == 0;
}

bool ReadPmtProgram(const uint8_t* data, size_t size, PmtProgram* out) {
  if (!data || size < 4) return false;
  PmtProgram p;
  p.pcrPid = ReadPid(data);
  p.infoLength = ReadLength12(data + 2);
  p.info = data + 4;
  p.infoFits = 4u + p.infoLength <= size;
  // The check keeps the subtraction from underflowing. When it fails the call still returns true,
  // with infoFits false.
  if (p.infoFits) p.streams = StreamLoop(data + 4 + p.infoLength, size - 4 - p.infoLength);
  *out = p;
  return true;
}

namespace {
constexpr uint8_t kTdtId = 0x70, kTotId = 0x73, kFirstEitId = 0x4E, kLastEitId = 0x6F;
constexpr size_t kTdtSize = 8;                         // header and UTC time
constexpr size_t kTotFixed = 10, kTotLeast = 14;       // ... and the loop length; and the CRC
}  // namespace

bool ReadShortEvent(const uint8_t* body, size_t length, ShortEvent* out) {
  if (!body || length < 4) return false;
  ShortEvent e;
  e.language = body;
  e.name = body + 4;
  e.nameLength = std::min<size_t>(body[3], length - 4);
  const size_t at = 4 + e.nameLength;
  // With length 10 and a name length byte of 20, the name is cut to 6, at is 10 and no text length
  // byte is left to read.
  if (at < length) {
    e.text = body + at + 1;
    e.textLength = std::min<size_t>(body[at], length - at - 1);
  }
  *out = e;
  return true;
}

bool ReadTimeSection(const uint8_t* section, size_t length, TimeSection* out) {
  if (!section || length < 3) return false;
  TimeSection t;
  t.utcTime = section + 3;
  if (section[0] == kTdtId && length >= kTdtSize) {
    *out = t;
    return true;
  }
  if (section[0] != kTotId || length < kTotLeast) return false;
  // A loop length that claims more than the section holds is cut at the CRC.
  const size_t end = std::min(length - kCrcSize, kTotFixed + ReadLength12(section + 8));
  t.descriptors = DescriptorLoop(section + kTotFixed, end - kTotFixed);
  *out = t;
  return true;
}

bool ReadEitSection(const uint8_t* section, size_t length, EitSection* out) {
  if (!section || length < EitSection::kFirstEvent + kCrcSize) return false;
  if (section[0] < kFirstEitId || section[0] > kLastEitId) return false;
  EitSection e;
  e.serviceId = SectionTableIdExtension(section);
  e.transportStreamId = static_cast<uint16_t>((section[8] << 8) | section[9]);
  e.originalNetworkId = static_cast<uint16_t>((section[10] << 8) | section[11]);
  e.segmentLastSectionNumber = section[12];
  e.lastTableId = section[13];
  // An 18-byte section gives an empty event loop.
  e.events = EventLoop(section + EitSection::kFirstEvent,
                       length - EitSection::kFirstEvent - kCrcSize);
  *out = e;
  return true;
}

}  // namespace platform::ts
