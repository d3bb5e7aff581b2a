// The base of every decoded SI table. The SI controller creates a table of the right class,
// copies the payloads of a complete table into it, lets it parse itself once and files it at
// the head of its list; readers then read the fields under the controller's lock.
//
// A payload is what the section collector extracted: for the long-form tables the bytes after
// last_section_number up to, not including, CRC_32. Decoding problems are traced, never
// returned; what was decoded so far is kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "si/SectionPayload.h"

class CTableBase {
 public:
  CTableBase() = default;
  virtual ~CTableBase();
  CTableBase(const CTableBase&) = delete;
  CTableBase& operator=(const CTableBase&) = delete;

  // Decodes the payloads into the class's fields, sections in number order. Called once.
  virtual void parseTable() {}

  // The text form of this table and of every older table of its list (diagnostics only).
  std::string dump() const;

  BYTE m_cTableID = 0;
  BOOL m_iCurrentNextIndicator = FALSE;
  WORD m_wSectionLength = 0;  // sum of the payload lengths of all sections
  WORD m_wTableIDExtension = 0;
  BYTE m_cVersionNumber = 0;
  BYTE m_cLastSectionNumber = 0;
  std::vector<CSectionPayload> m_pSectionPayload;  // index = section number
  std::unique_ptr<CTableBase> m_pNextTable;        // the next older table of the list
  CTableBase* m_pPrevTable = nullptr;              // the next newer one; null at the head

 protected:
  // Appends this table's own text, its closing blank line included (the base has none).
  virtual void appendText(std::string& /*out*/) const {}

  // Calls f(data, length) for the payload of each section 0 .. m_cLastSectionNumber that is
  // present; a section without bytes is passed with length 0.
  template <typename F>
  void forEachSection(F f) const {
    for (size_t i = 0; i <= m_cLastSectionNumber && i < m_pSectionPayload.size(); ++i)
      f(m_pSectionPayload[i].Data(), m_pSectionPayload[i].Size());
  }

  // The five fixed lines in the form the PMT writes them.
  void appendFixedLines(std::string& out) const;
  // The detail of the text form: the SI controller's m_iDumpLevel.
  static int DumpLevel();
};
