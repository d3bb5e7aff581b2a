/*
 * Holds what components share: the list of owned pins, look-ups in it and default reactions to
 * graph calls. Pins keep the order in which they were added, and the look-ups depend on it. The
 * defaults accept state changes and connections and ignore data, so a subclass overrides what it
 * needs.
 */
#include "platform/media/Component.h"

#include "platform/media/Graph.h"

namespace platform::media {

Component::Component(const Guid& classId, std::string name)
    : m_classId(classId), m_name(std::move(name)) {}

Component::~Component() = default;

std::vector<Pin*> Component::Pins() const {
  std::vector<Pin*> pins;
  pins.reserve(m_pins.size());
  for (const auto& p : m_pins) pins.push_back(p.get());
  return pins;
}

Pin* Component::FindPin(std::string_view name) const {
  for (const auto& p : m_pins)
    if (p->Name() == name) return p.get();
  return nullptr;
}

// The index counts down on pins of the wanted direction alone. With pins In, A, B and index 1 for
// outputs, A lowers it to 0 and B is returned.
Pin* Component::PinAt(PinDirection direction, size_t index) const {
  for (const auto& p : m_pins) {
    if (p->Direction() != direction) continue;
    if (index-- == 0) return p.get();
  }
  return nullptr;
}

Result Component::ChangeState(GraphState, GraphState) { return Result::Ok; }

void Component::Receive(Pin&, const Sample&) {}

void Component::EndOfStream(Pin&) {
  for (const auto& p : m_pins)
    if (p->Direction() == PinDirection::Output) p->DeliverEndOfStream();
}

Result Component::CheckConnect(Pin&, const MediaType&) { return Result::Ok; }

void Component::Connected(Pin&) {}

void Component::Disconnected(Pin&) {}

// The list holds pointers, so its growth leaves earlier Pin addresses valid.
Pin* Component::AddPin(std::unique_ptr<Pin> pin) {
  m_pins.push_back(std::move(pin));
  return m_pins.back().get();
}

Result Component::RemovePin(std::string_view name) {
  for (auto it = m_pins.begin(); it != m_pins.end(); ++it) {
    if ((*it)->Name() != name) continue;
    if ((*it)->IsConnected()) return Result::AlreadyConnected;
    // This destroys the pin; pointers to it from Pins or FindPin dangle afterwards.
    m_pins.erase(it);
    return Result::Ok;
  }
  return Result::NotFound;
}

void Component::NotifyEvent(GraphEventCode code, Result detail) {
  if (m_graph) m_graph->Notify(GraphEvent{code, this, detail});
}

}  // namespace platform::media
