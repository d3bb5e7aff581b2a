/*
 * Holds the sections of one table version in a vector indexed by section number, with a count of
 * filled entries that tells when the table is complete.
 */
#include "si/SectionTree.h"

// A last section number of 3 gives 4 entries; 255, the highest, gives 256.
CSectionTree::CSectionTree(const SectionHeader& header)
    : m_cTableID(header.m_cTableID),
      m_iSectionSyntaxIndicator(header.m_iSectionSyntaxIndicator),
      m_wSectionLength(header.m_wSectionLength),
      m_wTableIDExtension(header.m_wTableIDExtension),
      m_cVersionNumber(header.m_cVersionNumber),
      m_iCurrentNextIndicator(header.m_iCurrentNextIndicator),
      m_cLastSectionNumber(header.m_cLastSectionNumber),
      m_pSectionPayload(static_cast<size_t>(header.m_cLastSectionNumber) + 1) {
  for (size_t i = 0; i < m_pSectionPayload.size(); ++i)
    m_pSectionPayload[i].m_cSectionNumber = static_cast<BYTE>(i);
}

bool CSectionTree::IsReceived(BYTE sectionNumber) const {
  return sectionNumber < m_pSectionPayload.size() && m_pSectionPayload[sectionNumber].m_bReceived;
}

bool CSectionTree::Store(BYTE sectionNumber, const BYTE* payload, WORD length) {
  if (sectionNumber >= m_pSectionPayload.size()) return false;
  CSectionPayload& entry = m_pSectionPayload[sectionNumber];
  // Counted at the first arrival only, so storing a section twice cannot make the table look
  // complete.
  if (!entry.m_bReceived) ++m_nReceived;
  entry.m_iLength = length;
  entry.m_bReceived = TRUE;
  entry.m_pSectionData.assign(payload, payload + length);
  return true;
}

void CSectionTree::FreePayloads() {
  for (CSectionPayload& entry : m_pSectionPayload) {
    // Clearing alone keeps the capacity; shrink_to_fit asks for the memory back.
    entry.m_pSectionData.clear();
    entry.m_pSectionData.shrink_to_fit();
  }
}
