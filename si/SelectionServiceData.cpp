/*
 * Creates, frees and prints one SIT service entry. The descriptor list head exists from
 * construction, so the table parser adds to it without a null check.
 */
#include "si/SelectionServiceData.h"

#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

CSelectionServiceData::CSelectionServiceData()
    : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

// Frees the following entries in a loop, since default destruction of m_pNext would nest one call
// per entry.
CSelectionServiceData::~CSelectionServiceData() { si::UnlinkChain(*this); }

void CSelectionServiceData::appendText(std::string& out) const {
  si::AppendFormat(out, "        ServiceID:               \t%d\r\n", m_wServiceID);
  si::AppendFormat(out, "        RunningStatus:           \t%d\r\n", m_cRunningStatus);
  si::AppendFormat(out, "        DescriptorLoopLength:    \t%d\r\n", m_wDescriptorsLength);
  si::AppendEntryDescriptors(out, m_pDescriptors.get());
}
