#include "si/NetworkInformationTable.h"

#include "foundation/Trace.h"

CNetworkInformationTable::CNetworkInformationTable()
    : m_pNetworkDescriptors(std::make_unique<CDescriptorBase>()) {}

void CNetworkInformationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CNetworkInformationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  for (size_t i = 0; i <= m_cLastSectionNumber && i < m_pSectionPayload.size(); ++i) {
    const CSectionPayload& section = m_pSectionPayload[i];
    if (!section.Data()) {
      TraceMsg("CNetworkInformationTable::parseTable() m_pSectionData = NULL");
      return;
    }
    ParseTransportStreamSection(section.Data(), section.Size(), "CNetworkInformationTable",
                                m_wNetworkDescriptorsLength, *m_pNetworkDescriptors,
                                m_wTransportStreamLoopLength, m_pTransportStreams,
                                m_pLastTransportStream);
  }
}

void CNetworkInformationTable::appendText(std::string& out) const {
  out += "Network Information Table:\r\n";
  appendFixedLines(out);
  AppendTransportStreamTableText(out, DumpLevel(), "NetworkDescriptorsLoopLength",
                                 m_wNetworkDescriptorsLength, *m_pNetworkDescriptors,
                                 m_wTransportStreamLoopLength, m_pTransportStreams.get());
}
