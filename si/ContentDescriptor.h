// Content descriptor (0x54): the content and user nibbles of each 2-byte entry.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CContentDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cNibbleLength = 0;  // number of entries
  std::vector<BYTE> m_pContentNibbleLevel1;
  std::vector<BYTE> m_pContentNibbleLevel2;
  std::vector<BYTE> m_pUserNibble1;
  std::vector<BYTE> m_pUserNibble2;

 protected:
  void appendText(std::string& out) const override;
};
