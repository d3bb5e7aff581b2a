// CA identifier descriptor (0x53): the CA system ids.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CCAIdentifierDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cCASystemIDLength = 0;  // number of ids
  std::vector<WORD> m_pCASystemID;

 protected:
  void appendText(std::string& out) const override;
};
