// The multiplexer's interface ("zorbMultiplex", "Multiplexer"): what it writes. Any thread; a
// new mode applies from the next sample on, and a recording part written after a change starts
// afresh (system header, first picture from a sequence start).
#pragma once

#include <cstdint>

#include "platform/media/Result.h"

namespace platform::media {

enum MultiplexMode : int32_t {
  kMultiplexOff = 0,             // nothing is written (before a service change)
  kMultiplexVideoMpegAudio = 1,  // program stream: video and MPEG audio
  kMultiplexVideoAc3 = 2,        // program stream: video and AC-3
  kMultiplexAudioOnly = 3,       // the audio's elementary stream (".mp2")
};

class IMultiplex {
 public:
  virtual ~IMultiplex() = default;
  // InvalidArg outside 0..3.
  virtual Result SetMultiplexMode(int32_t mode) = 0;
  virtual int32_t GetMultiplexMode() const = 0;
};

}  // namespace platform::media
