// A pin: a named input or output of a component with the media types it offers (output) or
// accepts (input), and its connection. Connections are made and broken only by the graph, and
// only while the graph is stopped, so a streaming thread may follow them without a lock.
#pragma once

#include <string>
#include <vector>

#include "platform/media/Guid.h"
#include "platform/media/MediaType.h"
#include "platform/media/Sample.h"

namespace platform::media {

class Component;
class Graph;

enum class PinDirection { Input, Output };

// Where a pin is wired in hardware: pins of device components that carry mediums connect only
// to a pin with an equal medium, which ties a tuner to the capture of the same receiver. `id`
// carries the receiver's hardware index.
struct PinMedium {
  Guid set;
  uint32_t id = 0;
  uint32_t flags = 0;
  friend bool operator==(const PinMedium&, const PinMedium&) = default;
};

class Pin {
 public:
  Pin(Component& owner, std::string name, PinDirection direction, std::vector<MediaType> types);
  virtual ~Pin() = default;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  const std::string& Name() const { return m_name; }
  PinDirection Direction() const { return m_direction; }
  Component& Owner() const { return m_owner; }

  // Output: the types offered, most preferred first. Input: patterns of the types accepted.
  const std::vector<MediaType>& MediaTypes() const { return m_types; }
  void SetMediaTypes(std::vector<MediaType> types) { m_types = std::move(types); }
  // True when the input pin accepts the concrete type.
  bool Accepts(const MediaType& type) const;

  // The pin's mediums, first the preferred one; empty for pins that connect anywhere.
  const std::vector<PinMedium>& Mediums() const { return m_mediums; }
  void SetMediums(std::vector<PinMedium> mediums) { m_mediums = std::move(mediums); }
  // True when either pin has no medium or the two share one.
  static bool MediumsMatch(const Pin& a, const Pin& b);

  Pin* ConnectedTo() const { return m_peer; }
  bool IsConnected() const { return m_peer != nullptr; }
  // The type agreed at connection; meaningless while not connected.
  const MediaType& ConnectionType() const { return m_connectionType; }

  // Output pins, on the owner's streaming thread: hands the sample (or the end of the stream)
  // to the connected input's component. Nothing happens while the pin is not connected.
  void Deliver(const Sample& sample) const;
  void DeliverEndOfStream() const;
  // Input pins: the entry a sender (or a test, or a fuzz driver) pushes into.
  void Receive(const Sample& sample);
  void ReceiveEndOfStream();

  // Typed interface query on the pin (PID maps live on demultiplexer pins).
  template <class I>
  I* Query() {
    return dynamic_cast<I*>(this);
  }

 private:
  friend class Graph;
  void SetConnection(Pin* peer, const MediaType& type) {
    m_peer = peer;
    m_connectionType = type;
  }

  Component& m_owner;
  std::string m_name;
  PinDirection m_direction;
  std::vector<MediaType> m_types;
  std::vector<PinMedium> m_mediums;
  Pin* m_peer = nullptr;
  MediaType m_connectionType;
};

}  // namespace platform::media
