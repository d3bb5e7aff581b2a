#include "si/EventInformationTable.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

namespace {
constexpr size_t kHeader = 6;      // transport stream id ... last_table_id
constexpr size_t kEventHead = 12;  // event_id ... descriptors_loop_length
}  // namespace

void CEventInformationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CEventInformationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  forEachSection([this](const BYTE* data, size_t length) { parseSection(data, length); });
}

void CEventInformationTable::parseSection(const BYTE* data, size_t length) {
  if (length < kHeader) {
    TraceMsg("CEventInformationTable::parseTable() section of %zu bytes", length);
    return;
  }
  m_wTransportStreamID = si::ReadWord(data);
  m_wOriginalNetworkID = si::ReadWord(data + 2);
  m_cSegmentLastSectionNumber = data[4];
  m_cLastTableID = data[5];
  m_wEventLoopLength = static_cast<WORD>(length - kHeader);
  for (size_t p = kHeader; p < length;) {
    if (p + kEventHead > length) {
      TraceMsg("CEventInformationTable::parseTable() event cut at byte %zu", p);
      return;
    }
    CEventData* event = si::AppendEntry(m_pEvents, m_pLastEvent);
    event->m_wEventID = si::ReadWord(data + p);
    std::copy(data + p + 2, data + p + 7, event->m_pStartTime.begin());
    std::copy(data + p + 7, data + p + 10, event->m_pDuration.begin());
    event->m_cRunningStatus = data[p + 10] >> 5;
    event->m_cFreeCAMode = (data[p + 10] >> 4) & 0x01;
    event->m_wDescriptorsLength = si::ReadLength12(data + p + 10);
    if (event->m_wDescriptorsLength != 0 && p + kEventHead + event->m_wDescriptorsLength <= length)
      event->m_pDescriptors->addDescriptors(data + p + kEventHead, event->m_wDescriptorsLength);
    p += kEventHead + event->m_wDescriptorsLength;
  }
}

void CEventInformationTable::appendText(std::string& out) const {
  out += "Event Information Table:\r\n";
  si::AppendFixedLines(
      out, *this,
      {"    TableID:                  \t%d\r\n", "    TableIDExtension:         \t%d\r\n",
       "    VersionNumber:            \t%d\r\n"});
  if (DumpLevel() > 1) {
    si::AppendFormat(out, "    TransportStreamID:        \t%d\r\n", m_wTransportStreamID);
    si::AppendFormat(out, "    OriginalNetworkID:        \t%d\r\n", m_wOriginalNetworkID);
    si::AppendFormat(out, "    SegmentLastSectionNumber: %d\r\n", m_cSegmentLastSectionNumber);
    si::AppendFormat(out, "    LastTableID:              \t%d\r\n", m_cLastTableID);
    si::AppendFormat(out, "    EventLoopLength:          \t%d\r\n", m_wEventLoopLength);
  }
  if (DumpLevel() > 2) {
    si::AppendFormat(out, "    EventLoopLength: \t%d\r\n", m_wEventLoopLength);
    if (m_wEventLoopLength != 0)
      for (const CEventData* e = m_pEvents.get(); e; e = e->m_pNext.get()) e->appendText(out);
  }
  out += "\r\n";
}
