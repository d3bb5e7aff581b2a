/*
 * Unpacks the 11-byte body of a satellite delivery system descriptor into number fields and prints
 * them as text; a body that fails the checks leaves the fields unchanged.
 */
#include "si/SatelliteDeliverySystemDescriptor.h"

#include "foundation/Trace.h"
#include "si/SiBytes.h"
#include "si/SiText.h"

void CSatelliteDeliverySystemDescriptor::setData(BYTE tag, BYTE length, const BYTE* body) {
  if (!checkBody(body, "CSatelliteDeliverySystemDescriptor")) return;
  // The last byte read is body[10], so 11 bytes are the least that will do.
  if (length < 11) {
    TraceMsg("CSatelliteDeliverySystemDescriptor::setData() cDescLen < 10");
    return;
  }
  setTagAndLength(tag, length);
  // A byte holds two BCD digits: 01 17 25 00 gives 1172500, which is 11.725 GHz.
  m_iFrequency = si::ReadBcd(body, 8);
  m_wOrbitalPosition = static_cast<WORD>(si::ReadBcd(body + 4, 4));
  // Byte 6 packs five fields: 0xA5 gives west/east 1, polarization 1, roll-off 0, modulation
  // system 1 and modulation type 1.
  m_cWestEastFlag = body[6] >> 7;
  m_cPolarization = (body[6] >> 5) & 0x03;
  m_cRollOff = (body[6] >> 3) & 0x03;
  m_cModulationSystem = (body[6] >> 2) & 0x01;
  m_cModulationType = body[6] & 0x03;
  m_iSymbolRate = si::ReadBcd(body + 7, 7);
  m_cFECInner = body[10] & 0x0F;
}

void CSatelliteDeliverySystemDescriptor::appendText(std::string& out) const {
  appendHeader(out, "SatelliteDeliverySystemDescriptor");
  si::AppendField(out, "Frequency:", "%u", m_iFrequency);
  si::AppendField(out, "OrbitalPosition:", "%d", m_wOrbitalPosition);
  si::AppendField(out, "WestEastFlag:", "%d", m_cWestEastFlag);
  si::AppendField(out, "Polarization:", "%d", m_cPolarization);
  si::AppendField(out, "RollOff:", "%d", m_cRollOff);
  si::AppendField(out, "ModulationSystem:", "%d", m_cModulationSystem);
  si::AppendField(out, "ModulationType:", "%d", m_cModulationType);
  si::AppendField(out, "SymbolRate:", "%u", m_iSymbolRate);
  si::AppendField(out, "FECInner:", "%d", m_cFECInner);
}
