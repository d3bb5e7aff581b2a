// The split/switch valve ("Zorb SplitVideo", "Zorb SplitAudio", ...): one input, a fixed number
// of outputs that each pass the input on while switched on. The first sample after an output
// is switched on again carries the discontinuity flag.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/IValve.h"

namespace platform::media {

class Valve : public Component, public IValve {
 public:
  explicit Valve(size_t outputs = 2);

  Result SwitchOn(size_t output) override;
  Result SwitchOff(size_t output) override;
  Result Reset() override;
  bool IsOn(size_t output) const override;

  void Connected(Pin& pin) override;
  void Receive(Pin& input, const Sample& sample) override;

 private:
  struct Output {
    Pin* pin;
    std::atomic<bool> on{true};
    std::atomic<bool> resumed{false};
  };
  Pin* m_input;
  std::vector<std::unique_ptr<Output>> m_outputs;
};

}  // namespace platform::media
