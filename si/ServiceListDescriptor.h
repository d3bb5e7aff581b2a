// Service list descriptor (0x41): service ids with their service types.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CServiceListDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  std::vector<WORD> m_pServiceIDs;
  std::vector<BYTE> m_pServiceTypes;

 protected:
  void appendText(std::string& out) const override;
};
