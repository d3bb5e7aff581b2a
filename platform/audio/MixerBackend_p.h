// The backends behind Mixer.h. A backend answers for the two lines by index (MixerLine's value)
// and reports which lines its pending events touched; the Mixer compares the values to find the
// controls that changed.
#pragma once

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Mixer.h"

namespace platform {

class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  virtual bool HasVolume(int line) const = 0;
  virtual bool GetVolumeRange(int line, VolumeRange& range) const = 0;
  virtual bool ReadVolume(int line, long& value) = 0;
  virtual bool WriteVolume(int line, long value) = 0;
  virtual bool HasMute(int line) const = 0;
  virtual bool ReadMute(int line, bool& muted) = 0;
  virtual bool WriteMute(int line, bool muted) = 0;
  // The descriptors to watch for events.
  virtual std::vector<pollfd> PollDescriptors() = 0;
  // Takes the pending events: bit (1 << line) of changedLines is set for each line they touch.
  // false when the device failed and will report nothing more.
  virtual bool HandleEvents(unsigned& changedLines) = 0;
};

// Both set error and return null when the open fails.
std::unique_ptr<MixerBackend> MakeAlsaMixer(const MixerOptions& options, std::string& error);
std::unique_ptr<MixerBackend> MakeVirtualMixer(std::string& error);

}  // namespace platform
