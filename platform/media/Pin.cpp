/*
 * Checks types and mediums for a connection and forwards samples: an output's Deliver calls the
 * peer pin's Receive, which calls the peer's owning component with that pin, synchronously on the
 * caller's thread.
 */
#include "platform/media/Pin.h"

#include "platform/media/Component.h"

namespace platform::media {

Pin::Pin(Component& owner, std::string name, PinDirection direction,
         std::vector<MediaType> types)
    : m_owner(owner), m_name(std::move(name)), m_direction(direction), m_types(std::move(types)) {}

bool Pin::Accepts(const MediaType& type) const {
  // The patterns are tried in turn; an empty list accepts nothing.
  for (const MediaType& t : m_types)
    if (type.Matches(t)) return true;
  return false;
}

bool Pin::MediumsMatch(const Pin& a, const Pin& b) {
  if (a.m_mediums.empty() || b.m_mediums.empty()) return true;
  for (const PinMedium& m : a.m_mediums)
    for (const PinMedium& n : b.m_mediums)
      if (m == n) return true;
  return false;
}

void Pin::Deliver(const Sample& sample) const {
  if (m_peer) m_peer->Receive(sample);
}

void Pin::DeliverEndOfStream() const {
  if (m_peer) m_peer->ReceiveEndOfStream();
}

void Pin::Receive(const Sample& sample) { m_owner.Receive(*this, sample); }

void Pin::ReceiveEndOfStream() { m_owner.EndOfStream(*this); }

}  // namespace platform::media
