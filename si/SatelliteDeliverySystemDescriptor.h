// Satellite delivery system descriptor (0x43). Frequency in 10 kHz, orbital position in
// 0.1 degree and symbol rate in 100 symbol/s units, all decoded from BCD. Modulation system 1
// is DVB-S2; modulation type 1 QPSK, 2 8PSK; FEC inner 1..9 1/2, 2/3, 3/4, 5/6, 7/8, 8/9, 3/5,
// 4/5, 9/10, 15 none.
#pragma once

#include "si/DescriptorBase.h"

class CSatelliteDeliverySystemDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  DWORD m_iFrequency = 0;
  WORD m_wOrbitalPosition = 0;
  BYTE m_cWestEastFlag = 0;
  BYTE m_cPolarization = 0;
  BYTE m_cRollOff = 0;  // DVB-S2: 0 0.35, 1 0.25, 2 0.20
  BYTE m_cModulationSystem = 0;
  BYTE m_cModulationType = 0;
  DWORD m_iSymbolRate = 0;
  BYTE m_cFECInner = 0;

 protected:
  void appendText(std::string& out) const override;
};
