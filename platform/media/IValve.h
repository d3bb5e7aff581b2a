// The split/switch valve's switches: each output can be turned on or off; reset turns every
// output on. Any thread; a change applies from the next sample on.
#pragma once

#include <cstddef>

#include "platform/media/Result.h"

namespace platform::media {

class IValve {
 public:
  virtual ~IValve() = default;
  virtual Result SwitchOn(size_t output) = 0;   // InvalidArg for an output that does not exist
  virtual Result SwitchOff(size_t output) = 0;
  virtual Result Reset() = 0;
  virtual bool IsOn(size_t output) const = 0;
};

}  // namespace platform::media
