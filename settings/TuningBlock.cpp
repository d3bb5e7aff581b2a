/*
 * Translates a tuning block's numeric codes into the platform::TuneRequest handed to the device
 * layer. TuneRequestOfBlock fills the fields common to the network types first, then branches on
 * the type; the satellite branch goes through SetSatellite, which also needs the LNB record. The
 * helpers keep no state and report no errors: a code without a translation becomes 0, Auto or Any.
 */
#include "settings/TuningBlock.h"

#include "settings/Lnb.h"
#include "settings/TransponderFile.h"

namespace {

constexpr int kSatellite = 1;
constexpr int kCable = 2;
constexpr int kTerrestrial = 3;

// A plain cast would turn -1 into 4294967295, so negative values become 0 instead.
uint32_t Unsigned(LONG value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

uint32_t QamOrder(LONG modulation) {
  switch (modulation) {
    case tuning::kModulationQam16: return 16;
    case tuning::kModulationQam32: return 32;
    case tuning::kModulationQam64: return 64;
    case tuning::kModulationQam128: return 128;
    case tuning::kModulationQam256: return 256;
    default: return 0;
  }
}

platform::Inversion InversionOf(LONG inversion) {
  if (inversion == tuning::kInversionNormal) return platform::Inversion::Off;
  if (inversion == tuning::kInversionInverted) return platform::Inversion::On;
  return platform::Inversion::Auto;
}

uint32_t BandwidthMHz(LONG index) {
  // The three fixed bandwidth codes are consecutive, so adding 5 gives the MHz: index 1 gives 6
  // and index 3 gives 8. Index 4 (automatic) falls outside the range and gives 0.
  return index >= tuning::kBandwidth6MHz && index <= tuning::kBandwidth8MHz
             ? static_cast<uint32_t>(5 + index)
             : 0;
}

void SetSatellite(const DVBParam& block, const CLnb& lnb, BOOL useInputRange,
                  platform::TuneRequest& r) {
  // The cast relies on the enum's values matching the block's codes 1..4. Any other code leaves
  // the request's initial polarisation in place.
  if (block.lPolarisation >= 1 && block.lPolarisation <= 4)
    r.polarisation = static_cast<platform::Polarisation>(block.lPolarisation);
  r.lowOscillatorKHz = Unsigned(lnb.LowOscillator);
  r.highOscillatorKHz = Unsigned(lnb.HighOscillator);
  r.lnbSwitchKHz = Unsigned(lnb.LNBSwitch);
  r.inputRange = useInputRange ? lnb.PositionOption : -1;
  // 23 is a VSB code among the modulation types; the satellite lists use it for DVB-S2.
  const bool psk8 = block.lModulation == tuning::kModulation8Psk;
  r.satelliteSystem = block.lModulation == tuning::kModulationDvbS2 || psk8
                          ? platform::SatelliteSystem::DvbS2
                      : block.lModulation == tuning::kModulationQpsk ? platform::SatelliteSystem::DvbS
                                                                     : platform::SatelliteSystem::Any;
  // This overrides the modulation that came with the delivery details, so r.details has to be
  // assigned before SetSatellite runs.
  if (psk8) r.details.modulation = platform::PskModulation::Psk8;
  r.symbolRate = Unsigned(block.lSymbolRate);
}

}  // namespace

platform::TuneRequest TuneRequestOfBlock(int networkType, const DVBParam& block, const CLnb* lnb,
                                         BOOL useInputRange) {
  platform::TuneRequest r;
  r.frequencyKHz = Unsigned(block.lFrequency);
  r.inversion = InversionOf(block.lSpectralInversion);
  r.details = DeliveryDetailsOf(block);
  if (networkType == kSatellite) {
    const CLnb defaults;
    SetSatellite(block, lnb ? *lnb : defaults, useInputRange, r);
  } else if (networkType == kTerrestrial) {
    r.groundSystem = platform::GroundSystem::Terrestrial;
    // For terrestrial blocks lSymbolRate holds the bandwidth index, not a rate: 2 here means 7
    // MHz.
    r.bandwidthMHz = BandwidthMHz(block.lSymbolRate);
    r.modulation = QamOrder(block.lModulation);
  } else if (networkType == kCable) {
    r.groundSystem = platform::GroundSystem::Cable;
    r.symbolRate = Unsigned(block.lSymbolRate);
    r.modulation = QamOrder(block.lModulation);
  }
  return r;
}
