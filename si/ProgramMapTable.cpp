#include "si/ProgramMapTable.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

CProgramMapTable::CProgramMapTable() : m_pProgramInfoLoop(std::make_unique<CDescriptorBase>()) {}

void CProgramMapTable::parseTable() {
  if (m_pSectionPayload.empty()) {
    TraceMsg("CProgramMapTable::parseTable() m_pSectionPayload = NULL");
    return;
  }
  if (!m_pProgramInfoLoop) {
    TraceMsg("CProgramMapTable::parseTable() m_pProgramInfoLoop = NULL");
    return;
  }
  forEachSection([this](const BYTE* data, size_t length) { parseSection(data, length); });
}

void CProgramMapTable::parseSection(const BYTE* data, size_t length) {
  if (length < 4) {
    if (length > 0) TraceMsg("CProgramMapTable::parseTable() section of %d bytes", int(length));
    return;
  }
  m_wPCRPID = si::ReadPid(data);
  m_wProgramInfoLength = si::ReadLength12(data + 2);
  if (m_wProgramInfoLength > 2 && 4u + m_wProgramInfoLength <= length)
    m_pProgramInfoLoop->addDescriptors(data + 4, m_wProgramInfoLength);
  size_t p = 4u + m_wProgramInfoLength;
  while (p < length) {
    // An entry whose fixed part runs past the payload is not kept.
    if (p + 5 > length) {
      TraceMsg("CProgramMapTable::parseTable() stream entry cut at byte %d", int(p));
      return;
    }
    CStreamData* stream = si::AppendEntry(m_pStreams, m_pLastStream);
    stream->m_cStreamType = data[p];
    stream->m_wElementaryPID = si::ReadPid(data + p + 1);
    stream->m_wESInfoLength = si::ReadLength12(data + p + 3);
    p += 5;
    if (stream->m_wESInfoLength != 0 && p + stream->m_wESInfoLength <= length)
      stream->m_pDescriptors->addDescriptors(data + p, stream->m_wESInfoLength);
    p += stream->m_wESInfoLength;
  }
}

void CProgramMapTable::appendText(std::string& out) const {
  out += "Program Map Table:\r\n";
  appendFixedLines(out);
  if (DumpLevel() > 1) {
    si::AppendFormat(out, "    PCR-PID: \t\t%d\r\n", m_wPCRPID);
    si::AppendFormat(out, "    Program-Info-Length: \t%d\r\n", m_wProgramInfoLength);
  }
  if (DumpLevel() > 2) {
    if (m_wProgramInfoLength != 0) {
      out += "    First Descriptor Loop:\r\n";
      out += m_pProgramInfoLoop->dump();
    }
    out += "\r\n";
    for (const CStreamData* s = m_pStreams.get(); s; s = s->m_pNext.get()) {
      si::AppendFormat(out, "        StreamType:    \t%d\r\n", s->m_cStreamType);
      si::AppendFormat(out, "        ElementaryPID: \t%d\r\n", s->m_wElementaryPID);
      si::AppendFormat(out, "        ESInfoLength:  \t%d\r\n", s->m_wESInfoLength);
      si::AppendEntryDescriptors(out, s->m_pDescriptors.get());
    }
  }
  out += "\r\n";
}
