/*
 * Splits section 0 into the time, the loop length and the descriptors. Parsing fills the fields
 * and the descriptor list, and the text prints more of them as the dump level rises.
 */
#include "si/TimeOffsetTable.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"
#include "si/TimeDateTable.h"

// The list head exists from construction, so parseTable() has an object to add descriptors to.
CTimeOffsetTable::CTimeOffsetTable() : m_pDescriptorsLoop(std::make_unique<CDescriptorBase>()) {}

void CTimeOffsetTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CTimeOffsetTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  if (!m_pDescriptorsLoop) {
    TraceMsg("CTimeOffsetTable::parseTable() m_pDescriptorsLoop = NULL");
    return;
  }
  const BYTE* data = m_pSectionPayload[0].Data();
  const size_t length = m_pSectionPayload[0].Size();
  // Time, loop length and at least one descriptor's header, or nothing at all.
  if (!data || length <= 10) return;
  std::copy(data, data + m_pUTCTime.size(), m_pUTCTime.begin());
  m_wDescriptorsLoopLength = si::ReadLength12(data + 5);
  // Seven bytes precede the loop: a loop of 13 needs a payload of at least 20. A longer claim adds
  // no descriptors, but the claimed length stays stored.
  if (m_wDescriptorsLoopLength > 2 && 7u + m_wDescriptorsLoopLength <= length)
    m_pDescriptorsLoop->addDescriptors(data + 7, m_wDescriptorsLoopLength);
}

void CTimeOffsetTable::appendText(std::string& out) const {
  out += "Time Offset Table:\r\n";
  appendFixedLines(out);
  if (DumpLevel() > 1) {
    AppendUTCTime(out, m_pUTCTime);
    out += "\r\n";
    si::AppendFormat(out, "    DescriptorsLoopLength: \t%d\r\n", m_wDescriptorsLoopLength);
  }
  if (DumpLevel() > 2) {
    out += "    Descriptor Loop:\r\n";
    out += m_pDescriptorsLoop->dump();
  }
  out += "\r\n";
}
