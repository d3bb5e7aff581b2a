#include "si/TransportStreamDescriptionTable.h"

#include "foundation/Trace.h"
#include "si/ConditionalAccessTable.h"
#include "si/SiText.h"

CTransportStreamDescriptionTable::CTransportStreamDescriptionTable()
    : m_pDescriptorLoop(std::make_unique<CDescriptorBase>()) {}

void CTransportStreamDescriptionTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CTransportStreamDescriptionTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  if (!m_pDescriptorLoop) {
    TraceMsg("CTransportStreamDescriptionTable::parseTable() m_pDescriptorLoop = NULL");
    return;
  }
  ParseWholePayloadLoops(*this, m_wDescriptorLoopLength, *m_pDescriptorLoop);
}

void CTransportStreamDescriptionTable::appendText(std::string& out) const {
  out += "Transport Stream Descrition Table:\r\n";
  si::AppendFormat(out, "    TableID:          %d\r\n", m_cTableID);
  si::AppendFormat(out, "    SectionLength:    \t%d (all Sections)\r\n", m_wSectionLength);
  si::AppendFormat(out, "    TableIDExtension: %d\r\n", m_wTableIDExtension);
  si::AppendFormat(out, "    VersionNumber:    %d\r\n", m_cVersionNumber);
  si::AppendFormat(out, "    LastSectionNumber:\t%d\r\n", m_cLastSectionNumber);
  AppendWholePayloadLoopText(out, DumpLevel(), m_wDescriptorLoopLength, m_pDescriptorLoop.get());
}
