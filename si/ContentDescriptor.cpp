/*
 * Splits each two-byte entry into four nibbles, kept in four parallel vectors where one index
 * stands for one entry, and prints each vector on its own line. The vectors are appended to, so
 * setData expects a new object.
 */
#include "si/ContentDescriptor.h"

#include "si/SiText.h"

void CContentDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CContentDescriptor")) return;
  setTagAndLength(tag, length);
  // A length of 5 gives 2 entries; the odd last byte is left out.
  m_cNibbleLength = length / 2;
  for (std::vector<BYTE>* v :
       {&m_pContentNibbleLevel1, &m_pContentNibbleLevel2, &m_pUserNibble1, &m_pUserNibble2})
    v->reserve(m_cNibbleLength);  // every event of a guide carries one: one allocation each
  for (size_t i = 0; i < m_cNibbleLength; ++i) {
    // The entry 0x12 0x34 puts 1, 2, 3 and 4 into the four vectors.
    m_pContentNibbleLevel1.push_back(body[2 * i] >> 4);
    m_pContentNibbleLevel2.push_back(body[2 * i] & 0x0F);
    m_pUserNibble1.push_back(body[2 * i + 1] >> 4);
    m_pUserNibble2.push_back(body[2 * i + 1] & 0x0F);
  }
}

void CContentDescriptor::appendText(std::string& out) const {
  appendHeader(out, "ContentDescriptor");
  si::AppendField(out, "NibbleLength:", "%d", m_cNibbleLength);
  si::AppendFieldLine(out, "ContentNibbleLevel1:", si::ListValues(m_pContentNibbleLevel1, false));
  si::AppendFieldLine(out, "ContentNibbleLevel2:", si::ListValues(m_pContentNibbleLevel2, false));
  si::AppendFieldLine(out, "UserNibble1:", si::ListValues(m_pUserNibble1, false));
  si::AppendFieldLine(out, "UserNibble2:", si::ListValues(m_pUserNibble2, false));
}
