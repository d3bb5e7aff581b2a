// Short event descriptor (0x4D): language, event name and text as raw, unterminated bytes.
#pragma once

#include <vector>

#include "si/DescriptorBase.h"

class CShortEventDescriptor : public CDescriptorBase {
 public:
  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  BYTE m_cLanguageCode[3] = {0, 0, 0};
  BYTE m_cEventNameLength = 0;  // bytes held in m_pEventName
  std::vector<BYTE> m_pEventName;
  BYTE m_cTextLength = 0;  // bytes held in m_pText
  std::vector<BYTE> m_pText;

 protected:
  void appendText(std::string& out) const override;
};
