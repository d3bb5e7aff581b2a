// The encoders' interface ("Video Encoder", "Audio Encoder" and the InterVideo family): the
// GStreamer elements to try, the bit rate and, for video, the picture size of the output.
// While the graph is stopped; applies from the next start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/Result.h"

namespace platform::media {

struct EncoderStatistics {
  uint64_t received = 0;  // raw units that reached the encoder
  uint64_t encoded = 0;   // encoded units delivered downstream
  uint64_t dropped = 0;   // raw units dropped because the encoder fell behind
};

class IEncoder {
 public:
  virtual ~IEncoder() = default;
  // Candidate elements in order; empty: the defaults of the kind.
  virtual void SetEncoderElements(std::vector<std::string> candidates) = 0;
  // The element in use while the graph is paused or running; empty otherwise.
  virtual std::string GetEncoderElement() const = 0;
  // kbit/s; 0 leaves the element's own. InvalidArg for a maximum below the average.
  virtual Result SetBitRate(int32_t averageKbps, int32_t maximumKbps) = 0;
  // Video: the encoded picture's size; 0 x 0 keeps the input's. InvalidArg for odd or negative.
  virtual Result SetOutputSize(int32_t width, int32_t height) = 0;
  virtual EncoderStatistics GetStatistics() const = 0;
};

}  // namespace platform::media
