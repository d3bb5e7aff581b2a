/*
 * Packs what is known of a multiplex beyond the plain tuning fields into two reserved words of the
 * stored block, and unpacks it again. Writing and reading share the same shifts and flag bits, so
 * a change to one side alone would misread existing files. Reading maps codes outside the known
 * enum values to Any instead of casting them blindly. The header only forward-declares the details
 * type, so callers need the devices header as well.
 */
#include "si/DVBParam.h"

#include <cstdint>

#include "platform/devices/Devices.h"

namespace {

constexpr uint32_t kSecondGeneration = 1u << 0;
constexpr uint32_t kStreamIdGiven = 1u << 1;
constexpr int kModulationShift = 4, kRollOffShift = 8, kInnerFecShift = 12;

// Each field is four bits wide. Put masks the value too, so an oversized one cannot spill into its
// neighbour.
uint32_t Field(uint32_t word, int shift) { return (word >> shift) & 0xF; }
template <class E>
uint32_t Put(E value, int shift) { return (uint32_t(value) & 0xF) << shift; }

platform::PskModulation ModulationOf(uint32_t code) {
  return code <= uint32_t(platform::PskModulation::Apsk32) ? platform::PskModulation(code)
                                                           : platform::PskModulation::Any;
}

platform::RollOff RollOffOf(uint32_t code) {
  return code <= uint32_t(platform::RollOff::R20) ? platform::RollOff(code) : platform::RollOff::Any;
}

}  // namespace

platform::CodeRate CodeRateOfCode(uint32_t code) {
  // None lies apart from the run of real rates and needs its own test: 9 passes, 10 to 14 become
  // Any, 15 passes.
  return code <= uint32_t(platform::CodeRate::R9_10) || code == uint32_t(platform::CodeRate::None)
             ? platform::CodeRate(code)
             : platform::CodeRate::Any;
}

platform::DeliveryDetails DeliveryDetailsOf(const DVBParam& block) {
  const uint32_t word = uint32_t(block.lReserved[kDeliveryDetailsWord]);
  platform::DeliveryDetails d;
  d.secondGeneration = (word & kSecondGeneration) != 0;
  d.modulation = ModulationOf(Field(word, kModulationShift));
  d.rollOff = RollOffOf(Field(word, kRollOffShift));
  d.innerFec = CodeRateOfCode(Field(word, kInnerFecShift));
  if (word & kStreamIdGiven) d.streamId = uint32_t(block.lReserved[kStreamIdWord]);
  return d;
}

void SetDeliveryDetails(DVBParam& block, const platform::DeliveryDetails& d) {
  // The word is built from zero, so details stored earlier are replaced, not merged. Second
  // generation with code rate 3 and zero in the other fields gives 0x3001; a stream id adds bit 1,
  // making 0x3003.
  uint32_t word = (d.secondGeneration ? kSecondGeneration : 0) |
                  Put(d.modulation, kModulationShift) | Put(d.rollOff, kRollOffShift) |
                  Put(d.innerFec, kInnerFecShift);
  // The flag bit tells stream id 0 from no stream id, since the id word is 0 in both cases.
  const bool stream = d.streamId != platform::kAnyStream;
  if (stream) word |= kStreamIdGiven;
  block.lReserved[kDeliveryDetailsWord] = LONG(word);
  block.lReserved[kStreamIdWord] = stream ? LONG(d.streamId) : 0;
}
