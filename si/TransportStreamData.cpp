#include "si/TransportStreamData.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"
#include "si/TableBase.h"

CTransportStreamData::CTransportStreamData()
    : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

CTransportStreamData::~CTransportStreamData() { si::UnlinkChain(*this); }

void CTransportStreamData::appendText(std::string& out) const {
  si::AppendFormat(out, "        TransportStreamID:           \t%d\r\n", m_wTransportStreamID);
  si::AppendFormat(out, "        OriginalNetworkID:           \t%d\r\n", m_wOriginalNetworkID);
  si::AppendFormat(out, "        TransportDescriptorsLength:  \t%d\r\n", m_wDescriptorsLength);
  si::AppendEntryDescriptors(out, m_pDescriptors.get());
}

namespace {

void ParseSection(const BYTE* data, size_t length, const char* className, WORD& firstLoopLength,
                  CDescriptorBase& firstLoop, WORD& transportStreamLoopLength,
                  std::unique_ptr<CTransportStreamData>& first, CTransportStreamData*& last) {
  if (length < 2) {
    TraceMsg("%s::parseTable() section of %zu bytes has no loop length", className, length);
    return;
  }
  const size_t n = si::ReadLength12(data);
  firstLoopLength = static_cast<WORD>(n);
  if (n > 2 && 2 + n <= length) firstLoop.addDescriptors(data + 2, static_cast<WORD>(n));
  // Compared without unsigned wrap: a first loop that leaves no room means no entries.
  if (n + 4 > length) {
    transportStreamLoopLength = 0;
    return;
  }
  transportStreamLoopLength = si::ReadLength12(data + n + 2);
  if (transportStreamLoopLength > length - n - 4) transportStreamLoopLength = 0;
  const size_t end = n + 4 + transportStreamLoopLength;
  for (size_t p = n + 4; p < end;) {
    if (p + 6 > length) {
      TraceMsg("%s::parseTable() transport stream entry cut at byte %zu", className, p);
      return;
    }
    CTransportStreamData* ts = si::AppendEntry(first, last);
    ts->m_wTransportStreamID = si::ReadWord(data + p);
    ts->m_wOriginalNetworkID = si::ReadWord(data + p + 2);
    ts->m_wDescriptorsLength = si::ReadLength12(data + p + 4);
    if (ts->m_wDescriptorsLength != 0 && p + 6 + ts->m_wDescriptorsLength <= length)
      ts->m_pDescriptors->addDescriptors(data + p + 6, ts->m_wDescriptorsLength);
    p += 6u + ts->m_wDescriptorsLength;
  }
}

}  // namespace

void ParseTransportStreamTable(const CTableBase& table, const char* className,
                               WORD& firstLoopLength, CDescriptorBase& firstLoop,
                               WORD& transportStreamLoopLength,
                               std::unique_ptr<CTransportStreamData>& first,
                               CTransportStreamData*& last) {
  for (size_t i = 0; i <= table.m_cLastSectionNumber && i < table.m_pSectionPayload.size(); ++i) {
    const CSectionPayload& section = table.m_pSectionPayload[i];
    if (!section.Data()) {
      TraceMsg("%s::parseTable() m_pSectionData = NULL", className);
      return;
    }
    ParseSection(section.Data(), section.Size(), className, firstLoopLength, firstLoop,
                 transportStreamLoopLength, first, last);
  }
}

void AppendTransportStreamTableText(std::string& out, int dumpLevel, const char* firstLoopLabel,
                                    WORD firstLoopLength, const CDescriptorBase& firstLoop,
                                    WORD transportStreamLoopLength,
                                    const CTransportStreamData* first) {
  if (dumpLevel > 1) si::AppendFormat(out, "    %s: \t%d\r\n", firstLoopLabel, firstLoopLength);
  if (dumpLevel > 2) {
    if (firstLoopLength != 0) {
      out += "    First Descriptor Loop:\r\n";
      out += firstLoop.dump();
    }
    out += "\r\n";
    si::AppendFormat(out, "    TransportStreamLoopLength: \t%d\r\n", transportStreamLoopLength);
    for (const CTransportStreamData* ts = first; ts; ts = ts->m_pNext.get()) ts->appendText(out);
  }
  out += "\r\n";
}
