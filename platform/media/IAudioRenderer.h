// The sound renderer's interface ("Sound Renderer"): volume and mute, and the sink.
// Volume is in hundredths of a decibel as the engine keeps it: 0 is full volume, -10000 silence.
//
// Threading: SetAudioSink while the graph is stopped; everything else from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/Result.h"

namespace platform::media {

class IAudioRenderer {
 public:
  static constexpr int32_t kSilence = -10000;

  virtual ~IAudioRenderer() = default;
  // InvalidArg outside kSilence..0.
  virtual Result SetVolume(int32_t hundredthsDb) = 0;
  virtual int32_t GetVolume() const = 0;
  virtual void SetMute(bool mute) = 0;
  virtual bool IsMuted() const = 0;
  // The sink element ("autoaudiosink" when empty; "fakesink" discards the sound) and whether it
  // plays at the clock's pace. WrongState unless stopped. A sink that cannot open a sound device
  // is replaced by a null sink, with one trace line.
  virtual Result SetAudioSink(const std::string& element, bool synchronised) = 0;
  virtual uint64_t GetBuffersRendered() const = 0;
};

}  // namespace platform::media
