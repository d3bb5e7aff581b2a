/*
 * Builds the NIT, with a delivery system descriptor for each multiplex of the network. The tuning
 * records hold their choices as text, which Lookup turns into the DVB codes of the tables below,
 * while frequencies and symbol rates become BCD or binary fields. An empty vector means failure at
 * every level: one record without a code empties its descriptor, stops TransportStreamEntry and
 * leaves BuildNit without a section.
 */
#include "tools/demo/NetworkTables.h"

#include <cstring>

#include "tools/demo/ByteWriter.h"
#include "platform/ts/SectionWriter.h"

namespace demo {
namespace {

constexpr uint8_t kVersion = 3;
// Negative, because 0 is a valid code in several tables.
constexpr int kUnknown = -1;

struct Code {
  const char* name;
  int value;
};

// The match is exact and case-sensitive, and strcmp needs a non-null name.
template <size_t N>
int Lookup(const Code (&codes)[N], const char* name) {
  for (const Code& code : codes)
    if (std::strcmp(code.name, name) == 0) return code.value;
  return kUnknown;
}

constexpr Code kInnerFec[] = {{"1/2", 1}, {"2/3", 2}, {"3/4", 3}, {"5/6", 4},  {"7/8", 5},
                              {"8/9", 6}, {"3/5", 7}, {"4/5", 8}, {"9/10", 9}, {"none", 15}};
constexpr Code kSatModulation[] = {{"QPSK", 1}, {"8PSK", 2}, {"16APSK", 3}};
constexpr Code kRollOff[] = {{"0.35", 0}, {"0.25", 1}, {"0.20", 2}};
constexpr Code kPolarisation[] = {{"H", 0}, {"V", 1}, {"L", 2}, {"R", 3}};
constexpr Code kCableModulation[] = {
    {"QAM16", 1}, {"QAM32", 2}, {"QAM64", 3}, {"QAM128", 4}, {"QAM256", 5}};
constexpr Code kBandwidth[] = {{"8", 0}, {"7", 1}, {"6", 2}, {"5", 3}};
constexpr Code kConstellation[] = {{"QPSK", 0}, {"QAM16", 1}, {"QAM64", 2}};
constexpr Code kCodeRate[] = {{"1/2", 0}, {"2/3", 1}, {"3/4", 2}, {"5/6", 3}, {"7/8", 4}};
constexpr Code kGuard[] = {{"1/32", 0}, {"1/16", 1}, {"1/8", 2}, {"1/4", 3}};
constexpr Code kMode[] = {{"2k", 0}, {"8k", 1}, {"4k", 2}};

// The decimal digits of value as BCD, the given number of digits (4 bits each).
uint32_t BcdDigits(uint32_t value, int digits) {
  // The lowest digit goes into the lowest four bits, and digits beyond the count are dropped:
  // 1234567 with 4 digits gives 0x4567.
  uint32_t out = 0;
  for (int i = 0; i < digits; ++i, value /= 10) out |= (value % 10) << (4 * i);
  return out;
}

std::vector<uint8_t> SatelliteDescriptor(const TuningDef& t) {
  char polarisation[2] = {t.polarisation, 0};
  // The roll-off is looked up for DVB-S too, although it is sent as 0 there, so those records also
  // need a listed value.
  int pol = Lookup(kPolarisation, polarisation), roll = Lookup(kRollOff, t.rollOff);
  int mod = Lookup(kSatModulation, t.modulation), fec = Lookup(kInnerFec, t.fec);
  if (pol == kUnknown || roll == kUnknown || mod == kUnknown || fec == kUnknown) return {};
  bool s2 = t.system == DeliverySystem::DvbS2;
  CByteWriter w;
  size_t d = w.BeginDescriptor(0x43);
  // 11778000 kHz becomes 1177800 and is sent as 0x01177800, read as 011.77800 GHz.
  w.U32(BcdDigits(t.frequencyKHz / 10, 8));  // GHz with five decimals
  // Tenths of a degree: 192 is sent as 0x0192, which is 19.2 degrees.
  w.U16(BcdDigits(t.orbitalPosition, 4));
  // From the top: east flag, two bits of polarisation, two of roll-off, the S2 flag and two of
  // modulation. East, vertical, DVB-S2, 0.35 and 8PSK give 0xA6.
  w.U8(uint32_t(t.east) << 7 | pol << 5 | (s2 ? roll : 0) << 3 | uint32_t(s2) << 2 | mod);
  // Seven digits leave the low four bits for the FEC: 27500 with 3/4 gives 0x02750003.
  w.U32(BcdDigits(t.symbolRateKs * 10, 7) << 4 | fec);  // Msymbol/s with four decimals
  w.EndDescriptor(d);
  return w.Take();
}

std::vector<uint8_t> CableDescriptor(const TuningDef& t) {
  int mod = Lookup(kCableModulation, t.modulation), fec = Lookup(kInnerFec, t.fec);
  if (mod == kUnknown || fec == kUnknown) return {};
  CByteWriter w;
  size_t d = w.BeginDescriptor(0x44);
  // 354000 kHz becomes 0x03540000, read as 0354.0000 MHz.
  w.U32(BcdDigits(t.frequencyKHz * 10, 8));  // MHz with four decimals
  w.U16(0xFFF0 | 0x2);                       // FEC_outer: RS(204/188)
  w.U8(mod);
  w.U32(BcdDigits(t.symbolRateKs * 10, 7) << 4 | fec);
  w.EndDescriptor(d);
  return w.Take();
}

std::vector<uint8_t> TerrestrialDescriptor(const TuningDef& t) {
  int bw = Lookup(kBandwidth, std::to_string(t.bandwidthMHz).c_str());
  int constellation = Lookup(kConstellation, t.modulation), rate = Lookup(kCodeRate, t.codeRate);
  int guard = Lookup(kGuard, t.guardInterval), mode = Lookup(kMode, t.transmissionMode);
  if (bw == kUnknown || constellation == kUnknown || rate == kUnknown || guard == kUnknown ||
      mode == kUnknown)
    return {};
  CByteWriter w;
  size_t d = w.BeginDescriptor(0x5A);
  // 498000 kHz becomes 49800000; unlike the satellite and cable fields this one is not BCD.
  w.U32(t.frequencyKHz * 100);  // binary, 10 Hz units
  // High priority stream, no time slicing, no MPE-FEC.
  w.U8(uint32_t(bw) << 5 | 0x1F);
  // QAM64 with rate 2/3 gives 0x81.
  w.U8(uint32_t(constellation) << 6 | rate);  // non-hierarchical
  w.U8(uint32_t(guard) << 3 | mode << 1);     // LP code rate unused, no other frequencies
  w.U32(0xFFFFFFFF);
  w.EndDescriptor(d);
  return w.Take();
}

bool TransportStreamEntry(CByteWriter& w, const MultiplexDef& member) {
  std::vector<uint8_t> delivery = DeliveryDescriptor(member.tuning);
  // Checked before the first write, so a failed entry adds nothing to the writer.
  if (delivery.empty()) return false;
  w.U16(member.transportStreamId);
  w.U16(member.originalNetworkId);
  size_t loop = w.BeginLength12(0xF);
  // The descriptor already has its tag and length, so it goes in unchanged.
  w.Bytes(delivery);
  size_t d = w.BeginDescriptor(0x41);  // service_list_descriptor
  for (const ServiceDef& service : member.services) {
    w.U16(service.serviceId);
    w.U8(service.serviceType);
  }
  w.EndDescriptor(d);
  w.EndLength12(loop);
  return true;
}

}  // namespace

std::vector<uint8_t> DeliveryDescriptor(const TuningDef& tuning) {
  switch (tuning.system) {
    case DeliverySystem::DvbS:
    case DeliverySystem::DvbS2:
      return SatelliteDescriptor(tuning);
    case DeliverySystem::DvbC:
      return CableDescriptor(tuning);
    case DeliverySystem::DvbT:
      return TerrestrialDescriptor(tuning);
  }
  return {};
}

std::vector<uint8_t> BuildNit(const MultiplexDef& mux) {
  CByteWriter w;
  size_t networkLoop = w.BeginLength12(0xF);
  size_t d = w.BeginDescriptor(0x40);  // network_name_descriptor
  w.Text(mux.networkName);
  w.EndDescriptor(d);
  w.EndLength12(networkLoop);
  size_t streamLoop = w.BeginLength12(0xF);
  // A single member that cannot be encoded drops the whole table, since a partial NIT would hide a
  // multiplex from receivers.
  for (const MultiplexDef* member : NetworkMembers(mux.networkId))
    if (!TransportStreamEntry(w, *member)) return {};
  w.EndLength12(streamLoop);
  if (!w.Ok()) return {};
  return platform::ts::WriteLongSection({0x40, true, mux.networkId, kVersion, 0, 0}, w.Data());
}

}  // namespace demo
