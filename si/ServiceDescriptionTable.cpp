/*
 * Decodes SDT sections into one chain of services and prints it. parseTable() passes each section
 * to parseSection(), which stores the network id and lets a ServiceLoop split the rest into
 * entries that are copied field by field. The chain grows across sections through m_pLastService.
 */
#include "si/ServiceDescriptionTable.h"

#include "foundation/Trace.h"
#include "platform/ts/Psi.h"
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
  // The services follow the original network id and a reserved byte.
  constexpr size_t kServices = 3;
  // Exactly three bytes or fewer means no services; returning here also keeps the unsigned
  // subtraction below from wrapping.
  if (length <= kServices) return;
  platform::ts::ServiceLoop services(data + kServices, length - kServices);
  platform::ts::ServiceEntry e;
  while (services.Next(&e)) {
    CServiceData* service = si::AppendEntry(m_pServices, m_pLastService);
    service->m_wServiceID = e.serviceId;
    service->m_cEITScheduleFlag = e.eitSchedule ? 1 : 0;
    service->m_cEITPresentFollowingFlag = e.eitPresentFollowing ? 1 : 0;
    service->m_cRunningStatus = e.runningStatus;
    service->m_cFreeCAMode = e.freeCa ? 1 : 0;
    service->m_wDescriptorsLength = e.infoLength;
    // An entry whose descriptors do not fit keeps its other fields and the claimed length, but its
    // descriptor list stays as constructed.
    if (e.infoLength != 0 && e.infoFits) service->m_pDescriptors->addDescriptors(e.info, e.infoLength);
  }
  // Adding kServices turns the loop's offset into one within the section payload.
  if (services.Cut())
    TraceMsg("CServiceDescriptionTable::parseTable() service entry cut at byte %zu",
             kServices + services.Offset());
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
