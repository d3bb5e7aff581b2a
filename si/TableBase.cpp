/*
 * Frees and prints whole lists of tables and supplies shared text helpers to the derived classes.
 */
#include "si/TableBase.h"

#include "si/SILibController.h"
#include "si/SiChain.h"
#include "si/SiTableText.h"

CTableBase::~CTableBase() { si::UnlinkChain(*this, &CTableBase::m_pNextTable); }

std::string CTableBase::dump() const {
  std::string out;
  // Walks from this table to the older ones; the virtual appendText() lets each class print its
  // own form.
  for (const CTableBase* t = this; t; t = t->m_pNextTable.get()) t->appendText(out);
  return out;
}

void CTableBase::appendFixedLines(std::string& out) const {
  si::AppendFixedLines(out, *this,
                       {"    TableID:        \t\t%d\r\n", "    TableIDExtension: \t%d\r\n",
                        "    VersionNumber:    \t%d\r\n"});
}

int CTableBase::DumpLevel() { return glbSILibController.m_iDumpLevel; }
