// A component (filter) of a media graph: class id, name, pins, state and typed interface
// queries. Interfaces are small abstract classes a component derives from; Query<I>() finds
// them (nullptr when the component does not offer one).
//
// Threading: state changes, connections and pin creation run under the graph's lock on the
// thread that drives the graph. Receive and EndOfStream run on the upstream component's
// streaming thread and must not block for long.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/GraphEvent.h"
#include "platform/media/Guid.h"
#include "platform/media/Pin.h"
#include "platform/media/Result.h"

namespace platform::media {

class Graph;

enum class GraphState { Stopped = 0, Paused = 1, Running = 2 };

class Component {
 public:
  Component(const Guid& classId, std::string name);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const Guid& ClassId() const { return m_classId; }
  // The name in the graph (the default name until it is added).
  const std::string& Name() const { return m_name; }
  Graph* OwnerGraph() const { return m_graph; }
  GraphState State() const { return m_state.load(std::memory_order_acquire); }

  std::vector<Pin*> Pins() const;
  Pin* FindPin(std::string_view name) const;
  // The n-th pin of a direction, or nullptr.
  Pin* PinAt(PinDirection direction, size_t index) const;

  template <class I>
  I* Query() {
    return dynamic_cast<I*>(this);
  }

  // Called by the graph for each step Stopped <-> Paused <-> Running. A failure keeps the
  // component in its old state.
  virtual Result ChangeState(GraphState from, GraphState to);
  // Data for an input pin, on the upstream streaming thread.
  virtual void Receive(Pin& input, const Sample& sample);
  // The end of an input's stream; by default passed on through every output.
  virtual void EndOfStream(Pin& input);
  // A pin is about to be connected with this type; refuse with TypeRejected.
  virtual Result CheckConnect(Pin& pin, const MediaType& type);
  // A connection was made or broken.
  virtual void Connected(Pin& pin);
  virtual void Disconnected(Pin& pin);

 protected:
  Pin* AddPin(std::unique_ptr<Pin> pin);
  // Removes an unconnected pin; NotFound, or AlreadyConnected while it is connected.
  Result RemovePin(std::string_view name);
  // Reports to the graph's event handler; nothing when not in a graph.
  void NotifyEvent(GraphEventCode code, Result detail = Result::Ok);

 private:
  friend class Graph;
  Guid m_classId;
  std::string m_name;
  Graph* m_graph = nullptr;
  std::atomic<GraphState> m_state{GraphState::Stopped};
  std::vector<std::unique_ptr<Pin>> m_pins;
};

}  // namespace platform::media
