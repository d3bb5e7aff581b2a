/*
 * Stores the component tag, the first body byte, and prints it. With an empty body the tag keeps
 * its previous value, 0 in a new object.
 */
#include "si/StreamIdentifierDescriptor.h"

#include "si/SiText.h"

void CStreamIdentifierDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CStreamIdentifierDescriptor")) return;
  setTagAndLength(tag, length);
  if (length > 0) m_cComponentTag = body[0];
}

void CStreamIdentifierDescriptor::appendText(std::string& out) const {
  appendHeader(out, "StreamIdentifierDescriptor");
  si::AppendField(out, "ComponentTag:", "%d", m_cComponentTag);
}
