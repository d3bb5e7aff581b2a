/*
 * Turns one analog device into a graph component whose output pins carry timed pictures and sound.
 * ChangeState starts and stops the device, the optional separate sound source and the streaming
 * thread. On that thread Pump first drains the waiting sound blocks, then reads one unit from the
 * device and delivers it. Tuner, input and standard calls go straight to the device on the
 * caller's thread. SetFormat and GetFormat share m_format under m_lock.
 */
#include "platform/media/AnalogCapture.h"

#include <algorithm>
#include <cerrno>

#include "platform/media/ClassIds.h"
#include "platform/media/MediaTrace.h"

namespace platform::media {

namespace {

// Multiplies before dividing to keep precision: 33366 us gives 300294 / 100 = 3002 ticks, while
// dividing first would give 2997.
int64_t To90kHz(int64_t us) { return us * 9 / 100; }

}  // namespace

Result AnalogCapture::Create(const std::string& devicePath, const std::string& name,
                             std::unique_ptr<Component>* out) {
  if (!out) return Result::NullPointer;
  int error = 0;
  std::unique_ptr<AnalogDevice> device = OpenAnalogDevice(devicePath, &error);
  // Only ENODEV is told apart; every other open error comes back as NotFound. On failure *out is
  // left as it was.
  if (!device) return error == ENODEV ? Result::DeviceRemoved : Result::NotFound;
  *out = std::make_unique<AnalogCapture>(std::move(device), name);
  return Result::Ok;
}

AnalogCapture::AnalogCapture(std::unique_ptr<AnalogDevice> device, const std::string& name)
    : Component(clsid::AnalogCapture, name),
      m_device(std::move(device)),
      m_thread([this] { return Pump(); }) {
  m_video = AddPin(std::make_unique<Pin>(*this, "0", PinDirection::Output,
                                         std::vector{MediaType::Of(MediaKind::RawVideo)}));
  if (m_device->HasSound()) AddSoundPin();
  // The device's own default until the graph sets one.
  AnalogFormat format;
  // A refusal is not fatal: m_format then keeps its default values, and those are published.
  if (m_device->SetFormat(&format)) m_format = format;
  PublishFormat();
}

AnalogCapture::~AnalogCapture() {
  // The thread goes first because Pump reads from the device and the sound source, which must
  // outlive its last pass.
  m_thread.StopAndWait();
  if (m_capturing) m_device->StopCapture();
}

// With an empty PCM name the sound comes out of the device's own Read, in the device's format.
// Otherwise a separate source supplies it, and its fixed format replaces the device's. The early
// return leaves both m_sound and m_soundSource null, so a set m_soundSource implies a set m_sound;
// PumpSound relies on this.
void AnalogCapture::AddSoundPin() {
  m_soundFormat = m_device->SoundFormat();
  const std::string pcm = m_device->SoundCaptureDevice();
  if (!pcm.empty()) {
    auto source = std::make_unique<AnalogSound>(pcm);
    std::string why;
    if (!source->Open(&why)) {
      trace::Error("%s: the sound device %s of %s cannot be opened (%s): no sound",
                   Name().c_str(), pcm.c_str(), m_device->Path().c_str(), why.c_str());
      return;
    }
    m_soundSource = std::move(source);
    m_soundFormat = AnalogSound::Format();
  }
  MediaType sound = MediaType::Of(MediaKind::RawAudio);
  sound.audio = AudioFormat{m_soundFormat.sampleRate, m_soundFormat.channels, 0};
  m_sound = AddPin(std::make_unique<Pin>(*this, "3", PinDirection::Output, std::vector{sound}));
}

// SetFormat calls this with m_lock held, so it must not take that non-recursive lock itself.
void AnalogCapture::PublishFormat() {
  MediaType type = MediaType::Of(MediaKind::RawVideo);
  VideoFormat v;
  v.width = m_format.width;
  v.height = m_format.height;
  v.aspectX = 4;
  v.aspectY = 3;
  // Frame time in units of 100 ns: 25 pictures per second give 400000. The lower bound of 1
  // prevents a division by zero when the rate is not set.
  v.frameTime100ns = 10000000 / std::max(1, m_format.framesPerSecond);
  v.pixel = m_format.pixel;
  type.video = v;
  m_video->SetMediaTypes({type});
}

Result AnalogCapture::GetRange(uint32_t* minKHz, uint32_t* maxKHz) {
  if (!minKHz || !maxKHz) return Result::NullPointer;
  AnalogTunerRange range;
  if (!m_device->GetTunerRange(&range)) return Result::NotAvailable;
  *minKHz = range.minKHz;
  *maxKHz = range.maxKHz;
  return Result::Ok;
}

Result AnalogCapture::SetFrequency(uint32_t kHz) {
  AnalogTunerRange range;
  if (!m_device->GetTunerRange(&range)) return Result::NotAvailable;
  // Both ends of the range are allowed. A device that reports no tuner range has already been
  // answered with NotAvailable.
  if (kHz < range.minKHz || kHz > range.maxKHz) return Result::InvalidArg;
  return m_device->SetFrequency(kHz) ? Result::Ok : Result::IoError;
}

uint32_t AnalogCapture::GetFrequency() { return m_device->GetFrequency(); }

bool AnalogCapture::SignalPresent() { return m_device->SignalPresent(); }

std::vector<AnalogInputInfo> AnalogCapture::Inputs() { return m_device->Inputs(); }

Result AnalogCapture::Route(size_t input) {
  if (input >= m_device->Inputs().size()) return Result::InvalidArg;
  return m_device->SelectInput(input) ? Result::Ok : Result::IoError;
}

int AnalogCapture::Routed() { return m_device->CurrentInput(); }

Result AnalogCapture::SetStandard(uint64_t standard) {
  return m_device->SetStandard(standard) ? Result::Ok : Result::NotAvailable;
}

Result AnalogCapture::SetFormat(AnalogFormat* format) {
  if (!format) return Result::NullPointer;
  // The pin's media type is replaced below, so nothing may be connected to it or streaming from
  // it.
  if (State() != GraphState::Stopped || m_video->IsConnected()) return Result::WrongState;
  // Works on a copy, so the caller's format stays untouched when the device refuses. On success
  // the caller gets back whatever the device left in the copy.
  AnalogFormat wanted = *format;
  if (!m_device->SetFormat(&wanted)) return Result::TypeRejected;
  *format = wanted;
  std::lock_guard<std::mutex> guard(m_lock);
  m_format = wanted;
  PublishFormat();
  return Result::Ok;
}

AnalogFormat AnalogCapture::GetFormat() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_format;
}

// Expects to pass through Paused in both directions: leaving Running only stops the thread, and
// the capture itself ends in the step from Paused to Stopped.
Result AnalogCapture::ChangeState(GraphState from, GraphState to) {
  if (from == GraphState::Stopped && to == GraphState::Paused) {
    if (!m_device->StartCapture()) {
      trace::Error("%s: the capture does not start", Name().c_str());
      return Result::IoError;
    }
    // The device must be started first, since its capture origin is the zero point for the sound
    // times. If the sound fails to start, the device is stopped again so that the step leaves
    // nothing running.
    if (m_soundSource && !m_soundSource->Start(m_device->CaptureOriginUs())) {
      m_device->StopCapture();
      return Result::IoError;
    }
    m_capturing = true;
    m_broken = false;
    m_soundBroken = false;
  } else if (to == GraphState::Running) {
    if (!m_thread.Start()) return Result::Fail;
  } else if (from == GraphState::Running) {
    m_thread.Stop();
  } else if (to == GraphState::Stopped) {
    // Waits for the thread before stopping what it reads from, so no Pump is inside a Read at that
    // moment.
    m_thread.StopAndWait();
    if (m_soundSource) m_soundSource->Stop();
    m_device->StopCapture();
    m_capturing = false;
  }
  return Result::Ok;
}

// One pass of the streaming thread. A read that yields nothing without failing returns true, just
// like a delivery. A failed read sets m_broken, so the event is sent once and later passes end at
// once until the next start from Stopped.
bool AnalogCapture::Pump() {
  if (m_broken) return false;
  PumpSound();
  bool failed = false;
  if (!m_device->Read(&m_unit, &failed)) {
    if (failed) {
      m_broken = true;
      NotifyEvent(GraphEventCode::SourceError, Result::IoError);
      return false;
    }
    return true;
  }
  Sample s;
  // The sample only points into m_unit, whose bytes the next Read may replace.
  s.data = m_unit.data.data();
  s.size = m_unit.data.size();
  s.pts = To90kHz(m_unit.timeUs);
  if (m_unit.kind == AnalogCaptureUnit::Kind::Picture) {
    m_video->Deliver(s);
  } else if (m_sound) {
    m_sound->Deliver(s);
  }
  return true;
}

// The sound blocks captured meanwhile; the picture read waits at most about a picture's time,
// so they go out at least that often, each with its own time.
void AnalogCapture::PumpSound() {
  if (!m_soundSource || m_soundBroken) return;
  bool failed = false;
  while (m_soundSource->Read(&m_soundUnit, &failed)) {
    if (m_soundUnit.timeUs < 0) continue;  // from before the capture's start
    Sample s;
    s.data = m_soundUnit.data.data();
    s.size = m_soundUnit.data.size();
    s.pts = To90kHz(m_soundUnit.timeUs);
    m_sound->Deliver(s);
  }
  // Lost sound does not stop the pictures: Pump ignores the outcome here, and m_soundBroken keeps
  // the event from being repeated.
  if (failed) {
    m_soundBroken = true;
    NotifyEvent(GraphEventCode::SourceError, Result::IoError);
  }
}

}  // namespace platform::media
