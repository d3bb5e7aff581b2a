// Cable delivery system descriptor (0x44). Frequency in 100 Hz and symbol rate in
// 100 symbol/s units, decoded from BCD.
#pragma once

#include "si/DescriptorBase.h"

class CCableDeliverySystemDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  DWORD m_iFrequency = 0;
  BYTE m_cFECOuter = 0;
  BYTE m_cModulation = 0;
  DWORD m_iSymbolRate = 0;
  BYTE m_cFECInner = 0;

 protected:
  void appendText(std::string& out) const override;
};
