// A component with one output of a given type whose samples the test pushes by hand.
#pragma once

#include "platform/media/Component.h"
#include "tests/platform/media/TsBuilder.h"

namespace media_test {

class Feeder : public platform::media::Component {
 public:
  explicit Feeder(platform::media::MediaType type)
      : Component(platform::media::Guid::FromText("{00000000-0000-0000-0000-0000000FEED0}"),
                  "Feeder") {
    m_output = AddPin(std::make_unique<platform::media::Pin>(
        *this, "Out", platform::media::PinDirection::Output, std::vector{type}));
  }
  platform::media::Pin* Output() const { return m_output; }
  void Push(const Bytes& data, bool discontinuity = false) {
    platform::media::Sample s;
    s.data = data.data();
    s.size = data.size();
    s.discontinuity = discontinuity;
    m_output->Deliver(s);
  }

 private:
  platform::media::Pin* m_output;
};

}  // namespace media_test
