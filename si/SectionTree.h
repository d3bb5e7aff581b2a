// The sections of one table version (table id, table id extension, version) that the section
// collector has received so far.
#pragma once

#include <vector>

#include "platform/core/Types.h"
#include "si/SectionPayload.h"

// What the collector reads from a section's header.
struct SectionHeader {
  BYTE m_cTableID = 0;
  BOOL m_iSectionSyntaxIndicator = FALSE;
  WORD m_wSectionLength = 0;  // the 12-bit section_length field
  WORD m_wTableIDExtension = 0;
  BYTE m_cVersionNumber = 0;
  BOOL m_iCurrentNextIndicator = FALSE;
  BYTE m_cSectionNumber = 0;
  BYTE m_cLastSectionNumber = 0;
  WORD m_wPayloadOffset = 0;  // where the payload starts in the section
  WORD m_wPayloadLength = 0;
  WORD m_wTotalLength = 0;  // 3 + section_length: the bytes the section occupies
};

class CSectionTree {
 public:
  // A node for the header's table version with last section number + 1 empty entries.
  explicit CSectionTree(const SectionHeader& header);

  bool Matches(BYTE tableId, WORD extension) const {
    return m_cTableID == tableId && m_wTableIDExtension == extension;
  }
  bool Matches(const SectionHeader& h) const {
    return Matches(h.m_cTableID, h.m_wTableIDExtension) && m_cVersionNumber == h.m_cVersionNumber;
  }
  // A section number beyond the node's entries counts as not received.
  bool IsReceived(BYTE sectionNumber) const;
  // Keeps a copy of a section's payload in its entry and marks it received. FALSE for a
  // section number beyond the node's entries.
  bool Store(BYTE sectionNumber, const BYTE* payload, WORD length);
  // Every section 0 to the last section number is present.
  bool IsComplete() const { return m_nReceived == m_pSectionPayload.size(); }
  // Frees the payload bytes of every entry; the received flags stay.
  void FreePayloads();

  BYTE m_cTableID;
  BOOL m_iSectionSyntaxIndicator;
  WORD m_wSectionLength;  // of the first section received
  WORD m_wTableIDExtension;
  BYTE m_cVersionNumber;
  BOOL m_iCurrentNextIndicator;
  BYTE m_cLastSectionNumber;
  std::vector<CSectionPayload> m_pSectionPayload;

 private:
  size_t m_nReceived = 0;  // entries marked received through Store
};
