// The file readers' interfaces: the file to read, and its size and read position (bytes) for
// playing a file that is still being written. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/Result.h"

namespace platform::media {

class IFileSource {
 public:
  virtual ~IFileSource() = default;
  // Opens the file for reading; NotFound or IoError when it cannot be opened, WrongState
  // unless the graph is stopped.
  virtual Result Load(const std::string& path) = 0;
  virtual std::string GetFileName() const = 0;
};

class IFileRead {
 public:
  virtual ~IFileRead() = default;
  // The file's size now and the position of the next byte to be read.
  virtual Result GetSizeAndPosition(uint64_t* size, uint64_t* position) const = 0;
  // Moves the read position (limited to the size; a transport-stream reader moves down to a
  // packet boundary). The next sample carries the discontinuity flag.
  virtual Result SetPosition(uint64_t position) = 0;
  // Following: at the end of the file wait for it to grow instead of ending the stream.
  virtual void SetFollow(bool follow) = 0;
  virtual bool IsFollowing() const = 0;
};

}  // namespace platform::media
