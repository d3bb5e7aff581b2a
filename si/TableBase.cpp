#include "si/TableBase.h"

#include "si/SILibController.h"
#include "si/SiText.h"

CTableBase::~CTableBase() {
  // Unlink the older tables one by one, so a long list does not recurse once per table.
  std::unique_ptr<CTableBase> next = std::move(m_pNextTable);
  while (next) next = std::move(next->m_pNextTable);
}

std::string CTableBase::dump() const {
  std::string out;
  for (const CTableBase* t = this; t; t = t->m_pNextTable.get()) t->appendText(out);
  return out;
}

void CTableBase::appendFixedLines(std::string& out) const {
  si::AppendFormat(out, "    TableID:        \t\t%d\r\n", m_cTableID);
  si::AppendFormat(out, "    SectionLength:    \t%d (all Sections)\r\n", m_wSectionLength);
  si::AppendFormat(out, "    TableIDExtension: \t%d\r\n", m_wTableIDExtension);
  si::AppendFormat(out, "    VersionNumber:    \t%d\r\n", m_cVersionNumber);
  si::AppendFormat(out, "    LastSectionNumber:\t%d\r\n", m_cLastSectionNumber);
}

int CTableBase::DumpLevel() { return glbSILibController.m_iDumpLevel; }
