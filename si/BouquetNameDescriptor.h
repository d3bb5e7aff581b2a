// Bouquet name descriptor (0x47).
#pragma once

#include <string>

#include "si/DescriptorBase.h"

class CBouquetNameDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  std::string m_pBouquetName;  // UTF-8, decoded by DecodeDvbText

 protected:
  void appendText(std::string& out) const override;
};
