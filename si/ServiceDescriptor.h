// Service descriptor (0x48): service type, provider name and service name.
#pragma once

#include <string>

#include "si/DescriptorBase.h"

class CServiceDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cServiceType = 0;
  BYTE m_cServiceProviderNameLength = 0;  // name bytes present in the body
  std::string m_pServiceProviderName;     // UTF-8, decoded by DecodeDvbText
  BYTE m_cServiceNameLength = 0;          // name bytes present in the body
  std::string m_pServiceName;             // UTF-8, decoded by DecodeDvbText

 protected:
  void appendText(std::string& out) const override;
};
