/*
 * Decodes the payloads of a SIT into one transmission info descriptor list and one chain of
 * services, and writes both as text. parseTable() hands each section present to parseSection(),
 * which adds to the same list and chain, so the results gather over all sections while the two
 * length fields are overwritten each time. Malformed input is traced or skipped, and entries
 * decoded before it stay.
 */
#include "si/SelectionInformationTable.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

CSelectionInformationTable::CSelectionInformationTable()
    : m_pTransmissionInfoLoop(std::make_unique<CDescriptorBase>()) {}

void CSelectionInformationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CSelectionInformationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  if (!m_pTransmissionInfoLoop) {
    TraceMsg("CSelectionInformationTable::parseTable() m_pTransmissionInfoLoop = NULL");
    return;
  }
  forEachSection([this](const BYTE* data, size_t length) { parseSection(data, length); });
}

void CSelectionInformationTable::parseSection(const BYTE* data, size_t length) {
  if (length < 2) {
    TraceMsg("CSelectionInformationTable::parseTable() section of %zu bytes", length);
    return;
  }
  const size_t info = si::ReadLength12(data);
  m_wTransmissionInfoLoopLength = static_cast<WORD>(info);
  if (info > 2 && 2 + info <= length)
    m_pTransmissionInfoLoop->addDescriptors(data + 2, static_cast<WORD>(info));
  // Compared without unsigned wrap: an info loop that leaves nothing means no services.
  m_wServiceLoopLength = static_cast<WORD>(2 + info < length ? length - info - 2 : 0);
  // When the info loop fits, end equals length: with length 20 and info 5 the service loop is 13
  // and end is 20. When it overruns, the service loop is 0, so p starts at end and no entry is
  // read.
  const size_t end = 2 + info + m_wServiceLoopLength;
  for (size_t p = 2 + info; p < end;) {
    // An entry needs four header bytes: two of id, then two that share running status and
    // descriptor length.
    if (p + 4 > length) {
      TraceMsg("CSelectionInformationTable::parseTable() service entry cut at byte %zu", p);
      return;
    }
    CSelectionServiceData* service = si::AppendEntry(m_pServices, m_pLastService);
    service->m_wServiceID = si::ReadWord(data + p);
    service->m_cRunningStatus = (data[p + 2] >> 4) & 0x07;
    service->m_wDescriptorsLength = si::ReadLength12(data + p + 2);
    // A descriptor loop that overruns the section is not decoded, but its claimed length is kept,
    // and adding it to p below ends the loop.
    if (service->m_wDescriptorsLength != 0 && p + 4 + service->m_wDescriptorsLength <= length)
      service->m_pDescriptors->addDescriptors(data + p + 4, service->m_wDescriptorsLength);
    p += 4u + service->m_wDescriptorsLength;
  }
}

void CSelectionInformationTable::appendText(std::string& out) const {
  out += "Selection Information Table:\r\n";
  si::AppendFixedLines(out, *this,
                       {"    TableID:          %d\r\n", "    TableIDExtension: %d\r\n",
                        "    VersionNumber:    %d\r\n"});
  if (DumpLevel() > 1)
    si::AppendFormat(out, "    TransmissionInfoLoopLength: \t%d\r\n",
                     m_wTransmissionInfoLoopLength);
  if (DumpLevel() > 2) {
    out += "    First Descriptor Loop:\r\n";
    out += m_pTransmissionInfoLoop->dump();
    out += "\r\n";
    si::AppendFormat(out, "    ServiceLoopLength: \t%d\r\n", m_wServiceLoopLength);
    for (const CSelectionServiceData* s = m_pServices.get(); s; s = s->m_pNext.get())
      s->appendText(out);
  }
  out += "\r\n";
}
