/*
 * Reads a flag from the top bit of the first byte, then three-letter country codes into three
 * parallel vectors, which are joined again for printing.
 */
#include "si/CountryAvailabilityDescriptor.h"

#include "si/SiText.h"

void CCountryAvailabilityDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CCountryAvailabilityDescriptor")) return;
  setTagAndLength(tag, length);
  // An empty body keeps its tag and length but has no flag byte to read.
  if (length < 1) return;
  m_cCountryAvailabilityFlag = body[0] >> 7;
  // A length of 8 leaves 7 bytes after the flag: 2 codes and one unread byte.
  m_cCountryCodeLength = static_cast<BYTE>((length - 1) / 3);
  for (size_t i = 0; i < m_cCountryCodeLength; ++i) {
    m_pCountryCode1.push_back(body[1 + 3 * i]);
    m_pCountryCode2.push_back(body[2 + 3 * i]);
    m_pCountryCode3.push_back(body[3 + 3 * i]);
  }
}

void CCountryAvailabilityDescriptor::appendText(std::string& out) const {
  appendHeader(out, "CountryAvailabilityDescriptor");
  si::AppendField(out, "CountryAvailabilityFlag:", "%d", m_cCountryAvailabilityFlag);
  si::AppendField(out, "CountryCodeLength:", "%d", m_cCountryCodeLength);
  std::string codes;
  // Each code is followed by a comma and a space, the last one too.
  for (size_t i = 0; i < m_cCountryCodeLength; ++i)
    si::AppendFormat(codes, "%c%c%c, ", m_pCountryCode1[i], m_pCountryCode2[i],
                     m_pCountryCode3[i]);
  si::AppendFieldLine(out, "CountryCodes:", codes);
}
