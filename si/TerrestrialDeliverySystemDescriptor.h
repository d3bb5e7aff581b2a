// Terrestrial delivery system descriptor (0x5A). The centre frequency is binary, in 10 Hz.
#pragma once

#include "si/DescriptorBase.h"

class CTerrestrialDeliverySystemDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  DWORD m_iCentreFrequency = 0;
  BYTE m_cBandwidth = 0;
  BYTE m_cConstellation = 0;
  BYTE m_cHierarchyInformation = 0;
  BYTE m_cCodeRateHPStream = 0;
  BYTE m_cCodeRateLPStream = 0;
  BYTE m_cGuardInterval = 0;
  BYTE m_cTransmissionMode = 0;
  BYTE m_cOtherFrequencyFlag = 0;

 protected:
  void appendText(std::string& out) const override;
};
