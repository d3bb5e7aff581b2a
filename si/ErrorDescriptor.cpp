/*
 * Records tag and length only; the body pointer is never read.
 */
#include "si/ErrorDescriptor.h"

void CErrorDescriptor::setData(BYTE tag, BYTE length, const BYTE* /*body*/) {
  setTagAndLength(tag, length);
}

void CErrorDescriptor::appendText(std::string& out) const { appendHeader(out, "ERROR-DESCRIPTOR"); }
