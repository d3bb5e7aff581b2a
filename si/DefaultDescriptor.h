// A descriptor without a class of its own: tag, length and the raw body.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CDefaultDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  std::vector<BYTE> m_pData;

 protected:
  void appendText(std::string& out) const override;
  void keepBody(BYTE tag, BYTE length, const BYTE* body, const char* className);
};
