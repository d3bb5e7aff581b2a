/*
 * Reads each section payload as a run of descriptors, gathers them all under one list head and
 * prints them as the dump level allows. The two free functions do this work on parameters instead
 * of members, so a table of the same layout can share them.
 */
#include "si/ConditionalAccessTable.h"

#include "foundation/Trace.h"
#include "si/SiTableText.h"
#include "si/SiText.h"

CConditionalAccessTable::CConditionalAccessTable()
    : m_pDescriptorLoop(std::make_unique<CDescriptorBase>()) {}

void CConditionalAccessTable::parseTable() {
  if (!m_pDescriptorLoop) {
    TraceMsg("CConditionalAccessTable::parseTable() m_pDescriptorLoop = NULL");
    return;
  }
  ParseWholePayloadLoops(*this, m_wDescriptorLoopLength, *m_pDescriptorLoop);
}

void ParseWholePayloadLoops(const CTableBase& table, WORD& loopLength, CDescriptorBase& head) {
  // Both limits are needed: with a last section number of 2 but one payload held, only that
  // payload is read.
  for (size_t i = 0; i <= table.m_cLastSectionNumber && i < table.m_pSectionPayload.size(); ++i) {
    const CSectionPayload& section = table.m_pSectionPayload[i];
    loopLength = static_cast<WORD>(section.Size());
    if (section.Size() > 2) head.addDescriptors(section.Data(), loopLength);
  }
}

void CConditionalAccessTable::appendText(std::string& out) const {
  out += "Conditional Access Table:\r\n";
  si::AppendFixedLines(out, *this,
                       {"    TableID:            \t\t%d\r\n", "    TableIDExtension:     \t%d\r\n",
                        "    VersionNumber:        \t%d\r\n"});
  AppendWholePayloadLoopText(out, DumpLevel(), m_wDescriptorLoopLength, m_pDescriptorLoop.get());
}

void AppendWholePayloadLoopText(std::string& out, int dumpLevel, WORD loopLength,
                                const CDescriptorBase* head) {
  // Level 2 prints just the length; level 3 adds the descriptors.
  if (dumpLevel > 1) si::AppendFormat(out, "    DescriptorLoopLength: \t%d\r\n", loopLength);
  if (dumpLevel > 2 && loopLength != 0 && head) {
    out += "    Descriptor Loop:\r\n";
    out += head->dump();
  }
  out += "\r\n";
}
