// "Zorb PinTee": passes its input to every connected output. A new free output appears
// whenever the last free one is connected ("Output1", "Output2", ...), so any number of
// branches can hang off one stream. The outputs offer what the input carries.
#pragma once

#include <vector>

#include "platform/media/Component.h"

namespace platform::media {

class PinTee : public Component {
 public:
  PinTee();

  void Connected(Pin& pin) override;
  void Disconnected(Pin& pin) override;
  void Receive(Pin& input, const Sample& sample) override;

 private:
  void AddOutput();

  Pin* m_input;
  std::vector<Pin*> m_outputs;  // changes only while stopped
  int m_nextOutput = 1;
};

}  // namespace platform::media
