/*
 * Creates, frees and prints one SDT service entry, whose fields the table parser fills in after
 * construction. The descriptor list head is created up front because the parser calls it without a
 * null check.
 */
#include "si/ServiceData.h"

#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

CServiceData::CServiceData() : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

// Must empty m_pNext before the members are destroyed, or a long chain would recurse.
CServiceData::~CServiceData() { si::UnlinkChain(*this); }

void CServiceData::appendText(std::string& out) const {
  si::AppendFormat(out, "        ServiceID:               \t%d\r\n", m_wServiceID);
  si::AppendFormat(out, "        EITScheduleFlag:         \t%d\r\n", m_cEITScheduleFlag);
  si::AppendFormat(out, "        EITPresentFollowingFlag: \t%d\r\n", m_cEITPresentFollowingFlag);
  si::AppendFormat(out, "        RunningStatus:           \t%d\r\n", m_cRunningStatus);
  si::AppendFormat(out, "        FreeCAMode:              \t%d\r\n", m_cFreeCAMode);
  si::AppendFormat(out, "        DescriptorLoopLength:    \t%d\r\n", m_wDescriptorsLength);
  si::AppendEntryDescriptors(out, m_pDescriptors.get());
}
