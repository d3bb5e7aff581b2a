// Tuning spaces and tune requests: what the engine hands a network provider to tune a receiver.
// Plain values; the engine keeps its own copy of a tuning space, sets its satellite values and
// makes requests from it.
//
// The numeric codes of modulation, polarisation and spectral inversion are the broadcast
// driver architecture's, which the engine and the service records store; kNotSet (-1) marks a
// value that was not given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/Guid.h"

namespace platform::media {

inline constexpr int32_t kNotSet = -1;

enum ModulationCode : int32_t {
  kModulation16Qam = 1,
  kModulation32Qam = 2,
  kModulation64Qam = 3,
  kModulation128Qam = 7,
  kModulation256Qam = 11,
  kModulationQpsk = 20,
  kModulationDvbS2 = 23,  // what the service records store for DVB-S2
  kModulation8Psk = 27,
};

// 1 horizontal, 2 vertical, 3 circular left, 4 circular right (as platform::Polarisation).
enum PolarisationCode : int32_t {
  kPolarisationH = 1,
  kPolarisationV = 2,
  kPolarisationL = 3,
  kPolarisationR = 4,
};

enum SpectralInversionCode : int32_t {
  kInversionAutomatic = 1,
  kInversionNormal = 2,
  kInversionInverted = 3,
};

enum class TuningNetwork { DvbS, DvbC, DvbT };

struct TuningSpace {
  std::string uniqueName;  // what the engine looks a space up by ("Zorb-DVB-S", ...)
  std::string friendlyName;
  TuningNetwork network = TuningNetwork::DvbS;
  Guid networkType;  // class id of the network provider that takes its requests
  // Satellite spaces: the LNB's values (kHz) and the spectral inversion.
  int32_t spectralInversion = kNotSet;
  int32_t lowOscillatorKHz = kNotSet;
  int32_t highOscillatorKHz = kNotSet;
  int32_t lnbSwitchKHz = kNotSet;
};

// Where a multiplex is: the locator of a tune request.
struct Locator {
  int32_t carrierFrequencyKHz = kNotSet;
  int32_t symbolRate = kNotSet;    // kSymbols/s (satellite, cable)
  int32_t modulation = kNotSet;    // ModulationCode
  int32_t polarisation = kNotSet;  // PolarisationCode (satellite)
  int32_t bandwidthMHz = kNotSet;  // terrestrial; 0 lets the tuner choose
};

struct DvbTuneRequest {
  TuningSpace space;  // the space the request was made from
  int32_t onid = kNotSet, tsid = kNotSet, sid = kNotSet;
  std::optional<Locator> locator;
};

// A request of the space, with no ids and no locator yet.
DvbTuneRequest MakeTuneRequest(const TuningSpace& space);

// The tuning spaces this system offers, one per network ("Zorb-DVB-S", "Zorb-DVB-C",
// "Zorb-DVB-T"), each naming the network provider of its network.
std::vector<TuningSpace> SystemTuningSpaces();
// The system tuning space of that unique name; false when there is none.
bool FindSystemTuningSpace(std::string_view uniqueName, TuningSpace* out);

}  // namespace platform::media
