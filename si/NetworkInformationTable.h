// The network information table of the actual network (table_id 0x40): network descriptors and
// the transport streams of the network, of all sections.
#pragma once

#include <memory>

#include "si/DescriptorBase.h"
#include "si/TableBase.h"
#include "si/TransportStreamData.h"

class CNetworkInformationTable : public CTableBase {
 public:
  CNetworkInformationTable();
  void parseTable() override;

  WORD m_wNetworkDescriptorsLength = 0;                    // the last section's
  WORD m_wTransportStreamLoopLength = 0;                   // the last section's
  std::unique_ptr<CDescriptorBase> m_pNetworkDescriptors;  // list head
  std::unique_ptr<CTransportStreamData> m_pTransportStreams;

 protected:
  void appendText(std::string& out) const override;

 private:
  CTransportStreamData* m_pLastTransportStream = nullptr;
};
