/*
 * Decodes and prints a teletext descriptor that holds a single 5-byte entry.
 */
#include "si/TeletextDescriptor.h"

#include "si/SiText.h"

void CTeletextDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CTeletextDescriptor")) return;
  setTagAndLength(tag, length);
  // Tag and length are already stored, so any other length still shows up in the dump with the
  // entry fields untouched.
  if (length != 5) return;
  for (int i = 0; i < 3; ++i) m_cLanguageCode[i] = body[i];
  // The byte holds the type in its upper five bits and the magazine in the lower three: 0x0A gives
  // type 1, magazine 2.
  m_cTeletextType = body[3] >> 3;
  m_cTeletextMagazineNumber = body[3] & 0x07;
  m_cTeletextPageNumber = body[4];
}

void CTeletextDescriptor::appendText(std::string& out) const {
  appendHeader(out, "TeletextDescriptor");
  si::AppendField(out, "LanguageCode:", "%c%c%c", m_cLanguageCode[0], m_cLanguageCode[1],
                  m_cLanguageCode[2]);
  si::AppendField(out, "TeletextType:", "%d", m_cTeletextType);
  si::AppendField(out, "TeletextMagazineNumber:", "%d", m_cTeletextMagazineNumber);
  si::AppendField(out, "TeletextPageNumber:", "%#4x", m_cTeletextPageNumber);
}
