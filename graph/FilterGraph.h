// The engine's side of the graph base (seams/FilterGraph.h declares the class): the media
// layer's types, the interface look-ups, and the result codes of the media layer's errors.
#pragma once

#include "platform/media/Component.h"
#include "platform/media/Graph.h"
#include "platform/media/Pin.h"
#include "platform/media/Result.h"
#include "seams/FilterGraph.h"

class IMainFrame;

// The renderer types of the settings (every one is our renderer on Linux).
inline bool IsRendererType(int type) { return type >= RENDERER_VMR7 && type <= RENDERER_EVR; }

// The HRESULT-like code of a media layer result (GRAPH_S_OK for Ok).
LONG GraphResult(platform::media::Result result);

// The program's main window as the settings object knows it; null without one.
IMainFrame* GraphMainFrame();

template <class I>
I* CFilterGraph::FindInterfaceInGraph() {
  if (!m_pGraphBuilder) return nullptr;
  for (Component* c : m_pGraphBuilder->Components())
    if (I* i = c->Query<I>()) return i;
  return nullptr;
}

template <class I>
I* CFilterGraph::FindInterfaceOnPins(Component* filter) {
  if (!filter) return nullptr;
  for (Pin* p : filter->Pins())
    if (I* i = p->Query<I>()) return i;
  return nullptr;
}

template <class I>
I* CFilterGraph::FindInterface() {
  if (!m_pGraphBuilder) return nullptr;
  return m_pGraphBuilder->FindInterface<I>();
}
