// The loaders: each component the graphs are assembled from is created from the registry by its
// class id (decoders, demultiplexers and renderers by the settings' choice) and added to the
// graph under its fixed name, with a trace of its own for each failure.
#include <array>
#include <span>
#include <string>

#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "graph/GraphSetting.h"
#include "graph/GraphVideo.h"
#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/IDecoder.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "settings/MediaElementChoice.h"

namespace media = platform::media;
namespace clsid = platform::media::clsid;
namespace names = platform::media::names;

namespace {

// What a loader traces: without out-pointer or graph, and when the creation or the add fails
// (null: nothing).
struct LoaderTexts {
  // Null makes a call without out-pointer or graph fail without a trace; the caller still gets
  // GRAPH_E_POINTER.
  const char* invalidPointer;
  // Create and Add fall back on each other's text when their own is null, so a loader with one
  // text still traces both failures with it.
  const char* createFailed;
  const char* addFailed;
};

constexpr LoaderTexts kFileWriter{"Invalid pointer LoadFileWriter",
                                  "Could not CoCreateInstance CLSID_FileWriter",
                                  "Unable to add FileWriter filter to graph"};
constexpr LoaderTexts kFileReader{"Invalid pointer LoadFileReader",
                                  "Could not CoCreateInstance CLSID_FileRead",
                                  "Unable to add FileReader filter to graph"};
constexpr LoaderTexts kTsReader{"Invalid pointer LoadTStreamReader",
                                "Could not CoCreateInstance CLSID_TStreamRead",
                                "Unable to add  TS Reader filter to graph"};
constexpr LoaderTexts kVideoDecoder{"Invalid pointer LoadVideoDecoder",
                                    "Could not CoCreateInstance CLSID_VideoDecoder",
                                    "Unable to add Video Decoder filter to graph"};
constexpr LoaderTexts kAudioDecoder{"Invalid pointer LoadAudioDecoder",
                                    "Could not CoCreateInstance CLSID_AudioDecoder",
                                    "Unable to add Audio filter to graph"};
// Without a text for the add, a failed add is traced with the creation text.
constexpr LoaderTexts kVideoEncoder{"Invalid pointer LoadVideoEncoder",
                                    "Could not CoCreateInstance CLSID_VideoEncoder", nullptr};
// The add text is the same as the audio decoder's, so in the trace only the other two texts tell
// these loaders apart.
constexpr LoaderTexts kAudioEncoder{"Invalid pointer LoadAudioEncoder",
                                    "Could not CoCreateInstance CLSID_AudioEncoder",
                                    "Unable to add Audio filter to graph"};
constexpr LoaderTexts kColorSpace{"Invalid pointer LoadColorSpaceConv",
                                  "Could not CoCreateInstance CLSID_Colour",
                                  "Unable to add Color Space Converter filter to graph"};
constexpr LoaderTexts kAudioRenderer{"Invalid pointer LoadAudioRenderer",
                                     "Could not CoCreateInstance CLSID_DSoundRender",
                                     "Unable to add SoundRenderer filter to graph"};
constexpr LoaderTexts kOverlayMixer{"Invalid pointer LoadOverlayMixer",
                                    "Could not CoCreateInstance CLSID_OverlayMixer",
                                    "Unable to add OVMixer filter to graph"};
constexpr LoaderTexts kMuxerZorb{"Invalid pointer LoadMuxerZorb",
                                 "Could not CoCreateInstance CLSID_Multiplex",
                                 "Unable to add Multiplexer filter to graph"};
// Shares its add text with kMuxerZorb; the creation text shows which multiplexer was meant.
constexpr LoaderTexts kMuxerIvi{"Invalid pointer LoadMuxerIVI",
                                "Could not CoCreateInstance CLSID_Multiplexer",
                                "Unable to add Multiplexer filter to graph"};
constexpr LoaderTexts kDemultiplexer{"Invalid pointer LoadDemultiplexer",
                                     "Could not CoCreateInstance CLSID_DemuxerXYZ",
                                     "Unable to add Demultiplexer filter to graph"};
constexpr LoaderTexts kMpeg1Splitter{"Invalid pointer LoadMPEG1Splitter",
                                     "Could not CoCreateInstance CLSID_MPEG1Splitter",
                                     "Unable to add MPEG-I Splitter to graph"};
constexpr LoaderTexts kMpeg2Demux{"Invalid pointer MPEG2Demux",
                                  "Could not CoCreateInstance CLSID_MPEG2Demultiplexer",
                                  "Unable to add demux filter to graph"};
// The add text equals the one of kDemultiplexer, which LoadDemultiplexer uses even when it falls
// back to one of the same demuxer classes.
constexpr LoaderTexts kCyberDemux{"Invalid pointer LoadCyberDemux",
                                  "Could not CoCreateInstance CLSID_CL_Demux",
                                  "Unable to add Demultiplexer filter to graph"};
// With no creation text, a failed creation is traced as "Unable to add PSI filter to graph", which
// is also the add text of kPsi.
constexpr LoaderTexts kZorbSI{"Invalid pointer LoadZorbSI", nullptr,
                              "Unable to add PSI filter to graph"};
constexpr LoaderTexts kPsi{"Invalid pointer LoadPSI", "Could not CoCreateInstance CLSID_PsiParser",
                           "Unable to add PSI filter to graph"};
constexpr LoaderTexts kTeleTxt{"Invalid pointer LoadTeleTxt",
                               "Could not CoCreateInstance CLSID_TeleTxt",
                               "Unable to add TeleTxt filter to graph"};
constexpr LoaderTexts kPinTee{"Invalid pointer LoadPinTee",
                              "Could not CoCreateInstance CLSID_PinTee",
                              "Unable to add PinTee filter to graph"};
constexpr LoaderTexts kH264Decoder{"Invalid pointer LoadH264Decoder",
                                   "Could not CoCreateInstance CLSID_H264Decoder",
                                   "Unable to add H264 Decoder filter to graph"};
constexpr LoaderTexts kSplitFilter{"Invalid pointer LoadSplitFilter",
                                   "Could not CoCreateInstance CLSID SplitterFilter",
                                   "Unable to add SplitterFilter to graph"};
// The only set without a pointer text: LoadSourceOSD called with a null filter returns its error
// silently.
constexpr LoaderTexts kSourceOsd{nullptr, "Could not CoCreateInstance CLSID_SourceBitmap",
                                 "Unable to add Source OSD filter to graph"};
constexpr LoaderTexts kVideoRenderer{"Invalid pointer LoadVideoRenderer",
                                     "Could not CoCreateInstance CLSID_VideoRenderer",
                                     "Unable to add VideoRenderer filter to graph"};
constexpr LoaderTexts kVideoRenderer9{"Invalid pointer LoadVideoRenderer9",
                                      "Could not CoCreateInstance CLSID_VideoRenderer(9)",
                                      "Unable to add VideoRenderer(9) filter to graph"};

// The text goes through "%s", so a percent sign in it is never taken for a format.
void TraceIf(const char* text) {
  if (text) TraceErr("%s", text);
}

// Creates a component of the registry; the creation's failure is traced.
media::Result Create(const media::ComponentRegistry* registry, const LoaderTexts& texts,
                     const media::Guid& classId, std::unique_ptr<media::Component>* made) {
  // The registry is used unchecked here, so the caller has to have one; Load tests it before
  // calling.
  const media::Result r = registry->Create(classId, made);
  if (media::Failed(r)) TraceIf(texts.createFailed ? texts.createFailed : texts.addFailed);
  return r;
}

// Adds a component made to the graph under the name; the add's failure is traced.
LONG Add(media::Graph* graph, const LoaderTexts& texts, std::unique_ptr<media::Component> made,
         const char* name, media::Component** filter) {
  // Ownership moves into the graph with this call. What the caller gets through filter is a plain
  // pointer that must not be deleted and is no use after the graph drops the component.
  const media::Result r = graph->Add(std::move(made), name, filter);
  if (media::Failed(r)) {
    TraceIf(texts.addFailed ? texts.addFailed : texts.createFailed);
    *filter = nullptr;
  }
  // The loaders speak the graph's LONG codes, so the media result is translated at this one point
  // for both outcomes.
  return GraphResult(r);
}

// Creates a component of the registry and adds it to the graph under the name.
LONG Load(media::Graph* graph, const media::ComponentRegistry* registry,
          const LoaderTexts& texts, const media::Guid& classId, const char* name,
          media::Component** filter) {
  // Tested before anything is written. After this check *filter is null unless the whole load
  // succeeds, so callers never see a pointer left from an earlier load.
  if (!filter || !graph || !registry) {
    TraceIf(texts.invalidPointer);
    return GRAPH_E_POINTER;
  }
  *filter = nullptr;
  std::unique_ptr<media::Component> made;
  const media::Result r = Create(registry, texts, classId, &made);
  // Create has already traced the failure, so the code is only passed on and the graph stays
  // unchanged.
  if (media::Failed(r)) return GraphResult(r);
  return Add(graph, texts, std::move(made), name, filter);
}

// A decoder kind: the family of each setting value (1, 2, any other), the setting, and the
// GStreamer elements a value chooses (none: the engine's defaults).
struct DecoderFamily {
  // The class to create; the registry decides what it stands for.
  media::Guid classId;
  // Traced before the creation is tried, so it names the choice and does not prove the decoder was
  // loaded.
  const char* trace;
};
struct DecoderKind {
  // The order is fixed by LoadDecoder: index 0 is for setting value 1, index 1 for value 2, index
  // 2 for the rest.
  std::array<DecoderFamily, 3> families;
  // A pointer to the member and not its value, so a description built once still sees later
  // changes of the setting.
  RelaxedValue<int> CBDASettings::*setting;
  // Null for a kind without a choice of elements, as for audio; LoadDecoder then leaves the
  // decoder as it was created.
  std::span<const char* const> (*elements)(int type);
  LoaderTexts texts;
  const char* name;
};

// The setting is read at every load, and an information line names the choice.
LONG LoadDecoder(media::Graph* graph, const media::ComponentRegistry* registry,
                 const DecoderKind& kind, media::Component** filter) {
  const int type = Setting(kind.setting, 2);
  // Value 1 takes families[0] and 2 takes families[1]; anything else, such as 0 or 7, takes
  // families[2], so the index cannot leave the array.
  const DecoderFamily& family = kind.families[type == 1 ? 0 : type == 2 ? 1 : 2];
  TraceInfo("%s", family.trace);
  const LONG hr = Load(graph, registry, kind.texts, family.classId, kind.name, filter);
  // From here on the decoder is in the graph. One without the IDecoder interface is not a failure:
  // it just gets no element list, and the load still reports success.
  if (hr != GRAPH_S_OK || !kind.elements) return hr;
  if (auto* decoder = (*filter)->Query<media::IDecoder>()) {
    const std::span<const char* const> elements = kind.elements(type);
    decoder->SetDecoderElements({elements.begin(), elements.end()});
  }
  return hr;
}

}  // namespace

// The loaders that only call Load share its contract: GRAPH_S_OK with *filter pointing to a
// component the graph owns, GRAPH_E_POINTER for a missing pointer, graph or registry, or the
// translated failure with *filter null.
LONG CFilterGraph::LoadFileWriter(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kFileWriter, clsid::FileWriter, names::FileWriter,
              filter);
}

LONG CFilterGraph::LoadFileReader(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kFileReader, clsid::FileReader, names::FileReader,
              filter);
}

LONG CFilterGraph::LoadTStreamReader(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kTsReader, clsid::TStreamReader, names::TsReader,
              filter);
}

LONG CFilterGraph::LoadVideoDecoder(Component** filter) {
  // Built once, on the first call, and shared by all graphs. That is fine because it holds no
  // setting value, only where to read it.
  static const DecoderKind kVideo{
      {{{clsid::VideoDecoder1, "Info: Using Video Decoder CL P-DVD7!"},
        {clsid::VideoDecoder2, "Info: Using Video Decoder CL for Zorb!"},
        {clsid::VideoDecoderOther, "Info: Using Video Decoder IV!"}}},
      &CBDASettings::TypeDecoder, &GetMpeg2DecoderElements, kVideoDecoder, names::VideoDecoder};
  return LoadDecoder(GetGraphBuilder(), m_pRegistry, kVideo, filter);
}

LONG CFilterGraph::LoadAudioDecoder(Component** filter) {
  // Reads the same TypeDecoder setting as the video decoder, so one setting switches both
  // together. There is no element function, so the elements are not chosen here.
  static const DecoderKind kAudio{
      {{{clsid::AudioDecoder1, "Info: Using Audio Decoder CL P-DVD7!"},
        {clsid::AudioDecoder2, "Info: Using Audio Decoder CL for Zorb!"},
        {clsid::AudioDecoderOther, "Info: Using Audio Decoder IV!"}}},
      &CBDASettings::TypeDecoder, nullptr, kAudioDecoder, names::AudioDecoder};
  return LoadDecoder(GetGraphBuilder(), m_pRegistry, kAudio, filter);
}

LONG CFilterGraph::LoadH264Decoder(Component** filter) {
  // H.264 has a setting of its own, so it can use another family than the MPEG-2 and audio
  // decoders.
  static const DecoderKind kH264{
      {{{clsid::H264Decoder1, "Info: Using H.264 Decoder CL P-DVD7!"},
        {clsid::H264Decoder2, "Info: Using H.264 Decoder CL for Zorb!"},
        {clsid::H264DecoderOther, "Info: Using H.264 Decoder other!"}}},
      &CBDASettings::TypeH264Decoder, &GetH264DecoderElements, kH264Decoder, names::H264Decoder};
  return LoadDecoder(GetGraphBuilder(), m_pRegistry, kH264, filter);
}

LONG CFilterGraph::LoadVideoEncoder(Component** filter) {
  // The name is a literal here and for the audio encoder, not a constant from names; code that
  // looks the component up by name has to use the same spelling.
  return Load(GetGraphBuilder(), m_pRegistry, kVideoEncoder, clsid::VideoEncoder, "Video Encoder",
              filter);
}

LONG CFilterGraph::LoadAudioEncoder(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kAudioEncoder, clsid::AudioEncoder, "Audio Encoder",
              filter);
}

LONG CFilterGraph::LoadColorSpaceConv(Component** filter) {
  const LONG hr = Load(GetGraphBuilder(), m_pRegistry, kColorSpace, clsid::ColorSpaceConv,
                       names::ColorSpaceConverter, filter);
  // Kept only on success. After a failed load the member still holds what it held before, although
  // *filter is null.
  if (hr == GRAPH_S_OK) m_pColorSpaceConv = *filter;
  return hr;
}

LONG CFilterGraph::LoadAudioRenderer(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kAudioRenderer, clsid::AudioRenderer,
              names::SoundRenderer, filter);
}

LONG CFilterGraph::LoadOverlayMixer(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kOverlayMixer, clsid::OverlayMixer,
              names::OverlayMixer, filter);
}

LONG CFilterGraph::LoadMuxerZorb(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kMuxerZorb, clsid::MuxerZorb, names::MuxerZorb,
              filter);
}

LONG CFilterGraph::LoadMuxerIVI(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kMuxerIvi, clsid::MuxerIvi, names::MuxerIvi,
              filter);
}

// Tries a chain of splitters and adds the first that can be created. TypeSplitter 1 starts with
// the CyberLink splitter and goes on to a CyberLink demuxer; any other value tries the InterVideo
// one. The system splitter is the last resort for both.
LONG CFilterGraph::LoadDemultiplexer(Component** filter) {
  media::Graph* graph = GetGraphBuilder();
  if (!filter || !graph) {
    TraceErr("%s", kDemultiplexer.invalidPointer);
    return GRAPH_E_POINTER;
  }
  *filter = nullptr;
  std::unique_ptr<media::Component> made;
  if (Setting(&CBDASettings::TypeSplitter, 0) == 1) {
    TraceInfo("Info: Use CyberLink Splitter!\t");
    // The registry is called directly and not through Create, so a missing optional splitter
    // leaves no error in the trace; only a failure of the system splitter does.
    if (media::Failed(m_pRegistry->Create(clsid::SplitterCyberLink, &made))) {
      // The second choice follows TypeDemuxer, the setting LoadCyberDemux also uses: 1 is the
      // special class, anything else the Zorb one.
      const bool special = Setting(&CBDASettings::TypeDemuxer, 0) == 1;
      TraceInfo("%s", special ? "Info: Using Demuxer CL Special as Splitter!"
                              : "Info: Using Demuxer CL for Zorb as Splitter!");
      (void)m_pRegistry->Create(special ? clsid::CyberDemuxSpecial : clsid::CyberDemuxZorb,
                                &made);
    }
  } else {
    TraceInfo("Info: Use InterVideo Splitter!\t");
    (void)m_pRegistry->Create(clsid::SplitterInterVideo, &made);
  }
  // An empty pointer is the sign that the earlier attempts failed, which is why their results can
  // be ignored. This relies on Create leaving the pointer empty when it fails.
  if (!made) {
    TraceInfo("Info: Using system CLSID_Spliter!\t");
    const media::Result r = Create(m_pRegistry, kDemultiplexer, clsid::SplitterSystem, &made);
    if (media::Failed(r)) return GraphResult(r);
  }
  // The name is the same whichever class was created, so a lookup by name does not depend on the
  // settings.
  return Add(graph, kDemultiplexer, std::move(made), names::Demultiplexer, filter);
}

LONG CFilterGraph::LoadMPEG1Splitter(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kMpeg1Splitter, clsid::Mpeg1Splitter,
              names::Mpeg1Splitter, filter);
}

LONG CFilterGraph::LoadMPEG2Demux(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kMpeg2Demux, clsid::Mpeg2Demux, names::Demux,
              filter);
}

// Both classes are added under one name and with one set of texts, so the information line is what
// shows which of them was chosen.
LONG CFilterGraph::LoadCyberDemux(Component** filter) {
  const bool special = Setting(&CBDASettings::TypeDemuxer, 0) == 1;
  TraceInfo("%s", special ? "Info: Using Demuxer CL Special!" : "Info: Using Demuxer CL for Zorb!");
  return Load(GetGraphBuilder(), m_pRegistry, kCyberDemux,
              special ? clsid::CyberDemuxSpecial : clsid::CyberDemuxZorb, names::CyberDemux,
              filter);
}

LONG CFilterGraph::LoadZorbSI(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kZorbSI, clsid::ZorbSI, names::ZorbSI, filter);
}

LONG CFilterGraph::LoadPSI(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kPsi, clsid::ZorbPSI, names::ZorbPSI, filter);
}

LONG CFilterGraph::LoadTeleTxt(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kTeleTxt, clsid::TeleTxt, names::TeleTxt, filter);
}

LONG CFilterGraph::LoadPinTee(Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kPinTee, clsid::PinTee, names::PinTee, filter);
}

// The caller may give the name, so that split filters with different roles can be told apart in
// one graph; null takes the default name.
LONG CFilterGraph::LoadSplitFilter(const char* name, Component** filter) {
  return Load(GetGraphBuilder(), m_pRegistry, kSplitFilter, clsid::SplitSwitch,
              name ? name : names::SplitSwitch, filter);
}

LONG CFilterGraph::LoadSourceOSD(Component** filter) {
  const LONG hr = Load(GetGraphBuilder(), m_pRegistry, kSourceOsd, clsid::SourceOsd,
                       names::SourceOsd, filter);
  // SetOSDWindow asks this component for ISourceOsd and can show nothing until it is set. A failed
  // load leaves the member as it was.
  if (hr == GRAPH_S_OK) m_pSourceOSD = *filter;
  return hr;
}

// Creates the renderer for m_nRendererType, with the mixing renderer 9 as the fallback, then keeps
// it as m_pVideoRenderer and configures its output. The stored type may have changed afterwards,
// so callers should read it again.
LONG CFilterGraph::LoadVideoRenderer9(Component** filter) {
  media::Graph* graph = GetGraphBuilder();
  if (!filter || !graph) {
    TraceErr("%s", kVideoRenderer9.invalidPointer);
    return GRAPH_E_POINTER;
  }
  *filter = nullptr;
  std::unique_ptr<media::Component> made;
  switch (m_nRendererType.load()) {
    case RENDERER_VMR7:
      // The default renderer is tried only when the first creation fails, and the line is traced
      // only when it succeeds. If both fail, nothing is made and the fallback below takes over,
      // which also changes the type.
      if (media::Failed(m_pRegistry->Create(clsid::VideoMixingRenderer7, &made)) &&
          media::Succeeded(m_pRegistry->Create(clsid::VideoRendererDefault, &made)))
        TraceInfo("Info: Using VideoRenderer Default");
      break;
    case RENDERER_VMR9:
      // Nothing is created here on purpose of the flow: the empty pointer leads to the block after
      // the switch, which makes this very renderer.
      TraceInfo("Info: Using VideoMixingRenderer9!");
      break;
    case RENDERER_EVR:
      // The enhanced renderer is our mixing renderer: it blends the OSD stream the same way.
      TraceInfo("Info: Using EVR!");
      (void)m_pRegistry->Create(clsid::VideoMixingRenderer9, &made);
      break;
    default:
      // An unknown type is traced as an error but does not stop the load; it continues with the
      // mixing renderer 9.
      TraceErr("CFilterGraph::LoadVideoRenderer9: Invalid VideoRender");
      break;
  }
  if (!made) {
    // The type must match what is really created, since SetInterfacesVM9 reads it next and
    // CFilterGraph's video methods test it. It stays at RENDERER_VMR9 even if the creation then
    // fails.
    m_nRendererType = RENDERER_VMR9;
    const media::Result r =
        Create(m_pRegistry, kVideoRenderer9, clsid::VideoMixingRenderer9, &made);
    if (media::Failed(r)) return GraphResult(r);
  }
  const LONG hr = Add(graph, kVideoRenderer9, std::move(made), names::VideoMixingRenderer, filter);
  if (hr != GRAPH_S_OK) return hr;
  // Set before SetInterfacesVM9 and kept whatever that returns: the renderer is already in the
  // graph, so a failed configuration is not reported as a failed load.
  m_pVideoRenderer = *filter;
  (void)SetInterfacesVM9(*filter);
  return GRAPH_S_OK;
}

// Unlike LoadVideoRenderer9 this uses one fixed class and does not change m_nRendererType. The
// type still has to be valid, or SetInterfacesVM9 refuses to configure the renderer.
LONG CFilterGraph::LoadVideoRenderer(Component** filter) {
  const LONG hr = Load(GetGraphBuilder(), m_pRegistry, kVideoRenderer, clsid::VideoRenderer,
                       names::VideoRenderer, filter);
  if (hr != GRAPH_S_OK) return hr;
  m_pVideoRenderer = *filter;
  (void)SetInterfacesVM9(*filter);
  return GRAPH_S_OK;
}

// Chooses the output mode and sink from the type and the settings and hands them to the renderer.
// A bad type gives 1, a component without IVideoRenderer gives GRAPH_E_NOINTERFACE, and in both
// cases m_nStreamCount keeps its old value.
LONG CFilterGraph::SetInterfacesVM9(Component* renderer) {
  const int type = m_nRendererType;
  // The range test needs RENDERER_VMR7 and RENDERER_EVR to stay the lowest and highest of the
  // valid types.
  if (type < RENDERER_VMR7 || type > RENDERER_EVR) {
    TraceErr("CFilterGraph::SetInterfacesVM9: Invalid VideoRender");
    return 1;
  }
  auto* video = renderer ? renderer->Query<media::IVideoRenderer>() : nullptr;
  if (!video) {
    TraceErr("Failed to get IID_IVMRFilterConfig(9) interface!  hr=0x%x",
             unsigned(GRAPH_E_NOINTERFACE));
    return GRAPH_E_NOINTERFACE;
  }
  // Read once and used twice, so the renderer choice and the stream count below agree even if the
  // setting changes meanwhile.
  const int timeOsd = Setting(&CBDASettings::TimeOSD, 0);
  const VideoRendererChoice choice =
      GetVideoRendererChoice(type, timeOsd, Setting(&CBDASettings::OverlayMixer, 0));
  const media::Result r = video->SetVideoOutput(
      {choice.mode == VideoMode::Software ? media::VideoOutputMode::Software
                                          : media::VideoOutputMode::EmbeddedWindow,
       choice.sinkElement, true});
  // A second stream carries the OSD whenever the OSD has a display time.
  m_nStreamCount = timeOsd != 0 ? 2 : 1;
  // The stream count is set even when the renderer refused the output. SetParamOSD checks its
  // stream number against it, so a new OSD time setting has no effect there until a renderer is
  // configured again.
  return GraphResult(r);
}

// Finds a component by its registry name and adds it under that same name. No failure is traced;
// the caller learns of it by FALSE and a null *filter.
BOOL CFilterGraph::LoadFilterByName(const char* name, Component** filter) {
  media::Graph* graph = GetGraphBuilder();
  if (!name || !filter || !graph) return FALSE;
  *filter = nullptr;
  for (const media::ComponentRegistry::Entry& entry : m_pRegistry->Entries()) {
    // Entries without a factory cannot be created and are passed over, so a later entry of the
    // same name still gets its chance.
    if (!entry.factory || entry.name != name) continue;
    std::unique_ptr<media::Component> made;
    // A failed creation moves on to the next entry with the name, while a failed add below ends
    // the search at once.
    if (media::Failed(m_pRegistry->Create(entry.classId, &made))) continue;
    if (media::Succeeded(graph->Add(std::move(made), name, filter))) return TRUE;
    *filter = nullptr;
    return FALSE;
  }
  // Reached when no entry had the name or none of those that had it could be created.
  return FALSE;
}
