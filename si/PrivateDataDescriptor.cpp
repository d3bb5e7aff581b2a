/*
 * Reads the specifier from the descriptor body and prints it in hexadecimal.
 */
#include "si/PrivateDataDescriptor.h"

#include "si/SiBytes.h"
#include "si/SiText.h"

void CPrivateDataSpecifierDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CPrivateDataSpecifierDescriptor")) return;
  setTagAndLength(tag, length);
  // With another length, tag and length are still stored but the specifier is left alone.
  if (length == 4) m_iPrivateDataSpecifier = si::ReadDword(body);
}

void CPrivateDataSpecifierDescriptor::appendText(std::string& out) const {
  appendHeader(out, "PrivateDataSpecifierDescriptor");
  si::AppendField(out, "PrivateDataSpecifier:", "%#x", m_iPrivateDataSpecifier);
}
