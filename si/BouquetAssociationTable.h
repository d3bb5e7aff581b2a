// The bouquet association table (table_id 0x4A, extension = bouquet_id): bouquet descriptors
// and the transport streams of the bouquet, of all sections.
#pragma once

#include <memory>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"
#include "si/TransportStreamData.h"

class CBouquetAssociationTable : public CTableBase {
 public:
  CBouquetAssociationTable();
  void parseTable() override;

  WORD m_wBouquetDescriptorsLength = 0;                        // the last section's
  WORD m_wTransportStreamLoopLength = 0;                       // the last section's
  std::unique_ptr<CDescriptorBase> m_pBouquetDescriptorsLoop;  // list head
  std::unique_ptr<CTransportStreamData> m_pTransportStreams;

 protected:
  void appendText(std::string& out) const override;

 private:
  CTransportStreamData* m_pLastTransportStream = nullptr;
};
