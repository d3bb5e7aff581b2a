// A receiver's tuner component: the control nodes (frequency filter, demodulator, LNB values,
// change set) and the signal statistics of one receiver, through platform/devices. Its input
// takes the network provider's antenna link, and answers the signal statistics too; its output
// goes to the capture component of the same receiver (their mediums match only there).
//
// A commit tunes the device: on a satellite receiver with a switch input (SetRange) it first
// sends the switch command for that input, band and polarisation, as the receiver's driver
// does; the capture downstream drops what the device delivers meanwhile and marks the first
// sample of the new multiplex as a discontinuity.
//
// Threading: ITunerControl.h. The component serialises commits; the statistics may be read at
// any time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/devices/Devices.h"
#include "platform/media/Component.h"
#include "platform/media/ITunerControl.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/media/RemovalWatch.h"
#include "platform/media/TuningSpace.h"

namespace platform::media {

class ReceiverTuner : public Component,
                      public IFrequencyFilter,
                      public IDemodulator,
                      public IDeliveryDetails,
                      public ILnbInfo,
                      public ISignalStatistics,
                      public IDeviceControl {
 public:
  ReceiverTuner(ReceiverFacts facts, std::shared_ptr<platform::Device> device, std::string name);
  ~ReceiverTuner() override;

  Pin* Input() const { return m_input; }
  Pin* Output() const { return m_output; }
  const ReceiverFacts& Facts() const { return m_facts; }

  // IFrequencyFilter
  Result SetFrequency(int32_t kHz) override { return Put(&Settings::frequency, kHz); }
  Result SetPolarity(int32_t code) override;
  Result SetRange(int32_t range) override;
  Result SetBandwidth(int32_t mHz) override { return Put(&Settings::bandwidth, mHz); }
  int32_t GetFrequency() const override { return Get(&Settings::frequency); }
  int32_t GetPolarity() const override { return Get(&Settings::polarity); }
  int32_t GetRange() const override { return Get(&Settings::range); }
  int32_t GetBandwidth() const override { return Get(&Settings::bandwidth); }
  // IDemodulator
  Result SetModulation(int32_t code) override { return Put(&Settings::modulation, code); }
  Result SetSpectralInversion(int32_t code) override { return Put(&Settings::inversion, code); }
  Result SetSymbolRate(int32_t kSymbols) override { return Put(&Settings::symbolRate, kSymbols); }
  int32_t GetModulation() const override { return Get(&Settings::modulation); }
  int32_t GetSpectralInversion() const override { return Get(&Settings::inversion); }
  int32_t GetSymbolRate() const override { return Get(&Settings::symbolRate); }
  // IDeliveryDetails
  Result SetDeliveryDetails(const platform::DeliveryDetails& details) override;
  platform::DeliveryDetails GetDeliveryDetails() const override;
  // ILnbInfo
  Result SetLowOscillator(int32_t kHz) override { return Put(&Settings::lowOscillator, kHz); }
  Result SetHighOscillator(int32_t kHz) override { return Put(&Settings::highOscillator, kHz); }
  Result SetSwitchFrequency(int32_t kHz) override { return Put(&Settings::lnbSwitch, kHz); }
  int32_t GetLowOscillator() const override { return Get(&Settings::lowOscillator); }
  int32_t GetHighOscillator() const override { return Get(&Settings::highOscillator); }
  int32_t GetSwitchFrequency() const override { return Get(&Settings::lnbSwitch); }
  // ISignalStatistics
  Result GetSignalStrength(int32_t* strength) override;
  Result GetSignalQuality(int32_t* quality) override;
  Result GetSignalPresent(bool* present) override;
  Result GetSignalLocked(bool* locked) override;
  // IDeviceControl
  Result BeginChanges() override { return Result::Ok; }
  Result VerifyChanges() override;
  Result ApplyChanges() override;
  std::string RefusedByDriver() const override { return m_device->RefusedByDriver(); }

 private:
  struct Settings {
    int32_t frequency = kNotSet, polarity = kNotSet, range = kNotSet, bandwidth = kNotSet;
    int32_t modulation = kNotSet, inversion = kNotSet, symbolRate = kNotSet;
    int32_t lowOscillator = kNotSet, highOscillator = kNotSet, lnbSwitch = kNotSet;
    platform::DeliveryDetails details;
  };

  Result Put(int32_t Settings::*field, int32_t value);
  int32_t Get(int32_t Settings::*field) const;
  Settings Current() const;
  platform::TuneRequest DeviceRequest(const Settings& s) const;
  platform::GroundSystem GroundSystemOfTuner() const;
  Result Tune(const Settings& s);
  // One value of the device's signal status (all zero once the receiver is gone).
  template <class T, class F>
  Result SignalValue(T* out, F platform::SignalStatus::*field);

  const ReceiverFacts m_facts;
  std::shared_ptr<platform::Device> m_device;
  RemovalWatch m_removal;
  Pin* m_input;
  Pin* m_output;
  mutable std::mutex m_lock;  // m_settings
  Settings m_settings;
  std::mutex m_commitLock;  // one tuning at a time
};

}  // namespace platform::media
