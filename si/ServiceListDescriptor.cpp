/*
 * Splits the descriptor body into two parallel vectors, where the same index gives a service's id
 * and its type, and prints each as a list.
 */
#include "si/ServiceListDescriptor.h"

#include "si/SiBytes.h"
#include "si/SiText.h"

void CServiceListDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CServiceListDescriptor")) return;
  setTagAndLength(tag, length);
  // Takes whole 3-byte entries only: length 7 gives entries at 0 and 3, and the last byte is
  // ignored.
  for (size_t i = 0; i + 3 <= length; i += 3) {
    m_pServiceIDs.push_back(si::ReadWord(body + i));
    m_pServiceTypes.push_back(body[i + 2]);
  }
}

void CServiceListDescriptor::appendText(std::string& out) const {
  appendHeader(out, "ServiceListDescriptor");
  si::AppendFieldLine(out, "ServiceIDs:", si::ListValues(m_pServiceIDs, false));
  si::AppendFieldLine(out, "ServiceTypes:", si::ListValues(m_pServiceTypes, true));
}
