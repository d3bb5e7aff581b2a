/*
 * Takes the five time bytes of section 0 over unchanged and prints them as one hex number. The
 * line printer is a free function, which the time offset table's text calls as well.
 */
#include "si/TimeDateTable.h"

#include <algorithm>

#include "foundation/Trace.h"
#include "si/SiText.h"

void CTimeDateTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CTimeDateTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  const CSectionPayload& section = m_pSectionPayload[0];
  // A payload of 4 or 6 bytes leaves the array as it was.
  if (section.Data() && section.Size() == m_pUTCTime.size())
    std::copy(section.Data(), section.Data() + m_pUTCTime.size(), m_pUTCTime.begin());
}

void AppendUTCTime(std::string& out, const std::array<BYTE, 5>& time) {
  out += "    UTC-Time:       \t\t0x";
  for (BYTE b : time) si::AppendFormat(out, "%02x", b);
}

void CTimeDateTable::appendText(std::string& out) const {
  out += "Time Date Table:\r\n";
  appendFixedLines(out);
  if (DumpLevel() > 1) AppendUTCTime(out, m_pUTCTime);
  out += "\r\n\r\n";
}
