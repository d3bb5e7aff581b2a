// "Video Capture": the analog capture component around one analog device (AnalogInput.h). Its
// output pin "0" carries the raw pictures (the format of ICaptureFormat in its media type), pin
// "3" the raw sound (only on devices that have sound), both timed in 90 kHz from the start of
// the capture. It captures while the graph runs, on its own streaming thread; tuning and
// routing go to the device at once. A device whose sound is an ALSA capture device of its own
// has it captured beside the pictures (AnalogSound.h) on the same clock; when that device cannot
// be opened the component has no pin "3" and says why in the trace.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/devices/AnalogInput.h"
#include "platform/media/AnalogSound.h"
#include "platform/media/Component.h"
#include "platform/media/IAnalogCapture.h"
#include "platform/media/StreamingThread.h"

namespace platform::media {

class AnalogCapture : public Component,
                      public IAnalogTuner,
                      public ICrossbar,
                      public IAnalogVideoDecoder,
                      public ICaptureFormat {
 public:
  // Opens the analog device of the path; NotFound when there is none, DeviceRemoved when it
  // went away. The component is named `name`.
  static Result Create(const std::string& devicePath, const std::string& name,
                       std::unique_ptr<Component>* out);

  AnalogCapture(std::unique_ptr<AnalogDevice> device, const std::string& name);
  ~AnalogCapture() override;

  Result GetRange(uint32_t* minKHz, uint32_t* maxKHz) override;
  Result SetFrequency(uint32_t kHz) override;
  uint32_t GetFrequency() override;
  bool SignalPresent() override;

  std::vector<AnalogInputInfo> Inputs() override;
  Result Route(size_t input) override;
  int Routed() override;

  Result SetStandard(uint64_t standard) override;

  Result SetFormat(AnalogFormat* format) override;
  AnalogFormat GetFormat() const override;

  Result ChangeState(GraphState from, GraphState to) override;

 private:
  bool Pump();
  void PumpSound();
  void PublishFormat();
  void AddSoundPin();

  std::unique_ptr<AnalogDevice> m_device;
  Pin* m_video;
  Pin* m_sound = nullptr;
  mutable std::mutex m_lock;
  AnalogFormat m_format;
  AnalogSoundFormat m_soundFormat;
  bool m_capturing = false;
  bool m_broken = false;  // streaming thread only
  AnalogCaptureUnit m_unit;
  std::unique_ptr<AnalogSound> m_soundSource;  // the device's ALSA capture device, when open
  bool m_soundBroken = false;  // streaming thread only
  AnalogCaptureUnit m_soundUnit;
  StreamingThread m_thread;
};

}  // namespace platform::media
