/*
 * Writes the text parts that table classes have in common, appending to the caller's string.
 */
#include "si/SiTableText.h"

#include "si/SiText.h"

namespace si {

// Each format is used with a single integer argument, so it must hold exactly one integer
// conversion.
void AppendFixedLines(std::string& out, const CTableBase& table, const FixedLineFormats& formats) {
  AppendFormat(out, formats.m_szTableID, table.m_cTableID);
  AppendFormat(out, "    SectionLength:    \t%d (all Sections)\r\n", table.m_wSectionLength);
  AppendFormat(out, formats.m_szExtension, table.m_wTableIDExtension);
  AppendFormat(out, formats.m_szVersion, table.m_cVersionNumber);
  AppendFormat(out, "    LastSectionNumber:\t%d\r\n", table.m_cLastSectionNumber);
}

void AppendEntryDescriptors(std::string& out, const CDescriptorBase* head) {
  // The head itself does not count as a descriptor: a list with nothing after it prints only the
  // blank line.
  if (head && head->m_pNext) {
    out += "        Second Descriptor Loop:\r\n";
    out += head->dump();
  }
  out += "\r\n";
}

}  // namespace si
