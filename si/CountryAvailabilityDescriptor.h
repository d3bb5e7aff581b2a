// Country availability descriptor (0x49): the flag and the three-letter country codes, kept as
// one array per character position.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CCountryAvailabilityDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cCountryAvailabilityFlag = 0;
  BYTE m_cCountryCodeLength = 0;  // number of codes
  std::vector<BYTE> m_pCountryCode1;
  std::vector<BYTE> m_pCountryCode2;
  std::vector<BYTE> m_pCountryCode3;

 protected:
  void appendText(std::string& out) const override;
};
