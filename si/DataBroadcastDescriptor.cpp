/*
 * Decodes the data broadcast descriptor, whose selector and text are both of variable length, and
 * prints it. Each part is stored only if the descriptor length covers it; parts that are not
 * covered keep their defaults. The length members are set together with the bytes, so they count
 * what is held and not what the descriptor claims.
 */
#include "si/DataBroadcastDescriptor.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"

void CDataBroadcastDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CDataBroadcastDescriptor")) return;
  setTagAndLength(tag, length);
  if (length >= 2) m_wDataBroadcastID = si::ReadWord(body);
  if (length >= 3) m_cComponentTag = body[2];
  if (length < 4) return;
  // The selector shifts all that follows. With length 20 and k = 5, the selector is body[4..8],
  // the language body[9..11], the text length body[12], and the text may have up to 7 bytes.
  size_t k = body[3];
  if (k > 0 && 4 + k <= length) {
    m_pSelectorBytes.assign(body + 4, body + 4 + k);
    m_cSelectorLength = static_cast<BYTE>(k);
  }
  // The last fixed byte read below is body[k + 7]. A selector length that overruns the body stops
  // here too.
  if (length < k + 8) {
    TraceMsg("CDataBroadcastDescriptor::setData() Absturtz verhindert!");
    return;
  }
  for (size_t i = 0; i < 3; ++i) m_cLanguageCode[i] = body[4 + k + i];
  size_t t = body[7 + k];
  if (t > 0 && 8 + k + t <= length) {
    m_pText.assign(body + 8 + k, body + 8 + k + t);
    m_cTextLength = static_cast<BYTE>(t);
  }
}

void CDataBroadcastDescriptor::appendText(std::string& out) const {
  appendHeader(out, "DataBroadcastDescriptor");
  si::AppendField(out, "DataBroadcastID:", "%#x", m_wDataBroadcastID);
  si::AppendField(out, "ComponentTag:", "%d", m_cComponentTag);
  si::AppendField(out, "SelectorLength:", "%d", m_cSelectorLength);
  si::AppendFieldLine(out, "SelectorBytes:", si::HexBytes(m_pSelectorBytes));
  si::AppendField(out, "LanguageCode:", "%c%c%c", m_cLanguageCode[0], m_cLanguageCode[1],
                  m_cLanguageCode[2]);
  si::AppendField(out, "TextLength:", "%d", m_cTextLength);
  si::AppendFieldLine(out, "Text:", si::RawText(m_pText));
}
