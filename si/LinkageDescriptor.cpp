/*
 * Decodes a linkage descriptor front to back: seven fixed bytes, optional hand-over fields, and
 * the remainder as private data. setData stores nothing from a null or too short body, and relies
 * on readHandOver for the position where the private data begins.
 */
#include "si/LinkageDescriptor.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"

void CLinkageDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CLinkageDescriptor")) return;
  if (length < 7) {
    TraceMsg("CLinkageDescriptor::setData() cDescLen < 6");
    return;
  }
  setTagAndLength(tag, length);
  m_wTransportStreamID = si::ReadWord(body);
  m_wOriginalNetworkID = si::ReadWord(body + 2);
  m_wServiceID = si::ReadWord(body + 4);
  m_cLinkageType = body[6];
  // The position never exceeds the length, so the range copied below is valid and may be empty.
  size_t pos = m_cLinkageType == 0x08 ? readHandOver(body, length) : 7;
  m_pPrivateData.assign(body + pos, body + length);
  m_cPrivateDataLength = static_cast<BYTE>(m_pPrivateData.size());
}

// The mobile hand-over fields; those the body does not hold stay 0. Returns where the private
// data starts.
size_t CLinkageDescriptor::readHandOver(const BYTE* body, size_t length) {
  size_t pos = 7;
  if (pos >= length) return pos;
  m_cHandOverType = body[pos] >> 4;
  m_cOriginType = body[pos] & 0x01;
  ++pos;
  // Each word is read only if it fits. A first byte of 0x10 means hand-over type 1 and origin 0,
  // so both words are due and private data starts at 12; with a length of 9 neither fits, and it
  // starts at 8.
  if (m_cHandOverType >= 1 && m_cHandOverType <= 3 && pos + 2 <= length) {
    m_wNetworkID = si::ReadWord(body + pos);
    pos += 2;
  }
  if (m_cOriginType == 0 && pos + 2 <= length) {
    m_wInitialServiceID = si::ReadWord(body + pos);
    pos += 2;
  }
  return pos;
}

void CLinkageDescriptor::appendText(std::string& out) const {
  appendHeader(out, "LinkageDescriptor");
  si::AppendField(out, "TransportStreamID:", "%d", m_wTransportStreamID);
  si::AppendField(out, "OriginalNetworkID:", "%d", m_wOriginalNetworkID);
  si::AppendField(out, "ServiceID:", "%d", m_wServiceID);
  si::AppendField(out, "LinkageType:", "%#4x", m_cLinkageType);
  si::AppendField(out, "HandOverType:", "%d", m_cHandOverType);
  si::AppendField(out, "OriginType:", "%d", m_cOriginType);
  si::AppendField(out, "NetworkID:", "%d", m_wNetworkID);
  si::AppendField(out, "InitialServiceID:", "%d", m_wInitialServiceID);
  si::AppendField(out, "PrivateDataLength:", "%d", m_cPrivateDataLength);
  si::AppendFieldLine(out, "PrivateData:", si::HexBytes(m_pPrivateData));
}
