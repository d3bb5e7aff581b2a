// The selection information table (table_id 0x7F) of partial transport streams: transmission
// info descriptors and the services with their descriptors, of all sections.
#pragma once

#include <memory>

#include "si/DescriptorBase.h"
#include "si/SelectionServiceData.h"
#include "si/TableBase.h"

class CSelectionInformationTable : public CTableBase {
 public:
  CSelectionInformationTable();
  void parseTable() override;

  WORD m_wTransmissionInfoLoopLength = 0;                    // the last section's
  std::unique_ptr<CDescriptorBase> m_pTransmissionInfoLoop;  // list head
  WORD m_wServiceLoopLength = 0;                             // the last section's
  std::unique_ptr<CSelectionServiceData> m_pServices;

 protected:
  void appendText(std::string& out) const override;

 private:
  void parseSection(const BYTE* data, size_t length);

  CSelectionServiceData* m_pLastService = nullptr;
};
