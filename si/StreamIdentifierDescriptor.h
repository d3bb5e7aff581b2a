// Stream identifier descriptor (0x52): the component tag.
#pragma once

#include "si/DescriptorBase.h"

class CStreamIdentifierDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cComponentTag = 0;

 protected:
  void appendText(std::string& out) const override;
};
