/*
 * Checks that there is a payload and a list head, then leaves decoding and most of the text to
 * helpers that treat the whole payload as one descriptor loop. Both share the length field and the
 * list.
 */
#include "si/TransportStreamDescriptionTable.h"

#include "foundation/Trace.h"
#include "si/ConditionalAccessTable.h"
#include "si/SiTableText.h"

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
  // The list head is dereferenced here, so the null check has to come first.
  ParseWholePayloadLoops(*this, m_wDescriptorLoopLength, *m_pDescriptorLoop);
}

void CTransportStreamDescriptionTable::appendText(std::string& out) const {
  out += "Transport Stream Descrition Table:\r\n";
  si::AppendFixedLines(out, *this,
                       {"    TableID:          %d\r\n", "    TableIDExtension: %d\r\n",
                        "    VersionNumber:    %d\r\n"});
  AppendWholePayloadLoopText(out, DumpLevel(), m_wDescriptorLoopLength, m_pDescriptorLoop.get());
}
