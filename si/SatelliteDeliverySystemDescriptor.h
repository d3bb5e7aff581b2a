// Satellite delivery system descriptor (0x43). Frequency in 10 kHz, orbital position in
// 0.1 degree and symbol rate in 100 symbol/s units, all decoded from BCD.
#pragma once

#include "si/DescriptorBase.h"

class CSatelliteDeliverySystemDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  DWORD m_iFrequency = 0;
  WORD m_wOrbitalPosition = 0;
  BYTE m_cWestEastFlag = 0;
  BYTE m_cPolarization = 0;
  BYTE m_cModulationSystem = 0;
  BYTE m_cModulationType = 0;
  DWORD m_iSymbolRate = 0;
  BYTE m_cFECInner = 0;

 protected:
  void appendText(std::string& out) const override;
};
