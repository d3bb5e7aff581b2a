// The render-file component's interface: the file it plays, where it stands in it, and what it
// found in it. Times are nanoseconds.
//
// Threading: Load while the graph is stopped (it blocks until the file has been examined, at
// most a few seconds); everything else from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/Result.h"

namespace platform::media {

class IFilePlayback {
 public:
  virtual ~IFilePlayback() = default;
  // Opens the file and examines it (streams, duration). NotFound when it does not exist,
  // TypeRejected when nothing in it can be played (damaged, truncated, unknown format; the
  // reason is traced), WrongState unless stopped. Without a file the component plays the byte
  // stream (transport or program stream) that reaches its input pin instead.
  virtual Result Load(const std::string& path) = 0;
  virtual std::string GetFileName() const = 0;
  // NotAvailable while not known (a byte stream has neither).
  virtual Result GetDuration(int64_t* ns) const = 0;
  // The position of the picture or sound shown now; 0 while stopped, the duration once the
  // end has been reached.
  virtual Result GetPosition(int64_t* ns) const = 0;
  // Moves to the position (limited to 0..duration) and returns once the new position is
  // shown (paused) or playing; WrongState while stopped, NotAvailable for a byte stream.
  virtual Result SetPosition(int64_t ns) = 0;
  // The number of video and audio streams the file holds; -1 before the file was examined.
  virtual int32_t GetVideoStreamCount() const = 0;
  virtual int32_t GetAudioStreamCount() const = 0;
  // The end of the file has been played.
  virtual bool HasEnded() const = 0;
};

}  // namespace platform::media
