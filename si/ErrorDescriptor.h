// Marks a descriptor that did not fit its loop; it ends the list.
#pragma once

#include "si/DescriptorBase.h"

class CErrorDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

 protected:
  void appendText(std::string& out) const override;
};
