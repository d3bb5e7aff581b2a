/*
 * Decodes the whole body as one DVB text and prints the result; a body that checkBody refuses
 * leaves the name as it was.
 */
#include "si/BouquetNameDescriptor.h"

#include "si/DvbText.h"
#include "si/SiText.h"

void CBouquetNameDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CBouquetNameDescriptor")) return;
  setTagAndLength(tag, length);
  m_pBouquetName = si::DecodeDvbText(body, length);
}

void CBouquetNameDescriptor::appendText(std::string& out) const {
  appendHeader(out, "BouquetNameDescriptor");
  si::AppendFieldLine(out, "BouquetName:", m_pBouquetName);
}
