/*
 * Collects tuning values one by one and sends them to the receiver as a single request when they
 * are committed. The setters change only m_settings, under m_lock; ApplyChanges checks them, takes
 * m_commitLock, has the connected capture drop packets, and lets Tune translate a copy through
 * DeviceRequest and hand it to the device. The signal getters, reached on the component or through
 * its input pin, ask the device directly and take neither lock. The removal watch decides whether
 * a failure is reported as DeviceRemoved.
 */
#include "platform/media/ReceiverTuner.h"

#include "platform/devices/Diseqc.h"
#include "platform/media/ClassIds.h"
#include "platform/media/ReceiverCapture.h"
#include "platform/trace/Trace.h"

namespace platform::media {
namespace {

// The tuner's input: the antenna link from the network provider, which also answers the
// signal statistics (the engine asks the pin for the lock).
class TunerInputPin : public Pin, public ISignalStatistics {
 public:
  TunerInputPin(ReceiverTuner& tuner)
      : Pin(tuner, "Input", PinDirection::Input, {MediaType::Of(MediaKind::AntennaSignal)}),
        m_tuner(tuner) {}
  Result GetSignalStrength(int32_t* v) override { return m_tuner.GetSignalStrength(v); }
  Result GetSignalQuality(int32_t* v) override { return m_tuner.GetSignalQuality(v); }
  Result GetSignalPresent(bool* v) override { return m_tuner.GetSignalPresent(v); }
  Result GetSignalLocked(bool* v) override { return m_tuner.GetSignalLocked(v); }

 private:
  ReceiverTuner& m_tuner;
};

// The quadrature amplitude modulation order the device layer takes for a modulation code;
// 0 (any) for the others.
uint32_t QamOrder(int32_t code) {
  switch (code) {
    case kModulation16Qam: return 16;
    case kModulation32Qam: return 32;
    case kModulation64Qam: return 64;
    case kModulation128Qam: return 128;
    case kModulation256Qam: return 256;
    default: return 0;
  }
}

// The decoded input is thrown away: it only proves that the value names a switch input, and
// DeviceRequest later passes the undecoded range on.
bool ValidRange(int32_t range) {
  platform::diseqc::SwitchInput input;
  return range == kNotSet || platform::diseqc::SwitchInputOfRange(range, &input);
}

// Code 0 is accepted here, but DeviceRequest forwards only 1 to 4, so 0 leaves the request's
// polarisation at its default just as kNotSet does.
bool ValidPolarity(int32_t code) { return code == kNotSet || (code >= 0 && code <= 4); }

}  // namespace

// m_removal is built from m_facts, not from the parameter, which is already moved from by then.
// This relies on m_facts being declared before m_removal.
ReceiverTuner::ReceiverTuner(ReceiverFacts facts, std::shared_ptr<platform::Device> device,
                             std::string name)
    : Component(clsid::ReceiverTuner, std::move(name)),
      m_facts(std::move(facts)),
      m_device(std::move(device)),
      m_removal(m_facts.hardwareId) {
  m_input = AddPin(std::make_unique<TunerInputPin>(*this));
  m_output = AddPin(std::make_unique<Pin>(*this, "Output", PinDirection::Output,
                                          std::vector{MediaType::Of(MediaKind::TunerStream)}));
  m_output->SetMediums({m_facts.medium});
}

ReceiverTuner::~ReceiverTuner() = default;

// The member pointer lets the integer setters share one locked write. Nothing is checked here, so
// a setter with a restricted range has to refuse bad values before it calls this.
Result ReceiverTuner::Put(int32_t Settings::*field, int32_t value) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_settings.*field = value;
  return Result::Ok;
}

int32_t ReceiverTuner::Get(int32_t Settings::*field) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_settings.*field;
}

// Copies the whole set under one lock, so a tuning works on values that cannot change halfway
// while the setters stay usable.
ReceiverTuner::Settings ReceiverTuner::Current() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_settings;
}

Result ReceiverTuner::SetDeliveryDetails(const platform::DeliveryDetails& details) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_settings.details = details;
  return Result::Ok;
}

platform::DeliveryDetails ReceiverTuner::GetDeliveryDetails() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_settings.details;
}

Result ReceiverTuner::SetPolarity(int32_t code) {
  if (!ValidPolarity(code)) return Result::InvalidArg;
  return Put(&Settings::polarity, code);
}

Result ReceiverTuner::SetRange(int32_t range) {
  if (!ValidRange(range)) return Result::InvalidArg;
  return Put(&Settings::range, range);
}

// Only the frequency is mandatory: 0 or less is refused, while an unset polarity passes and
// DeviceRequest leaves it out.
Result ReceiverTuner::VerifyChanges() {
  Settings s = Current();
  return s.frequency > 0 && ValidPolarity(s.polarity) ? Result::Ok : Result::InvalidArg;
}

Result ReceiverTuner::ApplyChanges() {
  Result r = VerifyChanges();
  if (Failed(r)) {
    TraceErr("%s: no frequency to tune to", Name().c_str());
    return r;
  }
  // Held from BeginRetune to EndRetune. If two commits overlapped, the first EndRetune would let
  // the capture accept packets while the second tuning was still under way.
  std::lock_guard<std::mutex> commit(m_commitLock);
  // The capture of the same receiver drops the old multiplex's packets meanwhile.
  Pin* peer = m_output->ConnectedTo();
  // The output may be unconnected or lead to another kind of component; the tuning then goes ahead
  // without a capture to notify.
  auto* capture = peer ? dynamic_cast<ReceiverCapture*>(&peer->Owner()) : nullptr;
  if (capture) capture->BeginRetune();
  r = Tune(Current());
  // Reached after a failed tuning too, since the capture would otherwise go on dropping what
  // arrives.
  if (capture) capture->EndRetune();
  return r;
}

// Numeric settings that are not positive are left out, so the defaults of TuneRequest stand for
// them. The frequency is copied unchecked, because VerifyChanges has already required it to be
// positive.
platform::TuneRequest ReceiverTuner::DeviceRequest(const Settings& s) const {
  platform::TuneRequest t;
  t.frequencyKHz = static_cast<uint32_t>(s.frequency);
  // The code is cast straight to the enumeration, so the two numberings must stay in step.
  if (s.polarity >= 1 && s.polarity <= 4) t.polarisation = static_cast<Polarisation>(s.polarity);
  if (s.lnbSwitch > 0) t.lnbSwitchKHz = static_cast<uint32_t>(s.lnbSwitch);
  if (s.lowOscillator > 0) t.lowOscillatorKHz = static_cast<uint32_t>(s.lowOscillator);
  if (s.highOscillator > 0) t.highOscillatorKHz = static_cast<uint32_t>(s.highOscillator);
  if (s.symbolRate > 0) t.symbolRate = static_cast<uint32_t>(s.symbolRate);
  if (!m_facts.satellite) t.modulation = QamOrder(s.modulation);
  // An unset or unknown inversion code ends up as Auto.
  t.inversion = s.inversion == kInversionNormal     ? platform::Inversion::Off
                : s.inversion == kInversionInverted ? platform::Inversion::On
                                                    : platform::Inversion::Auto;
  // Must come before the satellite branch, which may overwrite details.modulation; copied later,
  // the stored details would undo that.
  t.details = s.details;
  // The satellite system follows the modulation, as the service records store it; the
  // details tell the rest (a DVB-S2 record's modulation, which its code does not give).
  if (m_facts.satellite) {
    // For example, kModulation8Psk selects DvbS2 and also forces Psk8 below, whereas
    // kModulationDvbS2 selects DvbS2 and keeps the modulation from the details.
    t.satelliteSystem = s.modulation == kModulationQpsk ? platform::SatelliteSystem::DvbS
                        : s.modulation == kModulationDvbS2 || s.modulation == kModulation8Psk
                            ? platform::SatelliteSystem::DvbS2
                            : platform::SatelliteSystem::Any;
    if (s.modulation == kModulation8Psk) t.details.modulation = platform::PskModulation::Psk8;
  } else {
    t.groundSystem = GroundSystemOfTuner();
  }
  if (s.bandwidth > 0) t.bandwidthMHz = static_cast<uint32_t>(s.bandwidth);
  // The device layer sends the committed-switch command of a switch-input range itself.
  if (m_facts.satellite) t.inputRange = s.range;
  return t;
}

// A combined cable and terrestrial box has one tuner component per network, named after it;
// the other receivers have one network and leave it to the device.
platform::GroundSystem ReceiverTuner::GroundSystemOfTuner() const {
  if (m_facts.tunerNames.size() < 2) return platform::GroundSystem::Any;
  // The position in tunerNames decides: entry 0 is cable, entry 1 terrestrial. The component's
  // name must equal the entry exactly, or the choice is left to the device.
  if (Name() == m_facts.tunerNames[0]) return platform::GroundSystem::Cable;
  if (Name() == m_facts.tunerNames[1]) return platform::GroundSystem::Terrestrial;
  return platform::GroundSystem::Any;
}

Result ReceiverTuner::Tune(const Settings& s) {
  if (m_removal.Removed()) {
    TraceErr("%s: the receiver was removed", Name().c_str());
    return Result::DeviceRemoved;
  }
  platform::TuneRequest request = DeviceRequest(s);
  if (m_device->Tune(request)) {
    TraceInfo("%s: tuned to %u kHz", Name().c_str(), request.frequencyKHz);
    return Result::Ok;
  }
  TraceErr("%s: cannot tune to %u kHz", Name().c_str(), request.frequencyKHz);
  // Asked again because the receiver can go away during the tuning, and the caller should then see
  // DeviceRemoved instead of a plain failure.
  return m_removal.Removed() ? Result::DeviceRemoved : Result::Fail;
}

template <class T, class F>
Result ReceiverTuner::SignalValue(T* out, F platform::SignalStatus::*field) {
  // A null target is refused before the device is asked.
  if (!out) return Result::NullPointer;
  platform::SignalStatus status = m_device->GetSignal();
  Result r = Result::Ok;
  // Checked after the read, so that a receiver that went away meanwhile yields a zeroed value with
  // DeviceRemoved instead of whatever the read returned.
  if (m_removal.Removed()) {
    status = platform::SignalStatus{};
    r = Result::DeviceRemoved;
  }
  *out = static_cast<T>(status.*field);
  return r;
}

Result ReceiverTuner::GetSignalStrength(int32_t* strength) {
  return SignalValue(strength, &platform::SignalStatus::strength);
}

Result ReceiverTuner::GetSignalQuality(int32_t* quality) {
  return SignalValue(quality, &platform::SignalStatus::quality);
}

Result ReceiverTuner::GetSignalPresent(bool* present) {
  return SignalValue(present, &platform::SignalStatus::present);
}

Result ReceiverTuner::GetSignalLocked(bool* locked) {
  return SignalValue(locked, &platform::SignalStatus::locked);
}

}  // namespace platform::media
