// The analog video inputs (category DeviceCategory::VideoInput): a capture device with its
// inputs (tuner, composite, S-Video), video standards, tuner frequency and signal, and the
// pictures and sound it captures.
//
// Backends follow LUMIVOX_DEVICES as the receivers do: "virtual" gives the analog part of the
// virtual hybrid receivers of receivers.ini (a test pattern and a tone; the tuner finds a signal
// on the frequencies the file names), "dvb" the V4L2 analog capture cards /dev/videoN (those
// with a tuner, composite or S-Video input), each under the hybrid card's analog capture name,
// with the sound of the ALSA capture device beside it (V4l2Sound.h). A failed V4L2 call reports
// failure; nothing falls back to the virtual source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/Devices.h"

namespace platform {

// The FriendlyName of the hybrid card's analog capture device.
inline constexpr const char* kDornexAnalogCaptureName = "ZorbDornex BDA Analog Capture";

enum class AnalogInputKind { Tuner, Composite, SVideo, Other };

struct AnalogInputInfo {
  std::string name;
  AnalogInputKind kind = AnalogInputKind::Other;
};

// Pixel formats, as four characters.
constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kPixelYuy2 = FourCc('Y', 'U', 'Y', '2');  // 4:2:2, 2 bytes a pixel
inline constexpr uint32_t kPixelRgb32 = FourCc('B', 'G', 'R', 'x');  // 4 bytes a pixel

struct AnalogFormat {
  uint32_t pixel = kPixelYuy2;
  int width = 720;
  int height = 576;
  int framesPerSecond = 25;
  friend bool operator==(const AnalogFormat&, const AnalogFormat&) = default;
};

// Sound of the capture: interleaved signed 16-bit little-endian samples.
struct AnalogSoundFormat {
  int sampleRate = 48000;
  int channels = 2;
};

// One captured unit: a picture or a block of sound, timed in microseconds from the capture's
// start.
struct AnalogCaptureUnit {
  enum class Kind { Picture, Sound } kind = Kind::Picture;
  std::vector<uint8_t> data;
  int64_t timeUs = 0;
};

// The tuner's facts as the device gives them.
struct AnalogTunerRange {
  uint32_t minKHz = 0;
  uint32_t maxKHz = 0;
};

// One open analog capture device. Control calls come from the GUI thread; Capture and Read
// from the capturing component's streaming thread; StopCapture from the graph's thread after
// that thread has ended.
class AnalogDevice {
 public:
  virtual ~AnalogDevice() = default;

  virtual const std::string& Path() const = 0;
  virtual std::vector<AnalogInputInfo> Inputs() = 0;
  // The input by its index in Inputs(); false when it does not exist or the device refuses.
  virtual bool SelectInput(size_t index) = 0;
  virtual int CurrentInput() = 0;  // -1 when unknown
  // V4L2 standard bits (v4l2_std_id); false when the device supports none of them.
  virtual bool SetStandard(uint64_t standard) = 0;
  // False without a tuner.
  virtual bool GetTunerRange(AnalogTunerRange* range) = 0;
  // False without a tuner, or outside its range.
  virtual bool SetFrequency(uint32_t kHz) = 0;
  virtual uint32_t GetFrequency() = 0;  // 0 unknown
  // A picture carrier at the tuned frequency (tuner input), or a signal at the line input.
  virtual bool SignalPresent() = 0;
  // Sets the format; the size in force (which the device may change) is written back.
  virtual bool SetFormat(AnalogFormat* format) = 0;
  virtual bool HasSound() = 0;
  virtual AnalogSoundFormat SoundFormat() = 0;
  // The ALSA capture device ("hw:1,0") that carries the sound of a device whose sound does not
  // come through Read; empty when it comes through Read, or there is none.
  virtual std::string SoundCaptureDevice() { return {}; }
  // CLOCK_MONOTONIC microseconds of the running capture's time 0, so that sound captured
  // elsewhere is timed on the pictures' clock; -1 when the capture does not run.
  virtual int64_t CaptureOriginUs() { return -1; }

  virtual bool StartCapture() = 0;
  virtual void StopCapture() = 0;
  // The next picture or sound block; waits in short steps, at most about one picture time.
  // False when nothing came (call again); *failed is set when the capture broke down.
  virtual bool Read(AnalogCaptureUnit* unit, bool* failed) = 0;
};

struct AnalogDeviceEntry {
  DeviceEntry entry;      // category VideoInput
  uint32_t hwIndex = 0;   // the receiver's hardware index, 0 when it has none
};

// The analog capture devices of the selected backend, in enumeration order.
std::vector<AnalogDeviceEntry> EnumerateAnalogDevices();

// Opens an analog capture device; nullptr on failure, with an errno value in *error.
std::unique_ptr<AnalogDevice> OpenAnalogDevice(const std::string& path, int* error = nullptr);

}  // namespace platform
