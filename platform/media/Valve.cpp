/*
 * Copies each incoming sample to the outputs that are switched on. The switches are atomics, so
 * SwitchOn and SwitchOff can run beside Receive without a lock; the list of outputs itself is
 * fixed by the constructor.
 */
#include "platform/media/Valve.h"

#include <string>

#include "platform/media/ClassIds.h"

namespace platform::media {

Valve::Valve(size_t outputs) : Component(clsid::SplitSwitch, names::SplitSwitch) {
  m_input = AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input,
                                         std::vector{MediaType::Anything()}));
  for (size_t i = 0; i < outputs; ++i) {
    auto out = std::make_unique<Output>();
    out->pin = AddPin(std::make_unique<Pin>(*this, "Output" + std::to_string(i),
                                            PinDirection::Output, std::vector<MediaType>{}));
    m_outputs.push_back(std::move(out));
  }
}

Result Valve::SwitchOn(size_t output) {
  if (output >= m_outputs.size()) return Result::InvalidArg;
  Output& o = *m_outputs[output];
  // Only a change from off to on marks the output; switching on one that is already on causes no
  // discontinuity.
  if (!o.on.exchange(true)) o.resumed = true;
  return Result::Ok;
}

Result Valve::SwitchOff(size_t output) {
  if (output >= m_outputs.size()) return Result::InvalidArg;
  m_outputs[output]->on = false;
  return Result::Ok;
}

Result Valve::Reset() {
  // The indexes are in range, so SwitchOn cannot fail here. Outputs that were on keep running
  // unmarked.
  for (size_t i = 0; i < m_outputs.size(); ++i) (void)SwitchOn(i);
  return Result::Ok;
}

bool Valve::IsOn(size_t output) const {
  return output < m_outputs.size() && m_outputs[output]->on;
}

// The outputs pass on what the input carries: they offer nothing until the input is connected.
void Valve::Connected(Pin& pin) {
  if (&pin != m_input) return;
  for (auto& o : m_outputs) o->pin->SetMediaTypes({pin.ConnectionType()});
}

void Valve::Receive(Pin&, const Sample& sample) {
  for (auto& o : m_outputs) {
    if (!o->on.load(std::memory_order_relaxed)) continue;
    // The exchange takes the mark away as it reads it, so one SwitchOn flags one sample. The flag
    // is set on a copy, because the other outputs must receive the sample as it came.
    if (o->resumed.exchange(false)) {
      Sample marked = sample;
      marked.discontinuity = true;
      o->pin->Deliver(marked);
    } else {
      o->pin->Deliver(sample);
    }
  }
}

}  // namespace platform::media
