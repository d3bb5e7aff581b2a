/*
 * Creates, releases and prints one event entry, which owns its descriptor list and its successor.
 */
#include "si/EventData.h"

#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

// The list head exists from the start, so the table parser can add descriptors without a null
// check.
CEventData::CEventData() : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

CEventData::~CEventData() { si::UnlinkChain(*this); }

void CEventData::appendText(std::string& out) const {
  si::AppendFormat(out, "        EventID:              \t%d\r\n", m_wEventID);
  out += "        StartTime:            \t";
  // Prints each raw byte in decimal without separators; a BCD byte 0x12 shows as 18.
  for (BYTE b : m_pStartTime) si::AppendFormat(out, "%d", b);
  out += "\r\n        Duration:             \t";
  for (BYTE b : m_pDuration) si::AppendFormat(out, "%d", b);
  out += "\r\n";
  si::AppendFormat(out, "        RunningStatus:        \t%d\r\n", m_cRunningStatus);
  si::AppendFormat(out, "        FreeCAMode:           \t%d\r\n", m_cFreeCAMode);
  si::AppendFormat(out, "        DescriptorLoopLength: \t%d\r\n", m_wDescriptorsLength);
  si::AppendEntryDescriptors(out, m_pDescriptors.get());
}
