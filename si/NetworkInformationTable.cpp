/*
 * Hands the table's members to the shared transport stream table functions, one for decoding and
 * one for text, and adds only the check for an empty payload and the title.
 */
#include "si/NetworkInformationTable.h"

#include "foundation/Trace.h"

// The list head must exist from the start: parseTable and appendText dereference it unchecked,
// even before a section was decoded.
CNetworkInformationTable::CNetworkInformationTable()
    : m_pNetworkDescriptors(std::make_unique<CDescriptorBase>()) {}

void CNetworkInformationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CNetworkInformationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  ParseTransportStreamTable(*this, "CNetworkInformationTable", m_wNetworkDescriptorsLength,
                            *m_pNetworkDescriptors, m_wTransportStreamLoopLength,
                            m_pTransportStreams, m_pLastTransportStream);
}

void CNetworkInformationTable::appendText(std::string& out) const {
  out += "Network Information Table:\r\n";
  appendFixedLines(out);
  AppendTransportStreamTableText(out, DumpLevel(), "NetworkDescriptorsLoopLength",
                                 m_wNetworkDescriptorsLength, *m_pNetworkDescriptors,
                                 m_wTransportStreamLoopLength, m_pTransportStreams.get());
}
