// Pins and connections, PID maps, the split/switch valves, the multiplexer mode, the
// demultiplexer's video and audio pins, and the renderer's configuration interfaces.
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "graph/GraphVideo.h"
#include "platform/media/IDemux.h"
#include "platform/media/IMultiplex.h"
#include "platform/media/ISectionSource.h"
#include "platform/media/IValve.h"
#include "platform/media/IVideoRenderer.h"
#include "platform/media/MediaType.h"

namespace media = platform::media;
using media::MediaKind;
using media::MediaType;
using media::PinDirection;

namespace {

// The output (or input) pin of that name; the first of the direction for a null name.
media::Pin* FindPin(media::Component* filter, PinDirection direction, const char* name,
                    const char* availableTrace, const char* foundTrace) {
  // Each pin of the wanted direction is traced until one matches, so after a failed search the
  // trace lists all the names that were on offer.
  for (media::Pin* pin : filter->Pins()) {
    if (pin->Direction() != direction) continue;
    TraceMsg(availableTrace, pin->Name().c_str());
    if (!name || pin->Name() == name) {
      TraceMsg(foundTrace, pin->Name().c_str());
      return pin;
    }
  }
  return nullptr;
}

// Folds a null filter, an unknown name and a pin of the wrong direction into one null result, so
// callers need a single test.
media::Pin* OutputPin(media::Component* filter, const char* name) {
  media::Pin* pin = filter ? filter->FindPin(name) : nullptr;
  return pin && pin->Direction() == PinDirection::Output ? pin : nullptr;
}

// A null demultiplexer and one without the control interface both end in the same trace and a null
// result.
media::IDemuxControl* DemuxControl(media::Component* demux) {
  auto* control = demux ? demux->Query<media::IDemuxControl>() : nullptr;
  if (!control) TraceErr("Cannot load Mpeg2Demultiplexer interface!");
  return control;
}

// The renderer's interface for a renderer type: 1 (traced) for a type that is none, the
// renderer found, or E_NOINTERFACE (traced with the code).
LONG HandOutRenderer(int type, media::IVideoRenderer* found, media::IVideoRenderer** out,
                     const char* invalidType, const char* missingFormat) {
  // The order of the checks matters: once this one has passed, the caller's pointer is null on
  // both failure paths below, never stale.
  if (!out) return GRAPH_E_POINTER;
  *out = nullptr;
  if (!IsRendererType(type)) {
    TraceErr("%s", invalidType);
    return 1;
  }
  *out = found;
  if (found) return GRAPH_S_OK;
  TraceErr(missingFormat, unsigned(GRAPH_E_NOINTERFACE));
  return GRAPH_E_NOINTERFACE;
}

}  // namespace

// The wildcard type makes PinHasMediaType accept every pin, so only direction and free pins
// decide.
LONG CFilterGraph::ConnectFilters(Component* up, Component* down) {
  return ConnectFilters(up, down, MediaType::Anything());
}

// Tries each free output that offers the type against each free input and stops at the first pair
// the graph accepts, so one call makes at most one connection. With two outputs and two inputs
// that is up to four attempts. The type is tested on the output only; whether the input takes it
// is left to Connect.
LONG CFilterGraph::ConnectFilters(Component* up, Component* down, const MediaType& type) {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !up || !down) return GRAPH_E_POINTER;
  for (Pin* out : up->Pins()) {
    if (out->Direction() != PinDirection::Output || out->IsConnected() ||
        !PinHasMediaType(out, type))
      continue;
    for (Pin* in : down->Pins()) {
      if (in->Direction() != PinDirection::Input || in->IsConnected()) continue;
      if (media::Succeeded(graph->Connect(*out, *in))) return GRAPH_S_OK;
    }
  }
  return GRAPH_E_FAIL;
}

// Matching is tried in both directions, because either side may be the broader pattern.
BOOL CFilterGraph::PinHasMediaType(Pin* pin, const MediaType& type) {
  // This comes before the null check, so the wildcard is true even for a null pin.
  if (type == MediaType::Anything()) return TRUE;
  if (!pin) return FALSE;
  // An output offers concrete types; an input's types are the patterns it accepts.
  for (const MediaType& offered : pin->MediaTypes())
    if (offered.Matches(type) || type.Matches(offered)) return TRUE;
  return FALSE;
}

// Unlike ConnectFilters, this names one exact pair and makes a single attempt through
// ConnectDirect. A null name stands for the first pin of that direction, connected or not.
LONG CFilterGraph::ConnectPinsByName(Component* up, const char* upPin, Component* down,
                                     const char* downPin) {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !up || !down) return GRAPH_E_POINTER;
  TraceMsg("UpPinName: %s - DownPinName: %s ", upPin ? upPin : "", downPin ? downPin : "");
  Pin* out = FindPin(up, PinDirection::Output, upPin, "Available UpPinName: %s ",
                     "Hey Found UpPinName: %s ");
  Pin* in = FindPin(down, PinDirection::Input, downPin, "Available DownPinName: %s ",
                    "Hey Found DownPinName: %s ");
  // A missing pin and a refused connection give the same message and code; the "Found" traces
  // before it tell them apart.
  if (!out || !in || media::Failed(graph->ConnectDirect(*out, *in))) {
    TraceErr("Error: Could'n connect filters!");
    return GRAPH_E_FAIL;
  }
  return GRAPH_S_OK;
}

// A pin that is already unconnected counts as success, so repeating the call does no harm. A
// missing graph or output pin fails without a trace.
LONG CFilterGraph::DisconnectPinByName(Component* filter, const char* name) {
  media::Graph* graph = GetGraphBuilder();
  Pin* pin = OutputPin(filter, name);
  if (!graph || !pin) return GRAPH_E_FAIL;
  if (pin->IsConnected() && media::Failed(graph->Disconnect(*pin))) {
    TraceErr("Error: Can't Disconnect filter");
    return GRAPH_E_FAIL;
  }
  return GRAPH_S_OK;
}

BOOL CFilterGraph::RenderPinByName(Component* filter, const char* name) {
  media::Graph* graph = GetGraphBuilder();
  Pin* pin = OutputPin(filter, name);
  return graph && pin && media::Succeeded(graph->Render(*pin));
}

// Takes the first output pin without asking whether it is already connected. A set skip flag
// returns FALSE just as a failure does, but leaves no trace.
BOOL CFilterGraph::RenderPin(Component* filter, BOOL skip) {
  media::Graph* graph = GetGraphBuilder();
  if (skip || !graph || !filter) return FALSE;
  Pin* pin = filter->PinAt(PinDirection::Output, 0);
  if (!pin) {
    TraceErr("CFilterGraph::RenderPin: EnumPins!");
    return FALSE;
  }
  if (media::Failed(graph->Render(*pin))) {
    TraceErr("CFilterGraph::RenderPin: Render!");
    return FALSE;
  }
  return TRUE;
}

// Drops the pointers this object keeps to the component, then takes it out of the graph. The order
// keeps the picture and the section source from being used through a component that has gone. If
// Remove fails, the pointers stay cleared all the same.
void CFilterGraph::RemoveFilterFromGraph(Component* filter) {
  media::Graph* graph = GetGraphBuilder();
  if (!graph) {
    TraceMsg("Info: RemoveF ilterFromGraph (m_pIGraphBuilder == NULL)!");
    return;
  }
  if (!filter) {
    TraceMsg("Info: RemoveFilterFromGraph (pFilter == NULL)!");
    return;
  }
  // Only a stopped graph is changed. The test stands before any pointer is cleared, so a refused
  // call leaves the object as it was.
  if (graph->State() != media::GraphState::Stopped) {
    TraceErr("Error: RemoveFilterFromGraph!");
    return;
  }
  // What the base keeps of the component goes first: the picture lets go of the renderer.
  if (filter == m_pVideoRenderer) {
    // ForgetRenderer still calls the renderer, to take back its frame callback and window, so it
    // has to run before the component leaves the graph.
    if (m_pVideo) m_pVideo->ForgetRenderer();
    m_pVideoRenderer = nullptr;
  }
  if (filter == m_pSourceOSD) {
    if (m_pVideo) m_pVideo->ForgetOsd();
    m_pSourceOSD = nullptr;
  }
  if (filter == m_pColorSpaceConv) m_pColorSpaceConv = nullptr;
  if (filter == m_pSpareFilter) m_pSpareFilter = nullptr;
  // The member holds an interface rather than a component, so the filter is asked for the same
  // interface and the two pointers are compared.
  if (m_pMpeg2Data && filter->Query<media::ISectionSource>() == m_pMpeg2Data) {
    // The lock is recursive, so a thread that already holds it can come through here without
    // blocking itself.
    std::lock_guard<std::recursive_mutex> guard(m_SectionLock);
    m_pMpeg2Data = nullptr;
  }
  if (media::Failed(graph->Remove(filter))) TraceErr("Error: RemoveFilterFromGraph!");
}

void CFilterGraph::UnmapAllPIDs(media::IPidMap* map) {
  if (!map) {
    TraceMsg("Info: pPIDMap = NULL ");
    return;
  }
  (void)map->UnmapAll();
}

// Shares its error codes with ResetSplitSwitch: a null component or one without a valve gives
// GRAPH_E_NOINTERFACE, and other results pass through GraphResult.
LONG CFilterGraph::SwitchPin(Component* split, int pinIndex, BOOL on) {
  auto* valve = split ? split->Query<media::IValve>() : nullptr;
  if (!valve) {
    TraceErr("Can't get interface ISplitSwitch.");
    return GRAPH_E_NOINTERFACE;
  }
  const media::Result r = on ? valve->SwitchOn(size_t(pinIndex)) : valve->SwitchOff(size_t(pinIndex));
  if (media::Failed(r)) TraceErr("Can't switch the pin.");
  return GraphResult(r);
}

LONG CFilterGraph::ResetSplitSwitch(Component* split) {
  auto* valve = split ? split->Query<media::IValve>() : nullptr;
  if (!valve) {
    TraceErr("Can't get interface ISplitSwitch.");
    return GRAPH_E_NOINTERFACE;
  }
  const media::Result r = valve->Reset();
  if (media::Failed(r)) TraceErr("Can't switch the pin.");
  return GraphResult(r);
}

// The mode goes to the multiplexer unchecked, and its verdict comes back through GraphResult.
LONG CFilterGraph::SetMultiplexMode(Component* multiplexer, int mode) {
  auto* mux = multiplexer ? multiplexer->Query<media::IMultiplex>() : nullptr;
  if (!mux) {
    TraceErr("Can't get interface IMultiplex.");
    return GRAPH_E_NOINTERFACE;
  }
  const media::Result r = mux->SetMultiplexMode(mode);
  if (media::Failed(r)) TraceErr("Can't switch the pin.");
  return GraphResult(r);
}

// The name has to stay the same as the one CreateVideoPin gives, since the pin is found by it
// alone.
BOOL CFilterGraph::DeleteVideoPin(Component* demux) {
  media::IDemuxControl* control = DemuxControl(demux);
  return control && media::Succeeded(control->DeleteOutputPin("Video"));
}

BOOL CFilterGraph::CreateVideoPin(Component* demux, BOOL h264) {
  media::IDemuxControl* control = DemuxControl(demux);
  if (!control) return FALSE;
  // The 400000 below is the picture duration in units of 100 ns: 40 ms, hence 25 a second. 30:17
  // is exactly 1920:1088, both divided by 64, so the H.264 pixels are square.
  MediaType type = MediaType::Of(h264 ? MediaKind::H264Video : MediaKind::Mpeg2Video);
  // 25 pictures a second at 8 Mbit/s: 1920 x 1088 at 30:17 for H.264, else 720 x 576 at 4:3.
  type.video = h264 ? media::VideoFormat{1920, 1088, 30, 17, 400000, 8000000}
                    : media::VideoFormat{720, 576, 4, 3, 400000, 8000000};
  media::Pin* pin = nullptr;
  return media::Succeeded(control->CreateOutputPin("Video", type, &pin));
}

// An untyped pin is still of the MPEG audio kind; it merely lacks the 48000 Hz stereo format
// details.
BOOL CFilterGraph::CreateAudioPin(Component* demux, BOOL untyped) {
  media::IDemuxControl* control = DemuxControl(demux);
  if (!control) return FALSE;
  MediaType type = MediaType::Of(MediaKind::MpegAudio);
  if (!untyped) type.audio = media::AudioFormat{48000, 2, 2};  // layer 2, stereo
  media::Pin* pin = nullptr;
  return media::Succeeded(control->CreateOutputPin("Audio", type, &pin));
}

// This and GetDeinterlaceInterface hand out the same renderer interface and differ only in their
// traces. The search runs before the type check, but its result is withheld when m_nRendererType
// is no renderer type.
LONG CFilterGraph::GetFilterConfigInterface(media::IVideoRenderer** renderer) {
  return HandOutRenderer(m_nRendererType, FindInterface<media::IVideoRenderer>(), renderer,
                         "CFilterGraph::GetFilterConfigInterface: Invalid VideoRender",
                         "Failed to get IID_IVMRFilterConfig(9) interface!  hr=0x%x");
}

LONG CFilterGraph::GetDeinterlaceInterface(media::IVideoRenderer** renderer) {
  return HandOutRenderer(m_nRendererType, FindInterface<media::IVideoRenderer>(), renderer,
                         "CFilterGraph::GetDeinterlaceInterface: Invalid VideoRender",
                         "Failed to get IVMRDeinterlaceControl(9) interface!  hr=0x%x");
}
