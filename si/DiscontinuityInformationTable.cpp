/*
 * Reads the transition flag from the first section's payload and prints the table.
 */
#include "si/DiscontinuityInformationTable.h"

#include "foundation/Trace.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

void CDiscontinuityInformationTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CDiscontinuityInformationTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  // The flag is the top bit of the first byte: 0x80 gives 1, 0x7F gives 0. Without payload data it
  // keeps its earlier value.
  if (const BYTE* data = m_pSectionPayload[0].Data()) m_cTransitionFlag = data[0] >> 7;
}

void CDiscontinuityInformationTable::appendText(std::string& out) const {
  out += "Discontinuity Information Table:\r\n";
  si::AppendFixedLines(out, *this,
                       {"    TableID:          %d\r\n", "    TableIDExtension: %d\r\n",
                        "    VersionNumber:    %d\r\n"});
  // The flag is printed only at dump levels above 1.
  if (DumpLevel() > 1) si::AppendFormat(out, "    TransitionFlag:   %d\r\n", m_cTransitionFlag);
  out += "\r\n";
}
