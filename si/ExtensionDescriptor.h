// Extension descriptor (0x7F): the tag extension in its first byte, then the body of the
// descriptor it names, kept raw. The T2 delivery system descriptor (tag extension 0x04) is
// decoded: the physical layer pipe that carries the transport stream and the T2 system id.
#pragma once

#include "si/DefaultDescriptor.h"

class CExtensionDescriptor : public CDefaultDescriptor {
 public:
  static constexpr BYTE kT2DeliverySystem = 0x04;

  void setData(BYTE tag, BYTE length, const BYTE* body) override;

  // TRUE once a T2 delivery system descriptor of at least its four fixed bytes was decoded.
  bool IsT2DeliverySystem() const { return m_bT2; }

  BYTE m_cTagExtension = 0;
  BYTE m_cPlpId = 0;
  WORD m_wT2SystemId = 0;

 protected:
  void appendText(std::string& out) const override;

 private:
  bool m_bT2 = false;
};
