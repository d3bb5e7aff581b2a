/*
 * Decodes language, event name and text from the descriptor body and prints them. Each stage
 * returns early when the body ends, leaving later fields as they were.
 */
#include "si/ShortEventDescriptor.h"

#include <algorithm>

#include "si/SiText.h"

void CShortEventDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CShortEventDescriptor")) return;
  setTagAndLength(tag, length);
  // A body shorter than three bytes fills only the leading language characters.
  std::copy(body, body + std::min<size_t>(length, 3), m_cLanguageCode);
  if (length < 4) return;
  // Name and text are cut at the body's end when their length bytes claim more.
  size_t n = std::min<size_t>(body[3], length - 4u);
  m_pEventName.assign(body + 4, body + 4 + n);
  m_cEventNameLength = static_cast<BYTE>(n);
  size_t at = 4 + n;
  if (at >= length) return;
  // at < length holds here, so the subtraction cannot wrap. With length 10 and a name of 4 bytes,
  // at is 8, and a claimed text length of 5 is cut to 1.
  size_t t = std::min<size_t>(body[at], length - at - 1);
  m_pText.assign(body + at + 1, body + at + 1 + t);
  m_cTextLength = static_cast<BYTE>(t);
}

void CShortEventDescriptor::appendText(std::string& out) const {
  appendHeader(out, "ShortEventDescriptor");
  si::AppendField(out, "LanguageCode:", "%c%c%c", m_cLanguageCode[0], m_cLanguageCode[1],
                  m_cLanguageCode[2]);
  si::AppendField(out, "EventNameLength:", "%d", m_cEventNameLength);
  si::AppendFieldLine(out, "EventName:", si::RawText(m_pEventName));
  si::AppendField(out, "TextLength:", "%d", m_cTextLength);
  si::AppendFieldLine(out, "Text:", si::RawText(m_pText));
}
