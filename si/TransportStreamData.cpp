/*
 * Decodes the layout that two tables share: a first descriptor loop, then a loop of transport
 * stream entries. The public parser walks the sections of a table and gives each one to
 * ParseSection, which appends its entries to one chain through the caller's first and last
 * pointers. The text function later walks that chain and lets each entry print itself. An entry
 * owns its descriptors and its successor.
 */
#include "si/TransportStreamData.h"

#include "foundation/Trace.h"
#include "platform/ts/Psi.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"
#include "si/TableBase.h"

CTransportStreamData::CTransportStreamData()
    : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

// Destroying a long chain through its unique_ptr members alone would nest one destructor call per
// entry, so the chain is taken apart first.
CTransportStreamData::~CTransportStreamData() { si::UnlinkChain(*this); }

void CTransportStreamData::appendText(std::string& out) const {
  si::AppendFormat(out, "        TransportStreamID:           \t%d\r\n", m_wTransportStreamID);
  si::AppendFormat(out, "        OriginalNetworkID:           \t%d\r\n", m_wOriginalNetworkID);
  si::AppendFormat(out, "        TransportDescriptorsLength:  \t%d\r\n", m_wDescriptorsLength);
  si::AppendEntryDescriptors(out, m_pDescriptors.get());
}

namespace {

// Reads one section in order: two length bytes, the first loop, two more length bytes, then the
// entries. The lengths are overwritten by each section, while descriptors and entries add up.
void ParseSection(const BYTE* data, size_t length, const char* className, WORD& firstLoopLength,
                  CDescriptorBase& firstLoop, WORD& transportStreamLoopLength,
                  std::unique_ptr<CTransportStreamData>& first, CTransportStreamData*& last) {
  if (length < 2) {
    TraceMsg("%s::parseTable() section of %zu bytes has no loop length", className, length);
    return;
  }
  const size_t n = si::ReadLength12(data);
  firstLoopLength = static_cast<WORD>(n);
  // A first loop of 10 needs 12 bytes of payload. If it does not fit, no descriptor is added,
  // though its claimed length has been stored.
  if (n > 2 && 2 + n <= length) firstLoop.addDescriptors(data + 2, static_cast<WORD>(n));
  // Compared without unsigned wrap: a first loop that leaves no room means no entries.
  if (n + 4 > length) {
    transportStreamLoopLength = 0;
    return;
  }
  // With n = 6 and a payload of 30, this length lies at offset 8, the entries start at 10 and 20
  // bytes are left for them.
  transportStreamLoopLength = si::ReadLength12(data + n + 2);
  // A length beyond the remaining bytes counts as 0, so the loop below gets no bytes at all
  // instead of a shortened run.
  if (transportStreamLoopLength > length - n - 4) transportStreamLoopLength = 0;
  platform::ts::TransportStreamLoop streams(data + n + 4, transportStreamLoopLength);
  platform::ts::TransportStreamEntry e;
  while (streams.Next(&e)) {
    CTransportStreamData* ts = si::AppendEntry(first, last);
    ts->m_wTransportStreamID = e.transportStreamId;
    ts->m_wOriginalNetworkID = e.originalNetworkId;
    ts->m_wDescriptorsLength = e.infoLength;
    // The entry stays in the chain with its claimed length even when its descriptors do not fit.
    if (e.infoLength != 0 && e.infoFits) ts->m_pDescriptors->addDescriptors(e.info, e.infoLength);
  }
  if (streams.Cut())
    TraceMsg("%s::parseTable() transport stream entry cut at byte %zu", className,
             n + 4 + streams.Offset());
}

}  // namespace

void ParseTransportStreamTable(const CTableBase& table, const char* className,
                               WORD& firstLoopLength, CDescriptorBase& firstLoop,
                               WORD& transportStreamLoopLength,
                               std::unique_ptr<CTransportStreamData>& first,
                               CTransportStreamData*& last) {
  // The last section number is inclusive, so 0 means one section. The second test covers a table
  // that holds fewer payloads than that number promises.
  for (size_t i = 0; i <= table.m_cLastSectionNumber && i < table.m_pSectionPayload.size(); ++i) {
    const CSectionPayload& section = table.m_pSectionPayload[i];
    if (!section.Data()) {
      TraceMsg("%s::parseTable() m_pSectionData = NULL", className);
      return;
    }
    ParseSection(section.Data(), section.Size(), className, firstLoopLength, firstLoop,
                 transportStreamLoopLength, first, last);
  }
}

void AppendTransportStreamTableText(std::string& out, int dumpLevel, const char* firstLoopLabel,
                                    WORD firstLoopLength, const CDescriptorBase& firstLoop,
                                    WORD transportStreamLoopLength,
                                    const CTransportStreamData* first) {
  if (dumpLevel > 1) si::AppendFormat(out, "    %s: \t%d\r\n", firstLoopLabel, firstLoopLength);
  if (dumpLevel > 2) {
    if (firstLoopLength != 0) {
      out += "    First Descriptor Loop:\r\n";
      out += firstLoop.dump();
    }
    out += "\r\n";
    si::AppendFormat(out, "    TransportStreamLoopLength: \t%d\r\n", transportStreamLoopLength);
    for (const CTransportStreamData* ts = first; ts; ts = ts->m_pNext.get()) ts->appendText(out);
  }
  out += "\r\n";
}
