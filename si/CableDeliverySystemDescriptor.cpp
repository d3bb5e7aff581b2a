/*
 * Decodes a body of fixed layout into numbers and prints them; one shorter than 11 bytes is
 * refused before any field changes.
 */
#include "si/CableDeliverySystemDescriptor.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"

void CCableDeliverySystemDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CCableDeliverySystemDescriptor")) return;
  if (length < 11) {
    TraceMsg("CCableDeliverySystemDescriptor::setData() cDescLen < 10");
    return;
  }
  setTagAndLength(tag, length);
  // Eight digits fill bytes 0 to 3: 03 46 00 00 gives 3460000, which is 346 MHz.
  m_iFrequency = si::ReadBcd(body, 8);
  m_cFECOuter = body[5] & 0x0F;
  m_cModulation = body[6];
  // Seven digits end in the high half of byte 10; its low half is the inner FEC.
  m_iSymbolRate = si::ReadBcd(body + 7, 7);
  m_cFECInner = body[10] & 0x0F;
}

void CCableDeliverySystemDescriptor::appendText(std::string& out) const {
  appendHeader(out, "CableDeliverySystemDescriptor");
  si::AppendField(out, "Frequency:", "%u", m_iFrequency);
  si::AppendField(out, "FECOuter:", "%d", m_cFECOuter);
  si::AppendField(out, "Modulation:", "%d", m_cModulation);
  si::AppendField(out, "SymbolRate:", "%u", m_iSymbolRate);
  si::AppendField(out, "FECInner:", "%d", m_cFECInner);
}
