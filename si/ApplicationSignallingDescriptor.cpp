/*
 * Hands the undecoded descriptor body to the base class's keepBody and prints the kept bytes as
 * hex below a header line.
 */
#include "si/ApplicationSignallingDescriptor.h"

#include "si/SiText.h"

void CApplicationSignallingDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  keepBody(tag, length, body, "CApplicationSignallingDescriptor");
}

void CApplicationSignallingDescriptor::appendText(std::string& out) const {
  appendHeader(out, "ApplicationSignallingDescriptor");
  si::AppendFieldLine(out, "Data:", si::HexBytes(m_pData));
}
