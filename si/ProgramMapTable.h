// The program map table (table_id 0x02): PCR PID, program descriptors and the elementary
// streams with their descriptors, of all sections.
#pragma once

#include <memory>

#include "si/DescriptorBase.h"
#include "si/StreamData.h"
#include "si/TableBase.h"

class CProgramMapTable : public CTableBase {
 public:
  CProgramMapTable();
  void parseTable() override;

  WORD m_wPCRPID = 0;              // the last section's
  WORD m_wProgramInfoLength = 0;   // the last section's
  WORD m_wPMTPID = 0;              // written by the SI controller from the PAT
  std::unique_ptr<CDescriptorBase> m_pProgramInfoLoop;
  std::unique_ptr<CStreamData> m_pStreams;

 protected:
  void appendText(std::string& out) const override;

 private:
  void parseSection(const BYTE* data, size_t length);

  CStreamData* m_pLastStream = nullptr;
};
