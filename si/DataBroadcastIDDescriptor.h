// Data broadcast id descriptor (0x66): the id and the id selector bytes.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CDataBroadcastIDDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  WORD m_wDataBroadcastID = 0;
  std::vector<BYTE> m_pIDSelectorBytes;

 protected:
  void appendText(std::string& out) const override;
};
