/*
 * Builds a network of components and moves it between states. Connect and Render try existing pins
 * first, then search depth-first through registry components: InsertIntelligent adds a candidate,
 * links it and lets a callback recurse, and a failed branch is undone by cutting m_components back
 * to its earlier length. Building needs the stopped state, which Add, Remove, ConnectDirect and
 * Disconnect check themselves. State changes go through StepAll, which walks the components in
 * stream order or its reverse. The recursive m_lock lets these calls nest, while events use the
 * separate m_eventLock.
 */
#include "platform/media/Graph.h"

#include <algorithm>
#include <cstdio>

#include "platform/media/ComponentRegistry.h"
#include "platform/trace/Trace.h"

namespace platform::media {

namespace {
// How many components intelligent connection and rendering may chain in one call.
constexpr int kMaxInsertDepth = 3;
}  // namespace

Graph::Graph(const ComponentRegistry* registry)
    : m_registry(registry ? registry : &ComponentRegistry::Default()) {}

// Stop has to come first: Disconnect refuses in any other state, and RemoveAt ignores that
// refusal, so peers would keep pointers to destroyed pins.
Graph::~Graph() {
  (void)Stop();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  while (!m_components.empty()) RemoveAt(m_components.size() - 1);
}

std::string Graph::UniqueName(std::string_view wanted) const {
  std::string name(wanted);
  // Each try starts again from the wanted name, so suffixes do not pile up: with "Tee" and "Tee
  // 0001" taken, the result is "Tee 0002".
  for (int n = 1; Find(name); ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " %04d", n);
    name = std::string(wanted) + suffix;
  }
  return name;
}

Result Graph::Add(std::unique_ptr<Component> component, std::string_view name,
                  Component** added) {
  if (added) *added = nullptr;
  if (!component) return Result::NullPointer;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (component->m_graph) return Result::InvalidArg;
  if (m_state != GraphState::Stopped) return Result::WrongState;
  // The name is settled before the component joins the list; otherwise Find would meet the
  // component itself and a default name would clash with itself.
  component->m_name = UniqueName(name.empty() ? std::string_view(component->Name()) : name);
  component->m_graph = this;
  m_components.push_back(std::move(component));
  // The list holds pointers, so this address stays valid when the vector grows, until the
  // component is removed.
  if (added) *added = m_components.back().get();
  return Result::Ok;
}

Result Graph::AddNew(const Guid& classId, std::string_view name, Component** added) {
  std::unique_ptr<Component> component;
  Result r = m_registry->Create(classId, &component);
  if (Failed(r)) {
    if (added) *added = nullptr;
    return r;
  }
  return Add(std::move(component), name, added);
}

// The caller holds the lock and the graph is stopped. Links are broken before the erase so that no
// peer still points at a pin of the destroyed component.
void Graph::RemoveAt(size_t index) {
  Component* c = m_components[index].get();
  for (Pin* p : c->Pins())
    if (p->IsConnected()) (void)Disconnect(*p);
  m_components.erase(m_components.begin() + static_cast<std::ptrdiff_t>(index));
}

Result Graph::Remove(Component* component) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!component) return Result::NullPointer;
  if (m_state != GraphState::Stopped) return Result::WrongState;
  for (size_t i = 0; i < m_components.size(); ++i) {
    if (m_components[i].get() != component) continue;
    RemoveAt(i);
    return Result::Ok;
  }
  return Result::NotFound;
}

Component* Graph::Find(std::string_view name) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const auto& c : m_components)
    if (c->Name() == name) return c.get();
  return nullptr;
}

std::vector<Component*> Graph::Components() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::vector<Component*> list;
  for (const auto& c : m_components) list.push_back(c.get());
  return list;
}

Result Graph::ConnectDirect(Pin& output, Pin& input, const MediaType* type) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (output.Direction() != PinDirection::Output || input.Direction() != PinDirection::Input)
    return Result::InvalidArg;
  if (output.Owner().m_graph != this || input.Owner().m_graph != this) return Result::NotFound;
  if (&output.Owner() == &input.Owner()) return Result::InvalidArg;
  if (m_state != GraphState::Stopped) return Result::WrongState;
  if (output.IsConnected() || input.IsConnected()) return Result::AlreadyConnected;
  // From here on refusals are TypeRejected, the one result that makes ConnectLocked try a
  // component in between; the earlier ones are errors no insertion could cure.
  if (!Pin::MediumsMatch(output, input)) return Result::TypeRejected;
  const MediaType* chosen = nullptr;
  for (const MediaType& t : output.MediaTypes()) {
    if (type && !t.Matches(*type)) continue;
    if (input.Accepts(t)) {
      chosen = &t;
      break;
    }
  }
  if (!chosen) return Result::TypeRejected;
  MediaType agreed = *chosen;
  // Both owners are asked before either pin changes, so a refusal leaves both pins unconnected.
  if (Failed(output.Owner().CheckConnect(output, agreed)) ||
      Failed(input.Owner().CheckConnect(input, agreed)))
    return Result::TypeRejected;
  // Both ends are set before either owner is told, so a Connected callback already finds the link
  // complete from both sides.
  output.SetConnection(&input, agreed);
  input.SetConnection(&output, agreed);
  output.Owner().Connected(output);
  input.Owner().Connected(input);
  return Result::Ok;
}

Result Graph::Disconnect(Pin& pin) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_state != GraphState::Stopped) return Result::WrongState;
  // The peer is read first, because clearing this pin loses the only way to it from here.
  Pin* peer = pin.ConnectedTo();
  if (!peer) return Result::NotConnected;
  pin.SetConnection(nullptr, MediaType{});
  peer->SetConnection(nullptr, MediaType{});
  pin.Owner().Disconnected(pin);
  peer->Owner().Disconnected(*peer);
  return Result::Ok;
}

Result Graph::Connect(Pin& output, Pin& input) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return ConnectLocked(output, input, 0);
}

Result Graph::ConnectLocked(Pin& output, Pin& input, int depth) {
  Result r = ConnectDirect(output, input);
  // Depth counts the components already inserted on this path: 0, 1 and 2 may insert another,
  // while 3 may only connect directly, which gives at most three in a row.
  if (r != Result::TypeRejected || depth >= kMaxInsertDepth) return r;
  return TryInsertBetween(output, input, depth);
}

// Components are only ever appended, so a count taken earlier marks exactly what was added since;
// the newest go first.
void Graph::RollBackTo(size_t componentCount) {
  while (m_components.size() > componentCount) RemoveAt(m_components.size() - 1);
}

// Finds an input of the new component that takes the output, and connects the two.
static Result ConnectToNew(Graph& graph, Pin& output, Component& added) {
  for (size_t i = 0; Pin* in = added.PinAt(PinDirection::Input, i); ++i)
    if (Succeeded(graph.ConnectDirect(output, *in))) return Result::Ok;
  return Result::TypeRejected;
}

bool Graph::InsertIntelligent(Pin& output, const std::function<bool(Component&)>& finish) {
  for (const auto& entry : m_registry->Entries()) {
    if (!entry.intelligent || !entry.factory) continue;
    // The mark also covers what nested calls inside `finish` add. If a new component's first
    // output was rendered through two more components and its second output fails, all three are
    // removed here and their links broken.
    size_t mark = m_components.size();
    Component* added = nullptr;
    // Add appends only on success, so a factory that yields null or a refused component leaves
    // nothing to roll back.
    if (Failed(Add(entry.factory(), entry.name, &added))) continue;
    if (Succeeded(ConnectToNew(*this, output, *added)) && finish(*added)) return true;
    RollBackTo(mark);
  }
  return false;
}

Result Graph::TryInsertBetween(Pin& output, Pin& input, int depth) {
  bool done = InsertIntelligent(output, [&](Component& added) {
    // One output that reaches the input is enough here; the component's other outputs stay
    // unconnected.
    for (size_t i = 0; Pin* out = added.PinAt(PinDirection::Output, i); ++i)
      if (Succeeded(ConnectLocked(*out, input, depth + 1))) return true;
    return false;
  });
  return done ? Result::Ok : Result::TypeRejected;
}

Result Graph::Render(Pin& output) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return RenderLocked(output, 0);
}

// Free inputs already in the graph are preferred to new components. Success means this one output
// found an input; the outputs of an existing component it reaches are not followed.
Result Graph::RenderLocked(Pin& output, int depth) {
  if (output.Direction() != PinDirection::Output) return Result::InvalidArg;
  if (output.IsConnected()) return Result::AlreadyConnected;
  for (Component* c : Components()) {
    if (c == &output.Owner()) continue;
    for (Pin* in : c->Pins()) {
      if (in->Direction() != PinDirection::Input || in->IsConnected()) continue;
      if (Succeeded(ConnectDirect(output, *in))) return Result::Ok;
    }
  }
  if (depth >= kMaxInsertDepth) return Result::NotAvailable;
  return InsertAndRender(output, depth);
}

Result Graph::InsertAndRender(Pin& output, int depth) {
  bool done = InsertIntelligent(output, [&](Component& added) {
    // Unlike in TryInsertBetween, every output must be rendered. A component without outputs
    // passes at once, which is how a sink ends the recursion.
    for (size_t i = 0; Pin* out = added.PinAt(PinDirection::Output, i); ++i)
      if (Failed(RenderLocked(*out, depth + 1))) return false;
    return true;
  });
  return done ? Result::Ok : Result::NotAvailable;
}

// Sorts by repeated search: for source to decoder to sink, added in the order sink, decoder,
// source, the rounds pick source, then decoder, then sink. Unconnected inputs hold nothing back.
std::vector<Component*> Graph::UpstreamFirst() const {
  std::vector<Component*> order;
  std::vector<Component*> left = Components();
  // Repeatedly take the first component none of whose inputs is fed by a component still left.
  while (!left.empty()) {
    auto ready = std::find_if(left.begin(), left.end(), [&](Component* c) {
      for (Pin* p : c->Pins()) {
        if (p->Direction() != PinDirection::Input || !p->ConnectedTo()) continue;
        Component* up = &p->ConnectedTo()->Owner();
        if (std::find(left.begin(), left.end(), up) != left.end()) return false;
      }
      return true;
    });
    if (ready == left.end()) ready = left.begin();  // a cycle: fall back to the order added
    order.push_back(*ready);
    left.erase(ready);
  }
  return order;
}

// Moves the components one step and leaves the graph's own m_state to the caller. The test `to >
// from` tells starting from stopping, so it depends on the order of the GraphState values.
Result Graph::StepAll(GraphState from, GraphState to, bool upstreamFirst) {
  std::vector<Component*> order = UpstreamFirst();
  if (!upstreamFirst) std::reverse(order.begin(), order.end());
  std::vector<Component*> moved;
  for (Component* c : order) {
    Result r = c->ChangeState(from, to);
    if (Failed(r) && to > from) {
      TraceErr("Graph: component \"%s\" refused the state change (%s)", c->Name().c_str(),
               ResultText(r));
      // Only components that had already moved are taken back; the one that refused keeps its old
      // m_state.
      for (Component* back : moved) {
        (void)back->ChangeState(to, from);
        back->m_state = from;
      }
      return r;
    }
    c->m_state = to;  // going down never fails: a component that complains is stopped anyway
    moved.push_back(c);
  }
  return Result::Ok;
}

Result Graph::Run() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_state == GraphState::Running) return Result::Ok;
  bool wasStopped = m_state == GraphState::Stopped;
  if (wasStopped) {
    Result r = StepAll(GraphState::Stopped, GraphState::Paused, false);
    if (Failed(r)) return r;
    m_state = GraphState::Paused;
  }
  Result r = StepAll(GraphState::Paused, GraphState::Running, false);
  if (Failed(r)) {
    // StepAll has already returned the components to Paused. A graph that was paused before the
    // call stays so; one that was stopped goes down the remaining step, so a failed Run leaves the
    // state it found.
    if (wasStopped) {
      (void)StepAll(GraphState::Paused, GraphState::Stopped, true);
      m_state = GraphState::Stopped;
    }
    return r;
  }
  m_state = GraphState::Running;
  m_clock.Run();
  return Result::Ok;
}

Result Graph::Pause() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_state == GraphState::Paused) return Result::Ok;
  // Starting goes downstream first and slowing down upstream first, so in both directions a
  // receiver is active while its source still pushes.
  Result r = m_state == GraphState::Stopped
                 ? StepAll(GraphState::Stopped, GraphState::Paused, false)
                 : StepAll(GraphState::Running, GraphState::Paused, true);
  if (Failed(r)) return r;
  m_state = GraphState::Paused;
  // Coming from Stopped this changes nothing, as the clock is not running and stays at 0.
  m_clock.Pause();
  return Result::Ok;
}

Result Graph::Stop() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_state == GraphState::Running) (void)StepAll(GraphState::Running, GraphState::Paused, true);
  // m_state still reads Running after the first step, so a running graph takes both steps and a
  // paused one only this.
  if (m_state != GraphState::Stopped) (void)StepAll(GraphState::Paused, GraphState::Stopped, true);
  m_state = GraphState::Stopped;
  m_clock.Stop();
  return Result::Ok;
}

GraphState Graph::State() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_state;
}

void Graph::SetEventHandler(EventHandler handler) {
  // Waits for a handler call in progress, which is why the old handler cannot run after the
  // return. A handler that calls this itself would deadlock, as the mutex is not recursive.
  std::lock_guard<std::mutex> guard(m_eventLock);
  m_eventHandler = std::move(handler);
}

// Does not take m_lock: Stop holds that while it joins streaming threads, and a thread waiting for
// it here could not finish.
void Graph::Notify(const GraphEvent& event) {
  std::lock_guard<std::mutex> guard(m_eventLock);
  if (m_eventHandler) m_eventHandler(event);
}

}  // namespace platform::media
