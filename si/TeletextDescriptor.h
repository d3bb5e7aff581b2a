// Teletext descriptor (0x56). Only a descriptor of exactly one entry is decoded; one of
// several entries keeps tag and length only.
#pragma once

#include "si/DescriptorBase.h"

class CTeletextDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cLanguageCode[3] = {0, 0, 0};
  BYTE m_cTeletextType = 0;
  BYTE m_cTeletextMagazineNumber = 0;
  BYTE m_cTeletextPageNumber = 0;

 protected:
  void appendText(std::string& out) const override;
};
