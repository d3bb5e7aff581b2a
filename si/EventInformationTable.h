// The event information table (table_ids 0x4E to 0x6F: present/following and schedule, actual
// and other transport streams, all in one list; extension = service_id): the events of one
// service, of all sections.
#pragma once

#include <memory>

#include "si/EventData.h"
#include "si/TableBase.h"

class CEventInformationTable : public CTableBase {
 public:
  void parseTable() override;

  // All the last section's.
  WORD m_wTransportStreamID = 0;
  WORD m_wOriginalNetworkID = 0;
  BYTE m_cSegmentLastSectionNumber = 0;
  BYTE m_cLastTableID = 0;
  WORD m_wEventLoopLength = 0;  // payload length - 6
  std::unique_ptr<CEventData> m_pEvents;

 protected:
  void appendText(std::string& out) const override;

 private:
  void parseSection(const BYTE* data, size_t length);

  CEventData* m_pLastEvent = nullptr;
};
