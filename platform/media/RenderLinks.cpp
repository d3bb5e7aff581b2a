/*
 * Follows pin connections from component to component, downstream to a renderer's pad or upstream
 * to an overlay source. A hop ends at a component offering the wanted interface or crosses a
 * pass-through to its other pin; an open link or a dead end gives null.
 */
#include "platform/media/Component.h"
#include "platform/media/IRenderInput.h"
#include "platform/media/ISourceOsd.h"

namespace platform::media {

namespace {
// Longer chains than this are a loop.
constexpr int kMaxHops = 8;
}  // namespace

_GstPad* FindRenderPad(const Pin& output) {
  const Pin* out = &output;
  for (int hop = 0; hop < kMaxHops && out; ++hop) {
    Pin* in = out->ConnectedTo();
    if (!in) return nullptr;
    Component& next = in->Owner();
    if (auto* renderer = next.Query<IRenderInput>()) return renderer->RenderInputPad(*in);
    auto* pass = next.Query<IPassThrough>();
    // Crossing requires that the link arrived at PassInput; another pin of the same component ends
    // the search.
    out = pass && pass->PassInput() == in ? pass->PassOutput() : nullptr;
  }
  return nullptr;
}

ISourceOsd* FindOverlaySource(const Pin& input) {
  const Pin* in = &input;
  for (int hop = 0; hop < kMaxHops && in; ++hop) {
    Pin* out = in->ConnectedTo();
    if (!out) return nullptr;
    Component& previous = out->Owner();
    if (auto* source = previous.Query<ISourceOsd>()) return source;
    auto* pass = previous.Query<IPassThrough>();
    in = pass && pass->PassOutput() == out ? pass->PassInput() : nullptr;
  }
  return nullptr;
}

}  // namespace platform::media
