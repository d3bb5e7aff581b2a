// Network name descriptor (0x40).
#pragma once

#include <string>

#include "si/DescriptorBase.h"

class CNetworkNameDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  std::string m_pNetworkName;  // UTF-8, decoded by DecodeDvbText

 protected:
  void appendText(std::string& out) const override;
};
