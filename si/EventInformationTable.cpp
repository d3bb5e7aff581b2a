/*
 * Parses the sections of an event information table into one chain of event entries and prints the
 * result. parseTable hands each section to parseSection, which overwrites the header fields but
 * appends events, so the fields describe the section parsed last while the chain spans all of
 * them. Printing shows more at a higher dump level, and the events need a level above 2.
 */
#include "si/EventInformationTable.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "platform/ts/Psi.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

namespace {
constexpr size_t kHeader = 6;      // transport stream id ... last_table_id
}  // namespace

void CEventInformationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CEventInformationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  forEachSection([this](const BYTE* data, size_t length) { parseSection(data, length); });
}

void CEventInformationTable::parseSection(const BYTE* data, size_t length) {
  // This check must come before the subtractions below: size_t is unsigned, so a shorter section
  // would give a huge loop length.
  if (length < kHeader) {
    TraceMsg("CEventInformationTable::parseTable() section of %zu bytes", length);
    return;
  }
  m_wTransportStreamID = si::ReadWord(data);
  m_wOriginalNetworkID = si::ReadWord(data + 2);
  m_cSegmentLastSectionNumber = data[4];
  m_cLastTableID = data[5];
  m_wEventLoopLength = static_cast<WORD>(length - kHeader);
  platform::ts::EventLoop events(data + kHeader, length - kHeader);
  platform::ts::EventEntry e;
  while (events.Next(&e)) {
    CEventData* event = si::AppendEntry(m_pEvents, m_pLastEvent);
    event->m_wEventID = e.eventId;
    std::copy(e.startTime, e.startTime + 5, event->m_pStartTime.begin());
    std::copy(e.duration, e.duration + 3, event->m_pDuration.begin());
    event->m_cRunningStatus = e.runningStatus;
    event->m_cFreeCAMode = e.freeCa ? 1 : 0;
    // The declared length is kept even when the descriptors do not fit; the entry then stays in
    // the chain with none added.
    event->m_wDescriptorsLength = e.infoLength;
    if (e.infoLength != 0 && e.infoFits) event->m_pDescriptors->addDescriptors(e.info, e.infoLength);
  }
  // Offset counts from the start of the event loop, so the 6 header bytes are added to give the
  // position in the section data: offset 12 is reported as byte 18.
  if (events.Cut())
    TraceMsg("CEventInformationTable::parseTable() event cut at byte %zu", kHeader + events.Offset());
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
