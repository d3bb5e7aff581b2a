/*
 * Decodes the whole descriptor body as one DVB text and prints it; with a null body tag, length
 * and name all stay as they were.
 */
#include "si/NetworkNameDescriptor.h"

#include "si/DvbText.h"
#include "si/SiText.h"

void CNetworkNameDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CNetworkNameDescriptor")) return;
  setTagAndLength(tag, length);
  m_pNetworkName = si::DecodeDvbText(body, length);
}

void CNetworkNameDescriptor::appendText(std::string& out) const {
  appendHeader(out, "NetworkNameDescriptor");
  si::AppendFieldLine(out, "NetworkName:", m_pNetworkName);
}
