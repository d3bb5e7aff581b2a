// Linkage descriptor (0x4A), with the mobile hand-over fields of linkage type 0x08.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

// Holds one decoded linkage descriptor: setData fills the ids and takes the hand-over fields from
// readHandOver for linkage type 0x08 only, so they stay 0 otherwise; appendText prints them either
// way.
class CLinkageDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  WORD m_wTransportStreamID = 0;
  WORD m_wOriginalNetworkID = 0;
  WORD m_wServiceID = 0;
  BYTE m_cLinkageType = 0;
  BYTE m_cPrivateDataLength = 0;
  std::vector<BYTE> m_pPrivateData;
  BYTE m_cHandOverType = 0;
  BYTE m_cOriginType = 0;
  WORD m_wNetworkID = 0;
  WORD m_wInitialServiceID = 0;

 protected:
  void appendText(std::string& out) const override;

 private:
  size_t readHandOver(const BYTE* body, size_t length);
};
