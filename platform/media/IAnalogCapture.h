// The analog capture component's interfaces: the TV tuner, the crossbar (input routing), the
// video decoder's TV standard and the capture format. Called on the thread that drives the
// graph; each call goes to the device at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/AnalogInput.h"
#include "platform/media/Result.h"

namespace platform::media {

class IAnalogTuner {
 public:
  virtual ~IAnalogTuner() = default;
  // NotAvailable without a tuner.
  virtual Result GetRange(uint32_t* minKHz, uint32_t* maxKHz) = 0;
  // NotAvailable without a tuner, InvalidArg outside its range, DeviceRemoved, IoError.
  virtual Result SetFrequency(uint32_t kHz) = 0;
  virtual uint32_t GetFrequency() = 0;
  // A signal at the routed input (for the tuner: a picture carrier at its frequency).
  virtual bool SignalPresent() = 0;
};

class ICrossbar {
 public:
  virtual ~ICrossbar() = default;
  virtual std::vector<AnalogInputInfo> Inputs() = 0;
  // Routes the input (an index of Inputs()) to the capture; InvalidArg for none such.
  virtual Result Route(size_t input) = 0;
  virtual int Routed() = 0;  // -1 unknown
};

class IAnalogVideoDecoder {
 public:
  virtual ~IAnalogVideoDecoder() = default;
  // V4L2 standard bits; NotAvailable when the device supports none of them.
  virtual Result SetStandard(uint64_t standard) = 0;
};

class ICaptureFormat {
 public:
  virtual ~ICaptureFormat() = default;
  // Only while stopped: sets the format of the picture pin "0"; the size in force is written
  // back. WrongState while running; TypeRejected when the device refuses the format.
  virtual Result SetFormat(AnalogFormat* format) = 0;
  virtual AnalogFormat GetFormat() const = 0;
};

}  // namespace platform::media
