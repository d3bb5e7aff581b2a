/*
 * Keeps a descriptor's body undecoded; the text form shows only its tag and length.
 */
#include "si/DefaultDescriptor.h"

void CDefaultDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  keepBody(tag, length, body, "CDefaultDescriptor");
}

// The class name serves only the trace, so derived classes can report under their own.
void CDefaultDescriptor::keepBody(BYTE tag, BYTE length, const BYTE* body, const char* className) {
  if (!checkBody(body, className)) return;
  setTagAndLength(tag, length);
  m_pData.assign(body, body + length);
}

void CDefaultDescriptor::appendText(std::string& out) const { appendHeader(out, "DefaultDescriptor"); }
