// Data broadcast descriptor (0x64).
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CDataBroadcastDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  WORD m_wDataBroadcastID = 0;
  BYTE m_cComponentTag = 0;
  BYTE m_cSelectorLength = 0;  // bytes held in m_pSelectorBytes
  std::vector<BYTE> m_pSelectorBytes;
  BYTE m_cLanguageCode[3] = {0, 0, 0};
  BYTE m_cTextLength = 0;  // bytes held in m_pText
  std::vector<BYTE> m_pText;

 protected:
  void appendText(std::string& out) const override;
};
