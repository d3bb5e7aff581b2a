// Fuzz entry for section parsing. The first byte chooses how the rest is used:
//   0  one section, as received (the CRC must be right to get past the check)
//   1  one section whose last four bytes are replaced by its CRC
//   2  a run of sections, each a 16-bit big-endian length and the bytes, CRC fixed: versions,
//      multi-section tables, a PAT followed by its PMTs
//   3  table payloads straight into a table class (the second byte picks PAT, CAT, PMT, TSDT, a
//      descriptor loop, one of the DVB tables or the INT), in the same length-prefixed form; or
//      each record through the text decoder, or the guide's descriptor loop walker and bit reader
// Every table kind is scanned; after each input all lists are written out as text and the
// scan is stopped, so inputs do not meet each other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Trace.h"
#include "platform/ts/Crc32.h"
#include "si/BitReader.h"
#include "si/BouquetAssociationTable.h"
#include "si/ConditionalAccessTable.h"
#include "si/DescriptorLoop.h"
#include "si/DiscontinuityInformationTable.h"
#include "si/DvbText.h"
#include "si/EventInformationTable.h"
#include "si/IPNotificationTable.h"
#include "si/NetworkInformationTable.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/RunningStatusTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "si/SelectionInformationTable.h"
#include "si/ServiceDescriptionTable.h"
#include "si/TimeDateTable.h"
#include "si/TimeOffsetTable.h"
#include "si/TransportStreamDescriptionTable.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Quiet(const char*) {}
void NoPause(DWORD) {}

bool Setup() {
  SetTraceOutputHook(&Quiet);
  glbTraceLevel = TRACE_STATUS;  // every trace line is formatted, none is printed
  glbSILibController.SetPauseFunction(&NoPause);
  return true;
}

void StartAllScans() {
  CSILibController& c = glbSILibController;
  c.LoopThrough = TRUE;
  for (auto on : {&CSILibController::setScanNIT, &CSILibController::setScanBAT,
                  &CSILibController::setScanSDT, &CSILibController::setScanEIT,
                  &CSILibController::setScanTDT, &CSILibController::setScanTOT,
                  &CSILibController::setScanRST, &CSILibController::setScanDIT,
                  &CSILibController::setScanSIT, &CSILibController::setScanPAT,
                  &CSILibController::setScanCAT, &CSILibController::setScanTSDT,
                  &CSILibController::setScanPMT})
    (c.*on)(TRUE);
  c.setScanINT(TRUE, 1900);
}

// Splits length-prefixed records; a record longer than what is left takes the rest.
std::vector<Bytes> Records(const uint8_t* data, size_t size) {
  std::vector<Bytes> out;
  size_t pos = 0;
  while (pos + 2 <= size) {
    size_t n = (size_t(data[pos]) << 8) | data[pos + 1];
    pos += 2;
    n = std::min(n, size - pos);
    out.emplace_back(data + pos, data + pos + n);
    pos += n;
  }
  return out;
}

void FixCrc(Bytes& s) {
  if (s.size() < 4) return;
  uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size() - 4);
  for (int i = 0; i < 4; ++i) s[s.size() - 4 + i] = uint8_t(crc >> (24 - 8 * i));
}

void Deliver(const Bytes& s) { glbSectionCollector.OnDataArrival(s.data(), DWORD(s.size())); }

template <typename T>
void ParseDirect(const std::vector<Bytes>& payloads) {
  T table;
  table.m_cLastSectionNumber = uint8_t(payloads.size() - 1);
  table.m_pSectionPayload.resize(payloads.size());
  for (size_t i = 0; i < payloads.size(); ++i) {
    table.m_pSectionPayload[i].m_bReceived = TRUE;
    table.m_pSectionPayload[i].m_iLength = DWORD(payloads[i].size());
    table.m_pSectionPayload[i].m_pSectionData = payloads[i];
  }
  table.parseTable();
  (void)table.dump();
}

// The guide's way through raw descriptors: walk the loop, read each body's bit fields.
void GuideHelpers(const std::vector<Bytes>& records) {
  for (const Bytes& r : records) {
    CDescriptorLoop loop;
    loop.SetData(r.data(), r.size());
    BYTE tag = 0, length = 0;
    for (size_t read = 0; read < r.size(); ++read) {
      const BYTE* body = loop.ReadNext(tag, length);
      if (!body) break;
      CBitReader bits(body, length);
      while (!bits.IsOverrun()) bits.ReadBits(1 + tag % 32);
    }
  }
}

void Direct(uint8_t which, const uint8_t* data, size_t size) {
  std::vector<Bytes> payloads = Records(data, size);
  if (payloads.empty() || payloads.size() > 256) return;
  switch (which % 17) {
    case 0: ParseDirect<CProgramAssociationTable>(payloads); break;
    case 1: ParseDirect<CConditionalAccessTable>(payloads); break;
    case 2: ParseDirect<CProgramMapTable>(payloads); break;
    case 3: ParseDirect<CTransportStreamDescriptionTable>(payloads); break;
    case 4: {
      CDescriptorBase head;
      for (const Bytes& loop : payloads)
        head.addDescriptors(loop.data(), uint16_t(std::min<size_t>(loop.size(), 0xFFFF)));
      (void)head.dump();
      break;
    }
    case 5: ParseDirect<CNetworkInformationTable>(payloads); break;
    case 6: ParseDirect<CBouquetAssociationTable>(payloads); break;
    case 7: ParseDirect<CServiceDescriptionTable>(payloads); break;
    case 8: ParseDirect<CEventInformationTable>(payloads); break;
    case 9: ParseDirect<CTimeDateTable>(payloads); break;
    case 10: ParseDirect<CTimeOffsetTable>(payloads); break;
    case 11: ParseDirect<CRunningStatusTable>(payloads); break;
    case 12: ParseDirect<CDiscontinuityInformationTable>(payloads); break;
    case 13: ParseDirect<CSelectionInformationTable>(payloads); break;
    case 14: ParseDirect<CIPNotificationTable>(payloads); break;
    case 15:
      for (const Bytes& text : payloads) (void)si::DecodeDvbText(text.data(), text.size());
      break;
    case 16: GuideHelpers(payloads); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 1) return 0;
  CSILibController& c = glbSILibController;
  c.m_bSortServices = (data[0] & 0x80) ? TRUE : FALSE;
  c.m_iDumpLevel = 3;
  StartAllScans();
  const uint8_t* rest = data + 1;
  size_t n = size - 1;
  switch (data[0] & 0x03) {
    case 0: glbSectionCollector.OnDataArrival(rest, DWORD(n)); break;
    case 1: {
      Bytes s(rest, rest + n);
      FixCrc(s);
      Deliver(s);
      break;
    }
    case 2:
      for (Bytes& s : Records(rest, n)) {
        FixCrc(s);
        Deliver(s);
      }
      break;
    case 3:
      if (n > 0) Direct(rest[0], rest + 1, n - 1);
      break;
  }
  {
    CMyCriticalSection::Guard guard(c.GetLock(), "fuzz");
    for (int k = 0; k < SI_KIND_COUNT; ++k)
      if (CTableBase* t = c.GetTableList(static_cast<SiTableKind>(k))) (void)t->dump();
  }
  c.stopScan();
  return 0;
}
