// A media graph: components under unique names, connections between their pins, and the
// graph state. Every operation here takes the graph lock and is meant for the thread that owns
// the graph (the engine's GUI or graph thread); components' streaming threads only call Notify.
//
// Connections are made and broken only while the graph is stopped. Run starts components
// downstream first, so sinks are ready before sources push; Stop stops sources first and joins
// their streaming threads, so nothing is pushed after Stop returns. A streaming thread that does
// not return within its stop limit is given up (StreamingThread.h); destroying the graph stops
// it and then destroys its components, each of which first waits, traced, until such a thread
// has returned, so no component is freed under its thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/GraphClock.h"
#include "platform/media/GraphEvent.h"
#include "platform/media/Result.h"

namespace platform::media {

class ComponentRegistry;

class Graph {
 public:
  // Intelligent connection and rendering insert components from this registry (the default
  // registry when none is given).
  explicit Graph(const ComponentRegistry* registry = nullptr);
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Adds a component under a name (its default name when empty; a name in use gets " 0001",
  // " 0002", ... appended). The graph owns it from now on.
  Result Add(std::unique_ptr<Component> component, std::string_view name,
             Component** added = nullptr);
  // Creates a component of the registry by class id and adds it under the name.
  Result AddNew(const Guid& classId, std::string_view name, Component** added = nullptr);
  // Disconnects and destroys a component; only while stopped.
  Result Remove(Component* component);
  Component* Find(std::string_view name) const;
  std::vector<Component*> Components() const;

  // Connects an output to an input of components in this graph. With a type, the output must
  // offer and the input accept it; without, the first offered type the input accepts is used.
  // Pins with mediums connect only where the mediums match (TypeRejected otherwise).
  Result ConnectDirect(Pin& output, Pin& input, const MediaType* type = nullptr);
  // Direct first, then through components the registry marks for intelligent insertion.
  Result Connect(Pin& output, Pin& input);
  // Connects the output to the first free input of a component already in the graph that
  // accepts its type; failing that, inserts registry components until a sink is reached.
  Result Render(Pin& output);
  // Breaks the connection of a pin (and of its peer); NotConnected when it has none.
  Result Disconnect(Pin& pin);

  Result Run();
  Result Pause();
  Result Stop();
  GraphState State() const;
  const GraphClock& Clock() const { return m_clock; }

  // The first component, then the first pin of any component, that offers the interface.
  template <class I>
  I* FindInterface() {
    for (Component* c : Components())
      if (I* i = c->Query<I>()) return i;
    for (Component* c : Components())
      for (Pin* p : c->Pins())
        if (I* i = p->Query<I>()) return i;
    return nullptr;
  }

  // Receives the components' events on their streaming threads; must return quickly and must
  // not call into the graph. After SetEventHandler returns, the old handler is not called again.
  using EventHandler = std::function<void(const GraphEvent&)>;
  void SetEventHandler(EventHandler handler);
  void Notify(const GraphEvent& event);

 private:
  Result ConnectLocked(Pin& output, Pin& input, int depth);
  Result RenderLocked(Pin& output, int depth);
  Result InsertAndRender(Pin& output, int depth);
  // Tries each intelligent registry component in turn: adds it, connects the output to it and
  // calls `finish` on it; rolls back what was added unless `finish` says it is done.
  bool InsertIntelligent(Pin& output, const std::function<bool(Component&)>& finish);
  Result TryInsertBetween(Pin& output, Pin& input, int depth);
  void RollBackTo(size_t componentCount);
  void RemoveAt(size_t index);
  std::string UniqueName(std::string_view wanted) const;
  std::vector<Component*> UpstreamFirst() const;
  Result StepAll(GraphState from, GraphState to, bool upstreamFirst);

  const ComponentRegistry* m_registry;
  mutable std::recursive_mutex m_lock;
  std::vector<std::unique_ptr<Component>> m_components;
  GraphState m_state = GraphState::Stopped;
  GraphClock m_clock;
  std::mutex m_eventLock;  // held while the handler runs
  EventHandler m_eventHandler;
};

}  // namespace platform::media
