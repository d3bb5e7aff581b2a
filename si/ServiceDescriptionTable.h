// The service description table (table_id 0x42 for the actual transport stream, 0x46 for
// others, extension = transport_stream_id): the services of a transport stream with their
// descriptors, of all sections. Both table ids share one list; m_cTableID tells them apart.
#pragma once

#include <memory>

#include "si/ServiceData.h"
#include "si/TableBase.h"

class CServiceDescriptionTable : public CTableBase {
 public:
  static constexpr BYTE kActualTableID = 0x42;
  static constexpr BYTE kOtherTableID = 0x46;

  void parseTable() override;

  WORD m_wOriginalNetworkID = 0;  // the last section's
  std::unique_ptr<CServiceData> m_pServices;

 protected:
  void appendText(std::string& out) const override;

 private:
  void parseSection(const BYTE* data, size_t length);

  CServiceData* m_pLastService = nullptr;
};
