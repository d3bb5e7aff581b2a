/*
 * Unpacks the bit fields of a terrestrial delivery descriptor and prints them as the raw coded
 * numbers, without translating them into units or names.
 */
#include "si/TerrestrialDeliverySystemDescriptor.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"

void CTerrestrialDeliverySystemDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CTerrestrialDeliverySystemDescriptor")) return;
  // This check comes before setTagAndLength(), so a short descriptor is left entirely unchanged.
  // It also covers the reads below, which go up to body[6].
  if (length < 10) {
    TraceMsg("CTerrestrialDeliverySystemDescriptor::setData() cDescLen < 10");
    return;
  }
  setTagAndLength(tag, length);
  m_iCentreFrequency = si::ReadDword(body);
  m_cBandwidth = body[4] >> 5;
  // Byte 5 splits 2-3-3 from the top: 0x8A gives constellation 2, hierarchy 1 and HP code rate 2.
  m_cConstellation = body[5] >> 6;
  m_cHierarchyInformation = (body[5] >> 3) & 0x07;
  m_cCodeRateHPStream = body[5] & 0x07;
  // Byte 6 splits 3-2-2-1 from the top: 0x4D gives LP code rate 2, guard interval 1, transmission
  // mode 2 and other-frequency flag 1.
  m_cCodeRateLPStream = body[6] >> 5;
  m_cGuardInterval = (body[6] >> 3) & 0x03;
  m_cTransmissionMode = (body[6] >> 1) & 0x03;
  m_cOtherFrequencyFlag = body[6] & 0x01;
}

void CTerrestrialDeliverySystemDescriptor::appendText(std::string& out) const {
  appendHeader(out, "TerrestrialDeliverySystemDescriptor");
  si::AppendField(out, "CentreFrequency:", "%u", m_iCentreFrequency);
  si::AppendField(out, "Bandwidth:", "%d", m_cBandwidth);
  si::AppendField(out, "Constellation:", "%d", m_cConstellation);
  si::AppendField(out, "HierarchyInformation:", "%d", m_cHierarchyInformation);
  si::AppendField(out, "CodeRateHPStream:", "%d", m_cCodeRateHPStream);
  si::AppendField(out, "CodeRateLPStream:", "%d", m_cCodeRateLPStream);
  si::AppendField(out, "GuardInterval:", "%d", m_cGuardInterval);
  si::AppendField(out, "TransmissionMode:", "%d", m_cTransmissionMode);
  si::AppendField(out, "OtherFrequencyFlag:", "%d", m_cOtherFrequencyFlag);
}
