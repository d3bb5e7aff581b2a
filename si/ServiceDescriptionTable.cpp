#include "si/ServiceDescriptionTable.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiText.h"

void CServiceDescriptionTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CServiceDescriptionTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  forEachSection([this](const BYTE* data, size_t length) { parseSection(data, length); });
}

void CServiceDescriptionTable::parseSection(const BYTE* data, size_t length) {
  if (length < 2) {
    TraceMsg("CServiceDescriptionTable::parseTable() section of %zu bytes", length);
    return;
  }
  m_wOriginalNetworkID = si::ReadWord(data);  // byte 2 is reserved
  for (size_t p = 3; p < length;) {
    if (p + 5 > length) {
      TraceMsg("CServiceDescriptionTable::parseTable() service entry cut at byte %zu", p);
      return;
    }
    CServiceData* service = si::AppendEntry(m_pServices, m_pLastService);
    service->m_wServiceID = si::ReadWord(data + p);
    service->m_cEITScheduleFlag = (data[p + 2] >> 1) & 0x01;
    service->m_cEITPresentFollowingFlag = data[p + 2] & 0x01;
    service->m_cRunningStatus = data[p + 3] >> 5;
    service->m_cFreeCAMode = (data[p + 3] >> 4) & 0x01;
    service->m_wDescriptorsLength = si::ReadLength12(data + p + 3);
    if (service->m_wDescriptorsLength != 0 && p + 5 + service->m_wDescriptorsLength <= length)
      service->m_pDescriptors->addDescriptors(data + p + 5, service->m_wDescriptorsLength);
    p += 5u + service->m_wDescriptorsLength;
  }
}

void CServiceDescriptionTable::appendText(std::string& out) const {
  out += "Service Description Table:\r\n";
  appendFixedLines(out);
  if (DumpLevel() > 1)
    si::AppendFormat(out, "    OriginalNetworkID: \t%d\r\n", m_wOriginalNetworkID);
  if (DumpLevel() > 2)
    for (const CServiceData* s = m_pServices.get(); s; s = s->m_pNext.get()) s->appendText(out);
  out += "\r\n";
}
