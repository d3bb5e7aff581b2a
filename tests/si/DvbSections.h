// Hand-built payloads and sections of the DVB SI tables for the si tests, and a way to parse
// payloads straight into a table object.
#pragma once

#include <string>
#include <vector>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {

// A 12-bit length field with its four reserved bits set.
Bytes Length12(size_t length);

struct TsEntry {
  WORD m_wTsid;
  WORD m_wOnid;
  Bytes m_Descriptors;
};
// NIT and BAT: first descriptor loop, then the transport stream loop.
Bytes TransportStreamTablePayload(const Bytes& firstLoop, const std::vector<TsEntry>& entries);

struct SdtEntry {
  WORD m_wServiceId;
  BYTE m_cFlags;   // EIT schedule (bit 1) and present/following (bit 0)
  BYTE m_cStatus;  // running status (3 bits) and free_CA_mode (1 bit), as the top nibble
  Bytes m_Descriptors;
};
Bytes SdtPayload(WORD onid, const std::vector<SdtEntry>& services);
Bytes Sdt(BYTE tableId, WORD tsid, WORD onid, const std::vector<SdtEntry>& services);
// A service descriptor with plain names.
Bytes ServiceDescriptor(BYTE serviceType, const std::string& provider, const std::string& name);

struct EitEntry {
  WORD m_wEventId;
  Bytes m_StartTime;  // 5 bytes
  Bytes m_Duration;   // 3 bytes
  BYTE m_cStatus;     // top nibble as in the SDT
  Bytes m_Descriptors;
};
Bytes EitPayload(WORD tsid, WORD onid, const std::vector<EitEntry>& events);

// A short-form section that carries a CRC (the TOT).
Bytes ShortSectionWithCrc(BYTE tableId, const Bytes& body);

// Fills a table as the SI controller would (one payload per section) and parses it.
template <class T>
void ParsePayloads(T& table, const std::vector<Bytes>& payloads, BYTE tableId = 0) {
  table.m_cTableID = tableId;
  table.m_cLastSectionNumber = static_cast<BYTE>(payloads.size() - 1);
  table.m_pSectionPayload.resize(payloads.size());
  for (size_t i = 0; i < payloads.size(); ++i) {
    table.m_pSectionPayload[i].m_cSectionNumber = static_cast<BYTE>(i);
    table.m_pSectionPayload[i].m_bReceived = TRUE;
    table.m_pSectionPayload[i].m_iLength = static_cast<DWORD>(payloads[i].size());
    table.m_pSectionPayload[i].m_pSectionData = payloads[i];
  }
  table.parseTable();
}

// The tags of a descriptor list, in order.
std::vector<BYTE> Tags(const CDescriptorBase* head);

}  // namespace si_test
