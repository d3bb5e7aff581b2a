// One transport stream entry of a NIT or BAT; entries form an owned chain in received order.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "si/DescriptorBase.h"

class CTransportStreamData {
 public:
  CTransportStreamData();
  ~CTransportStreamData();
  CTransportStreamData(const CTransportStreamData&) = delete;
  CTransportStreamData& operator=(const CTransportStreamData&) = delete;

  void appendText(std::string& out) const;

  WORD m_wTransportStreamID = 0;
  WORD m_wOriginalNetworkID = 0;
  WORD m_wDescriptorsLength = 0;                    // transport_descriptors_length
  std::unique_ptr<CDescriptorBase> m_pDescriptors;  // list head
  std::unique_ptr<CTransportStreamData> m_pNext;
};

class CTableBase;

// The shared decoding of the NIT and the BAT, section by section: the first descriptor loop
// into `firstLoop`, then the transport stream entries appended to the chain; the two loop
// lengths are stored in the fields given (the last section's). Lengths that do not fit the
// payload end the section; nothing outside it is read. A section without bytes ends the
// decoding with the trace "<className>::parseTable() m_pSectionData = NULL".
void ParseTransportStreamTable(const CTableBase& table, const char* className,
                               WORD& firstLoopLength, CDescriptorBase& firstLoop,
                               WORD& transportStreamLoopLength,
                               std::unique_ptr<CTransportStreamData>& first,
                               CTransportStreamData*& last);

// The text of a NIT or BAT after its fixed lines, by dump level.
void AppendTransportStreamTableText(std::string& out, int dumpLevel, const char* firstLoopLabel,
                                    WORD firstLoopLength, const CDescriptorBase& firstLoop,
                                    WORD transportStreamLoopLength,
                                    const CTransportStreamData* first);
