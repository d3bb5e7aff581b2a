// The conditional access table (table_id 0x01): one descriptor loop per section.
#pragma once

#include <memory>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"

class CConditionalAccessTable : public CTableBase {
 public:
  CConditionalAccessTable();
  void parseTable() override;

  WORD m_wDescriptorLoopLength = 0;  // the last section's payload length
  std::unique_ptr<CDescriptorBase> m_pDescriptorLoop;

 protected:
  void appendText(std::string& out) const override;
};

// The whole payload of each section is one descriptor loop (CAT and TSDT): the loop length is
// the last section's payload length; a payload of 1 or 2 bytes adds nothing.
void ParseWholePayloadLoops(const CTableBase& table, WORD& loopLength, CDescriptorBase& head);
// The text of such a loop after the fixed lines, by dump level.
void AppendWholePayloadLoopText(std::string& out, int dumpLevel, WORD loopLength,
                                const CDescriptorBase* head);
