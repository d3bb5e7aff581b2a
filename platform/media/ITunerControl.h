// The control nodes of a receiver's tuner component: frequency filter, demodulator, LNB
// values, signal statistics and the change set that applies them.
//
// Values are written one at a time and take effect together at ApplyChanges, which tunes the
// receiver; written values stay for later commits (the input range put before a tune request
// is used by it). BeginChanges opens a change set, VerifyChanges tests it without tuning.
//
// Threading: any thread, but not a streaming thread's callback: ApplyChanges waits for the
// receiver to retune. The component serialises the calls.
#pragma once

#include <cstdint>

#include "platform/devices/Devices.h"
#include "platform/media/Result.h"

namespace platform::media {

class IFrequencyFilter {
 public:
  virtual ~IFrequencyFilter() = default;
  virtual Result SetFrequency(int32_t kHz) = 0;
  // PolarisationCode, or kNotSet to keep the receiver's last one.
  virtual Result SetPolarity(int32_t code) = 0;
  // The satellite switch input: position (0 A, 1 B) in the low byte, option (0 A, 1 B) in the
  // second byte; kNotSet for a dish without switch. InvalidArg for anything else.
  virtual Result SetRange(int32_t range) = 0;
  virtual Result SetBandwidth(int32_t mHz) = 0;  // terrestrial; 0 or kNotSet: any
  virtual int32_t GetFrequency() const = 0;
  virtual int32_t GetPolarity() const = 0;
  virtual int32_t GetRange() const = 0;
  virtual int32_t GetBandwidth() const = 0;
};

class IDemodulator {
 public:
  virtual ~IDemodulator() = default;
  virtual Result SetModulation(int32_t code) = 0;         // ModulationCode or kNotSet
  virtual Result SetSpectralInversion(int32_t code) = 0;  // SpectralInversionCode or kNotSet
  virtual Result SetSymbolRate(int32_t kSymbols) = 0;     // kNotSet: any
  virtual int32_t GetModulation() const = 0;
  virtual int32_t GetSpectralInversion() const = 0;
  virtual int32_t GetSymbolRate() const = 0;
};

// What a tuning knows of its multiplex beyond the values above: the second-generation system
// and the carrier's modulation, roll-off, code rate and pipe (platform::DeliveryDetails). Like
// the input range it is the engine's to put before a tune request, which leaves it as it is.
class IDeliveryDetails {
 public:
  virtual ~IDeliveryDetails() = default;
  virtual Result SetDeliveryDetails(const platform::DeliveryDetails& details) = 0;
  virtual platform::DeliveryDetails GetDeliveryDetails() const = 0;
};

class ILnbInfo {
 public:
  virtual ~ILnbInfo() = default;
  virtual Result SetLowOscillator(int32_t kHz) = 0;  // kNotSet: a universal LNB's value
  virtual Result SetHighOscillator(int32_t kHz) = 0;
  virtual Result SetSwitchFrequency(int32_t kHz) = 0;
  virtual int32_t GetLowOscillator() const = 0;
  virtual int32_t GetHighOscillator() const = 0;
  virtual int32_t GetSwitchFrequency() const = 0;
};

// Strength and quality 0..100. DeviceRemoved once the receiver is gone; the values are then
// 0 and false.
class ISignalStatistics {
 public:
  virtual ~ISignalStatistics() = default;
  virtual Result GetSignalStrength(int32_t* strength) = 0;
  virtual Result GetSignalQuality(int32_t* quality) = 0;
  virtual Result GetSignalPresent(bool* present) = 0;
  virtual Result GetSignalLocked(bool* locked) = 0;
};

class IDeviceControl {
 public:
  virtual ~IDeviceControl() = default;
  virtual Result BeginChanges() = 0;
  // InvalidArg when the values cannot make a tuning (no frequency).
  virtual Result VerifyChanges() = 0;
  // Tunes the receiver with the values. A tuning that finds no signal succeeds (the signal
  // statistics tell); InvalidArg as VerifyChanges, Fail when the receiver refuses the tuning
  // (outside its range), DeviceRemoved when it is gone.
  virtual Result ApplyChanges() = 0;
  // What the receiver's driver is known to refuse of the last ApplyChanges, which then failed
  // (a value named for the user); empty otherwise.
  virtual std::string RefusedByDriver() const { return {}; }
};

}  // namespace platform::media
