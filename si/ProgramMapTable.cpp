/*
 * Decodes the sections of a program map table into a PCR PID, one loop of program descriptors and
 * a linked list of elementary streams, and prints them as text. forEachSection hands the payloads
 * to parseSection, which adds to what earlier sections left behind. A table is therefore parsed
 * once, after its payload has been filled in; a second pass would append the streams again. How
 * much the text form shows depends on DumpLevel.
 */
#include "si/ProgramMapTable.h"

#include "foundation/Trace.h"
#include "platform/ts/Psi.h"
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
  platform::ts::PmtProgram program;
  if (!platform::ts::ReadPmtProgram(data, length, &program)) {
    if (length > 0) TraceMsg("CProgramMapTable::parseTable() section of %d bytes", int(length));
    return;
  }
  m_wPCRPID = program.pcrPid;
  m_wProgramInfoLength = program.infoLength;
  // A descriptor needs two bytes for tag and length alone, so a loop of 2 bytes or fewer carries
  // no data and is passed over. infoFits keeps a declared length that overruns the section from
  // being read.
  if (m_wProgramInfoLength > 2 && program.infoFits)
    m_pProgramInfoLoop->addDescriptors(program.info, m_wProgramInfoLength);
  platform::ts::StreamEntry entry;
  while (program.streams.Next(&entry)) {
    // The tail pointer is a member, not a local, so the streams of a later section continue the
    // list of the earlier ones.
    CStreamData* stream = si::AppendEntry(m_pStreams, m_pLastStream);
    stream->m_cStreamType = entry.streamType;
    stream->m_wElementaryPID = entry.pid;
    stream->m_wESInfoLength = entry.infoLength;
    // When the descriptor length overruns, only the descriptors are dropped; the entry keeps its
    // type and PID.
    if (entry.infoLength != 0 && entry.infoFits)
      stream->m_pDescriptors->addDescriptors(entry.info, entry.infoLength);
  }
  // An entry whose fixed part runs past the payload is not kept.
  if (program.streams.Cut())
    TraceMsg("CProgramMapTable::parseTable() stream entry cut at byte %d",
             int(4 + m_wProgramInfoLength + program.streams.Offset()));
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
