// The analog part of a virtual hybrid receiver (see VirtualAnalogDevice.cpp). Private to
// platform/devices and its tests.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/AnalogInput.h"

namespace platform {

class VirtualReceiver;

class VirtualAnalogDevice final : public AnalogDevice {
 public:
  VirtualAnalogDevice(std::shared_ptr<VirtualReceiver> receiver, std::string path);
  ~VirtualAnalogDevice() override;

  const std::string& Path() const override { return m_path; }
  std::vector<AnalogInputInfo> Inputs() override;
  bool SelectInput(size_t index) override;
  int CurrentInput() override;
  bool SetStandard(uint64_t standard) override;
  bool GetTunerRange(AnalogTunerRange* range) override;
  bool SetFrequency(uint32_t kHz) override;
  uint32_t GetFrequency() override;
  bool SignalPresent() override;
  bool SetFormat(AnalogFormat* format) override;
  bool HasSound() override;
  AnalogSoundFormat SoundFormat() override;
  bool StartCapture() override;
  void StopCapture() override;
  bool Read(AnalogCaptureUnit* unit, bool* failed) override;

 private:
  bool SignalLocked() const;
  void Tone(int hz, int samples, std::vector<uint8_t>* out);

  std::shared_ptr<VirtualReceiver> m_receiver;
  std::string m_path;
  AnalogTunerRange m_range;
  mutable std::mutex m_lock;  // the settings below, set from the GUI thread
  int m_input = 0;
  uint64_t m_standard = 0;
  uint32_t m_frequency = 0;
  AnalogFormat m_format;
  // Capture state, streaming thread only.
  std::chrono::steady_clock::time_point m_started;
  int64_t m_pictures = 0;
  bool m_soundDue = false;
  double m_phase = 0;
  // The last still pattern painted (-1: none), kept while pattern and format stay.
  int m_stillPattern = -1;
  AnalogFormat m_stillFormat;
  std::vector<uint8_t> m_still;
};

}  // namespace platform
