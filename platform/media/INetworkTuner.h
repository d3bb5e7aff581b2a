// A network provider's tuning interface: the tuning space it works in, and the tune requests
// it turns into control-node values of the tuner it is connected to (ITunerControl.h).
// Threading: the graph's thread (or any one thread at a time); SubmitTuneRequest waits for the
// receiver to retune.
#pragma once

#include "platform/media/Result.h"
#include "platform/media/TuningSpace.h"

namespace platform::media {

class INetworkTuner {
 public:
  virtual ~INetworkTuner() = default;
  // InvalidArg when the space is of another network than the provider's.
  virtual Result SetTuningSpace(const TuningSpace& space) = 0;
  // NotFound while none is set.
  virtual Result GetTuningSpace(TuningSpace* space) const = 0;
  // Tunes to the request's locator with its space's values. InvalidArg without locator or for
  // a request of another network, NotConnected without a tuner; else the tuner's result.
  virtual Result SubmitTuneRequest(const DvbTuneRequest& request) = 0;
  // The last request that tuned; NotFound before the first.
  virtual Result GetTuneRequest(DvbTuneRequest* request) const = 0;
};

}  // namespace platform::media
