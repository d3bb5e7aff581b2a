// A component that takes one sample's data in pieces, where they lie in the sender's buffers,
// so that a sender need not join them into one buffer first (the file writer gathers what it
// receives into a buffer of its own anyway: joining them would copy every byte twice).
#pragma once

#include <sys/uio.h>

#include <span>

#include "platform/media/Pin.h"

namespace platform::media {

class IPieceInput {
 public:
  virtual ~IPieceInput() = default;
  // As Component::Receive of one sample made of the pieces in order (none empty); they stay
  // valid for the call only.
  virtual void ReceivePieces(Pin& input, std::span<const iovec> pieces, bool discontinuity) = 0;
};

}  // namespace platform::media
