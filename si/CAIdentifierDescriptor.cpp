/*
 * Splits the body into 16-bit CA system ids and prints their number and values.
 */
#include "si/CAIdentifierDescriptor.h"

#include "si/SiBytes.h"
#include "si/SiText.h"

void CCAIdentifierDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CCAIdentifierDescriptor")) return;
  setTagAndLength(tag, length);
  // Rounds down: a length of 5 gives 2 ids, and the odd last byte is not read.
  m_cCASystemIDLength = length / 2;
  for (size_t i = 0; i < m_cCASystemIDLength; ++i) m_pCASystemID.push_back(si::ReadWord(body + 2 * i));
}

void CCAIdentifierDescriptor::appendText(std::string& out) const {
  appendHeader(out, "CAIdentifierDescriptor");
  si::AppendField(out, "CASystemIDLength:", "%d", m_cCASystemIDLength);
  si::AppendFieldLine(out, "CASystemIDs:", si::ListValues(m_pCASystemID, true));
}
