/*
 * Keeps the raw body of every extension descriptor and decodes the T2 one on top; m_bT2, set last,
 * decides the title and the fields appendText prints.
 */
#include "si/ExtensionDescriptor.h"

#include "si/SiBytes.h"
#include "si/SiText.h"

void CExtensionDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  keepBody(tag, length, body, "CExtensionDescriptor");
  if (!body || length < 1) return;
  // With an empty body the tag extension stays 0.
  m_cTagExtension = body[0];
  // The cells that may follow the fixed part are not read.
  if (m_cTagExtension != kT2DeliverySystem || length < 4) return;
  m_cPlpId = body[1];
  m_wT2SystemId = si::ReadWord(body + 2);
  m_bT2 = true;
}

void CExtensionDescriptor::appendText(std::string& out) const {
  appendHeader(out, m_bT2 ? "T2DeliverySystemDescriptor" : "ExtensionDescriptor");
  si::AppendField(out, "TagExtension:", "%#x", m_cTagExtension);
  if (!m_bT2) return;
  si::AppendField(out, "PlpId:", "%d", m_cPlpId);
  si::AppendField(out, "T2SystemId:", "%#x", m_wT2SystemId);
}
