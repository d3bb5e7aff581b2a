/*
 * Splits the body into a 16-bit id and the undecoded selector bytes after it, and prints both.
 */
#include "si/DataBroadcastIDDescriptor.h"

#include "si/SiBytes.h"
#include "si/SiText.h"

void CDataBroadcastIDDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CDataBroadcastIDDescriptor")) return;
  setTagAndLength(tag, length);
  if (length >= 2) m_wDataBroadcastID = si::ReadWord(body);
  // The selector has no length byte of its own; it is whatever follows the id, so length 5 gives
  // three bytes.
  if (length >= 3) m_pIDSelectorBytes.assign(body + 2, body + length);
}

void CDataBroadcastIDDescriptor::appendText(std::string& out) const {
  appendHeader(out, "DataBroadcastIDDescriptor");
  si::AppendField(out, "DataBroadcastID:", "%#x", m_wDataBroadcastID);
  si::AppendFieldLine(out, "IDSelectorBytes:", si::HexBytes(m_pIDSelectorBytes));
}
