// Application signalling descriptor (0x6F): kept raw, like a descriptor without a class.
#pragma once

#include "si/DefaultDescriptor.h"

class CApplicationSignallingDescriptor : public CDefaultDescriptor {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

 protected:
  void appendText(std::string& out) const override;
};
