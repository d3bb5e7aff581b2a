/*
 * Hands the same sample to its outputs one after another and keeps a free output at hand as
 * branches connect. Output types follow the input's connection type, set when the input connects
 * and cleared from the unconnected outputs when it disconnects.
 */
#include "platform/media/PinTee.h"

#include <string>

#include "platform/media/ClassIds.h"

namespace platform::media {

PinTee::PinTee() : Component(clsid::PinTee, names::PinTee) {
  m_input = AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input,
                                         std::vector{MediaType::Anything()}));
  AddOutput();
}

void PinTee::AddOutput() {
  std::vector<MediaType> types;
  // Outputs made before the input is connected start without types; Connected fills them in later.
  if (m_input->IsConnected()) types.push_back(m_input->ConnectionType());
  m_outputs.push_back(AddPin(std::make_unique<Pin>(
      *this, "Output" + std::to_string(m_nextOutput++), PinDirection::Output, std::move(types))));
}

void PinTee::Connected(Pin& pin) {
  if (&pin == m_input) {
    for (Pin* p : m_outputs) p->SetMediaTypes({pin.ConnectionType()});
    return;
  }
  for (Pin* p : m_outputs)
    if (!p->IsConnected()) return;
  AddOutput();
}

void PinTee::Disconnected(Pin& pin) {
  if (&pin != m_input) return;
  for (Pin* p : m_outputs)
    if (!p->IsConnected()) p->SetMediaTypes({});
}

void PinTee::Receive(Pin&, const Sample& sample) {
  for (Pin* p : m_outputs) p->Deliver(sample);
}

}  // namespace platform::media
