// Pieces of the tables' text form that several table classes share.
#pragma once

#include <string>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"

namespace si {

// The five fixed lines of a table's text: the table id, extension and version lines in the
// table's own layout; the section length and last section number lines are alike in every table.
struct FixedLineFormats {
  const char* m_szTableID;
  const char* m_szExtension;
  const char* m_szVersion;
};
void AppendFixedLines(std::string& out, const CTableBase& table, const FixedLineFormats& formats);

// An entry's descriptors after "        Second Descriptor Loop:\r\n" when it has any, then the
// blank line that ends every entry.
void AppendEntryDescriptors(std::string& out, const CDescriptorBase* head);

}  // namespace si
