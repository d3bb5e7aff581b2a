// Private data specifier descriptor (0x5F).
#pragma once

#include "si/DescriptorBase.h"

// Carries the 32-bit specifier, which stays 0 unless setData gets a body of four bytes.
class CPrivateDataSpecifierDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  DWORD m_iPrivateDataSpecifier = 0;

 protected:
  void appendText(std::string& out) const override;
};
