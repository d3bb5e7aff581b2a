/*
 * Cuts the first section's payload into nine-byte entries and spreads each entry over five
 * parallel vectors, which the text form walks with one common index. A field added later has to be
 * pushed in the same loop pass, or the vectors fall out of step.
 */
#include "si/RunningStatusTable.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"

namespace {
constexpr size_t kEntry = 9;
}  // namespace

void CRunningStatusTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CRunningStatusTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  const BYTE* data = m_pSectionPayload[0].Data();
  // The integer division drops a cut entry at the end, so no read passes the payload: 20 bytes
  // give 2 entries and leave 2 bytes unread. A section without data counts as 0 entries.
  const size_t count = data ? m_pSectionPayload[0].Size() / kEntry : 0;
  m_iNumberOfEvents = static_cast<LONG>(count);
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = data + kEntry * i;
    m_pTransportStreamID.push_back(si::ReadWord(e));
    m_pOriginalNetworkID.push_back(si::ReadWord(e + 2));
    m_pServiceID.push_back(si::ReadWord(e + 4));
    m_pEventID.push_back(si::ReadWord(e + 6));
    // The status sits in the low three bits and the rest is masked off: 0xFC is stored as 4.
    m_pRunningStatus.push_back(e[8] & 0x07);
  }
}

void CRunningStatusTable::appendText(std::string& out) const {
  out += "Running Status Table:\r\n";
  appendFixedLines(out);
  if (DumpLevel() > 1) {
    si::AppendFormat(out, "    NumberOfEvents:   \t%d\r\n", m_iNumberOfEvents);
    for (size_t i = 0; i < m_pEventID.size(); ++i) {
      si::AppendFormat(out, "    %d: TransportStreamID:   \t%d\r\n", static_cast<int>(i),
                       m_pTransportStreamID[i]);
      si::AppendFormat(out, "        OriginalNetworkID:   \t%d\r\n", m_pOriginalNetworkID[i]);
      si::AppendFormat(out, "        ServiceID:           \t%d\r\n", m_pServiceID[i]);
      si::AppendFormat(out, "        EventID:             \t%d\r\n", m_pEventID[i]);
      si::AppendFormat(out, "        RunningStatus:       \t%d\r\n", m_pRunningStatus[i]);
    }
  }
  out += "\r\n";
}
