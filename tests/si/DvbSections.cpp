/*
 * Builds the byte layouts that the table tests feed to the parsers. Payload functions write only
 * what lies between a section's header and its CRC, and Sdt and ShortSectionWithCrc wrap such
 * bytes into whole sections. Each length is taken from the bytes passed in, so a test that needs a
 * wrong length has to patch the result or build it by hand.
 */
#include "tests/si/DvbSections.h"

#include "si/DescriptorBase.h"

namespace si_test {

// Only 12 bits survive: 264 becomes F1 08, and anything above 4095 loses its upper bits.
Bytes Length12(size_t length) { return {BYTE(0xF0 | ((length >> 8) & 0x0F)), BYTE(length & 0xFF)}; }

Bytes TransportStreamTablePayload(const Bytes& firstLoop, const std::vector<TsEntry>& entries) {
  Bytes loop;
  for (const TsEntry& e : entries)
    loop = Concat({loop,
                   {BYTE(e.m_wTsid >> 8), BYTE(e.m_wTsid), BYTE(e.m_wOnid >> 8), BYTE(e.m_wOnid)},
                   Length12(e.m_Descriptors.size()),
                   e.m_Descriptors});
  return Concat({Length12(firstLoop.size()), firstLoop, Length12(loop.size()), loop});
}

Bytes SdtPayload(WORD onid, const std::vector<SdtEntry>& services) {
  Bytes p = {BYTE(onid >> 8), BYTE(onid), 0xFF};
  for (const SdtEntry& s : services) {
    Bytes length = Length12(s.m_Descriptors.size());
    // The nibble above the length is not reserved here, so the status replaces the set bits from
    // Length12.
    length[0] = BYTE((s.m_cStatus & 0xF0) | (length[0] & 0x0F));
    p = Concat({p,
                {BYTE(s.m_wServiceId >> 8), BYTE(s.m_wServiceId), BYTE(0xFC | s.m_cFlags)},
                length,
                s.m_Descriptors});
  }
  return p;
}

Bytes Sdt(BYTE tableId, WORD tsid, WORD onid, const std::vector<SdtEntry>& services) {
  return LongSection(tableId, tsid, 0, 0, 0, SdtPayload(onid, services));
}

Bytes ServiceDescriptor(BYTE serviceType, const std::string& provider, const std::string& name) {
  return Descriptor(
      0x48,
      Concat(
          {{serviceType, BYTE(provider.size())}, Text(provider), {BYTE(name.size())}, Text(name)}));
}

Bytes EitPayload(WORD tsid, WORD onid, const std::vector<EitEntry>& events) {
  // The six fixed bytes end with the last section number of the segment and the last table id.
  Bytes p = {BYTE(tsid >> 8), BYTE(tsid), BYTE(onid >> 8), BYTE(onid), 0x00, 0x4E};
  for (const EitEntry& e : events) {
    Bytes length = Length12(e.m_Descriptors.size());
    length[0] = BYTE((e.m_cStatus & 0xF0) | (length[0] & 0x0F));
    p = Concat({p,
                {BYTE(e.m_wEventId >> 8), BYTE(e.m_wEventId)},
                e.m_StartTime,
                e.m_Duration,
                length,
                e.m_Descriptors});
  }
  return p;
}

Bytes ShortSectionWithCrc(BYTE tableId, const Bytes& body) {
  // The four zero bytes hold the place of the CRC, so they are there before the section is built
  // and FixCrc runs.
  Bytes s = ShortSection(tableId, Concat({body, {0, 0, 0, 0}}));
  FixCrc(s);
  return s;
}

std::vector<BYTE> Tags(const CDescriptorBase* head) {
  std::vector<BYTE> tags;
  // A null head gives an empty result, so tests can pass a list that was never created.
  for (const CDescriptorBase* d = head ? head->m_pNext.get() : nullptr; d; d = d->m_pNext.get())
    tags.push_back(d->m_cDescriptorTag);
  return tags;
}

}  // namespace si_test
