// The loaders: each component under its name, the settings' choice of decoders, demultiplexers
// and renderer, a registry that lacks a component (the creation fails cleanly with the loader's
// own text), and the pin, PID, valve and multiplexer helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/media/ClassIds.h"
#include "platform/media/IDecoder.h"
#include "platform/media/IDemux.h"
#include "platform/media/IMultiplex.h"
#include "platform/media/IValve.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

namespace media = platform::media;
namespace clsid = platform::media::clsid;
using testing_support::TraceCapture;
using Loader = std::function<LONG(DemoGraph&, media::Component**)>;

// Each row is used twice: with the full registry the load must succeed, and with the row's class
// taken out it must fail. The std::function lets a plain member pointer and a lambda share one
// field; a member pointer is called with the graph as its first argument.
struct LoaderCase {
  const char* loader;
  Loader load;
  media::Guid classId;
  const char* name;
  const char* createFailed;
};

// The expected classes depend on the settings in force after SetUp. The decoder rows name the
// classes that decoder type 2 selects, and the VideoRenderer9 row relies on SetUp choosing
// RENDERER_VMR9, so a changed default shows up here. The failure texts are the loaders' own and do
// not always follow the class constant, as with CLSID_PsiParser for ZorbPSI. LoadSplitFilter takes
// the component's name as an extra argument, hence the lambda.
const LoaderCase kLoaders[] = {
    {"FileWriter", &DemoGraph::LoadFileWriter, clsid::FileWriter, "Zorb FileWriter",
     "Could not CoCreateInstance CLSID_FileWriter"},
    {"FileReader", &DemoGraph::LoadFileReader, clsid::FileReader, "Zorb FileReader",
     "Could not CoCreateInstance CLSID_FileRead"},
    {"TStreamReader", &DemoGraph::LoadTStreamReader, clsid::TStreamReader, "Zorb TS Reader",
     "Could not CoCreateInstance CLSID_TStreamRead"},
    {"VideoDecoder", &DemoGraph::LoadVideoDecoder, clsid::VideoDecoder2, "Video Decoder",
     "Could not CoCreateInstance CLSID_VideoDecoder"},
    {"AudioDecoder", &DemoGraph::LoadAudioDecoder, clsid::AudioDecoder2, "Audio Decoder",
     "Could not CoCreateInstance CLSID_AudioDecoder"},
    {"H264Decoder", &DemoGraph::LoadH264Decoder, clsid::H264Decoder2, "H.264 Decoder",
     "Could not CoCreateInstance CLSID_H264Decoder"},
    {"ColorSpaceConv", &DemoGraph::LoadColorSpaceConv, clsid::ColorSpaceConv,
     "Color Space Converter", "Could not CoCreateInstance CLSID_Colour"},
    {"AudioRenderer", &DemoGraph::LoadAudioRenderer, clsid::AudioRenderer, "Sound Renderer",
     "Could not CoCreateInstance CLSID_DSoundRender"},
    {"OverlayMixer", &DemoGraph::LoadOverlayMixer, clsid::OverlayMixer, "OVMixer",
     "Could not CoCreateInstance CLSID_OverlayMixer"},
    {"MuxerZorb", &DemoGraph::LoadMuxerZorb, clsid::MuxerZorb, "zorbMultiplex",
     "Could not CoCreateInstance CLSID_Multiplex"},
    {"MuxerIVI", &DemoGraph::LoadMuxerIVI, clsid::MuxerIvi, "Multiplexer",
     "Could not CoCreateInstance CLSID_Multiplexer"},
    {"MPEG1Splitter", &DemoGraph::LoadMPEG1Splitter, clsid::Mpeg1Splitter, "MPEG-I Splitter",
     "Could not CoCreateInstance CLSID_MPEG1Splitter"},
    {"MPEG2Demux", &DemoGraph::LoadMPEG2Demux, clsid::Mpeg2Demux, "Demux",
     "Could not CoCreateInstance CLSID_MPEG2Demultiplexer"},
    {"CyberDemux", &DemoGraph::LoadCyberDemux, clsid::CyberDemuxZorb, "CyberLink Demux",
     "Could not CoCreateInstance CLSID_CL_Demux"},
    {"ZorbSI", &DemoGraph::LoadZorbSI, clsid::ZorbSI, "Zorb SI",
     "Unable to add PSI filter to graph"},
    {"PSI", &DemoGraph::LoadPSI, clsid::ZorbPSI, "Zorb PSI",
     "Could not CoCreateInstance CLSID_PsiParser"},
    {"TeleTxt", &DemoGraph::LoadTeleTxt, clsid::TeleTxt, "Zorb TeleTxt",
     "Could not CoCreateInstance CLSID_TeleTxt"},
    {"PinTee", &DemoGraph::LoadPinTee, clsid::PinTee, "Zorb PinTee",
     "Could not CoCreateInstance CLSID_PinTee"},
    {"SplitFilter",
     [](DemoGraph& g, media::Component** c) { return g.LoadSplitFilter("Zorb SplitVideo", c); },
     clsid::SplitSwitch, "Zorb SplitVideo", "Could not CoCreateInstance CLSID SplitterFilter"},
    {"SourceOSD", &DemoGraph::LoadSourceOSD, clsid::SourceOsd, "Zorb Source OSD",
     "Could not CoCreateInstance CLSID_SourceBitmap"},
    {"VideoRenderer", &DemoGraph::LoadVideoRenderer, clsid::VideoRenderer, "Video Renderer",
     "Could not CoCreateInstance CLSID_VideoRenderer"},
    {"VideoRenderer9", &DemoGraph::LoadVideoRenderer9, clsid::VideoMixingRenderer9,
     "Video Mixing Renderer(9)", "Could not CoCreateInstance CLSID_VideoRenderer(9)"},
};

using LoadersTest = GraphTest;

// A new graph for each row keeps a component of an earlier row from answering the lookup by name.
TEST_F(LoadersTest, EachLoaderAddsItsComponentUnderItsName) {
  for (const LoaderCase& c : kLoaders) {
    SCOPED_TRACE(c.loader);
    DemoGraph graph;
    media::Component* added = nullptr;
    ASSERT_EQ(c.load(graph, &added), GRAPH_S_OK);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), c.name);
    EXPECT_EQ(added->ClassId(), c.classId);
    EXPECT_EQ(graph.Find(c.name), added);
  }
}

// A failed load must leave a null out pointer, an empty graph and the loader's own message. The
// exact error code is left open; only success is ruled out.
TEST_F(LoadersTest, ARegistryWithoutTheComponentFailsTheLoaderWithItsText) {
  for (const LoaderCase& c : kLoaders) {
    SCOPED_TRACE(c.loader);
    // The registry is declared before the graph and so destroyed after it, which matters because
    // the graph is handed only a raw pointer.
    auto registry = RegistryWithout(c.classId);
    DemoGraph graph(kH264Service, registry.get());
    TraceCapture trace(1);
    // A made-up non-null address that is never dereferenced. With null as the start value the
    // check below would pass even if the loader left the out pointer alone.
    media::Component* added = reinterpret_cast<media::Component*>(8);
    EXPECT_NE(c.load(graph, &added), GRAPH_S_OK);
    EXPECT_EQ(added, nullptr);
    EXPECT_TRUE(graph.GetGraphBuilder()->Components().empty());
    EXPECT_TRUE(trace.Contains(c.createFailed));
  }
}

TEST_F(LoadersTest, NoOutPointerOrNoGraphIsAnInvalidPointer) {
  DemoGraph graph;
  TraceCapture trace(1);
  EXPECT_EQ(graph.LoadFileWriter(nullptr), GRAPH_E_POINTER);
  EXPECT_TRUE(trace.Contains("Invalid pointer LoadFileWriter"));
  EXPECT_EQ(graph.LoadMPEG2Demux(nullptr), GRAPH_E_POINTER);
  EXPECT_TRUE(trace.Contains("Invalid pointer MPEG2Demux"));
  // The two calls above have already written to the trace, and the next check wants it empty.
  trace.Clear();
  EXPECT_EQ(graph.LoadSourceOSD(nullptr), GRAPH_E_POINTER);
  EXPECT_TRUE(trace.Lines().empty());  // the source OSD's loader says nothing
  EXPECT_TRUE(graph.GetGraphBuilder()->Components().empty());
}

// Types 1 and 2 have decoder classes of their own, while 0 and 3 both end at the other family, so
// a value outside 1 and 2 still loads a decoder.
TEST_F(LoadersTest, DecoderFamiliesFollowTheSettings) {
  const struct {
    int type;
    media::Guid video, audio, h264;
    const char* videoTrace;
    const char* h264Trace;
  } cases[] = {
      {1, clsid::VideoDecoder1, clsid::AudioDecoder1, clsid::H264Decoder1,
       "Info: Using Video Decoder CL P-DVD7!", "Info: Using H.264 Decoder CL P-DVD7!"},
      {2, clsid::VideoDecoder2, clsid::AudioDecoder2, clsid::H264Decoder2,
       "Info: Using Video Decoder CL for Zorb!", "Info: Using H.264 Decoder CL for Zorb!"},
      {0, clsid::VideoDecoderOther, clsid::AudioDecoderOther, clsid::H264DecoderOther,
       "Info: Using Video Decoder IV!", "Info: Using H.264 Decoder other!"},
      {3, clsid::VideoDecoderOther, clsid::AudioDecoderOther, clsid::H264DecoderOther,
       "Info: Using Video Decoder IV!", "Info: Using H.264 Decoder other!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Both settings must be in place before the loaders run, as the loaders choose by them. They
    // get the same value, so the rows do not show which of the two the audio decoder follows.
    glbSettings->TypeDecoder = c.type;
    glbSettings->TypeH264Decoder = c.type;
    DemoGraph graph;
    TraceCapture trace(4);
    media::Component *video = nullptr, *audio = nullptr, *h264 = nullptr;
    ASSERT_EQ(graph.LoadVideoDecoder(&video), GRAPH_S_OK);
    ASSERT_EQ(graph.LoadAudioDecoder(&audio), GRAPH_S_OK);
    ASSERT_EQ(graph.LoadH264Decoder(&h264), GRAPH_S_OK);
    EXPECT_EQ(video->ClassId(), c.video);
    EXPECT_EQ(audio->ClassId(), c.audio);
    EXPECT_EQ(h264->ClassId(), c.h264);
    EXPECT_TRUE(trace.Contains(c.videoTrace));
    EXPECT_TRUE(trace.Contains(c.h264Trace));
  }
}

// The splitter setting picks first: 0 takes InterVideo and 1 takes CyberLink. If that splitter
// cannot be created, the demuxer setting picks the replacement: splitter 1 with demuxer 2 and no
// CyberLink splitter ends at CyberDemuxZorb, and demuxer 0 in the last row ends at the system
// splitter.
TEST_F(LoadersTest, DemultiplexerChoiceFallsBackStepByStep) {
  const struct {
    int splitter, demuxer;
    // A null id means that nothing is missing: RegistryWithout then returns the full registry.
    media::Guid missing;
    media::Guid chosen;
    const char* trace;
  } cases[] = {
      {0, 0, media::Guid{}, clsid::SplitterInterVideo, "Info: Use InterVideo Splitter!"},
      {1, 0, media::Guid{}, clsid::SplitterCyberLink, "Info: Use CyberLink Splitter!"},
      {1, 1, clsid::SplitterCyberLink, clsid::CyberDemuxSpecial,
       "Info: Using Demuxer CL Special as Splitter!"},
      {1, 2, clsid::SplitterCyberLink, clsid::CyberDemuxZorb,
       "Info: Using Demuxer CL for Zorb as Splitter!"},
      {0, 0, clsid::SplitterInterVideo, clsid::SplitterSystem,
       "Info: Using system CLSID_Spliter!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    glbSettings->TypeSplitter = c.splitter;
    glbSettings->TypeDemuxer = c.demuxer;
    auto registry = RegistryWithout(c.missing);
    DemoGraph graph(kH264Service, registry.get());
    TraceCapture trace(4);
    media::Component* demux = nullptr;
    ASSERT_EQ(graph.LoadDemultiplexer(&demux), GRAPH_S_OK);
    EXPECT_EQ(demux->ClassId(), c.chosen);
    // The name is the same whichever class was chosen, so code that finds the component by name
    // need not know about the fallback.
    EXPECT_EQ(demux->Name(), "Demultiplexer");
    EXPECT_TRUE(trace.Contains(c.trace));
  }
}

// The renderer type and the created class are checked apart because they can differ. VideoRender 3
// reports RENDERER_EVR although the class is VideoMixingRenderer9, and with the VMR7 class missing
// the type stays RENDERER_VMR7 while the default renderer is created. The unknown value 7 is
// traced as invalid and handled as VMR9.
TEST_F(LoadersTest, RendererFollowsVideoRenderAndFallsBackToTheMixingRenderer) {
  const struct {
    int videoRender;
    media::Guid missing;
    int type;  // renderer type after the load
    media::Guid classId;
    const char* trace;
  } cases[] = {
      {1, media::Guid{}, RENDERER_VMR7, clsid::VideoMixingRenderer7, nullptr},
      {1, clsid::VideoMixingRenderer7, RENDERER_VMR7, clsid::VideoRendererDefault,
       "Info: Using VideoRenderer Default"},
      {2, media::Guid{}, RENDERER_VMR9, clsid::VideoMixingRenderer9,
       "Info: Using VideoMixingRenderer9!"},
      {3, media::Guid{}, RENDERER_EVR, clsid::VideoMixingRenderer9, "Info: Using EVR!"},
      {7, media::Guid{}, RENDERER_VMR9, clsid::VideoMixingRenderer9,
       "CFilterGraph::LoadVideoRenderer9: Invalid VideoRender"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.videoRender);
    glbSettings->VideoRender = c.videoRender;
    auto registry = RegistryWithout(c.missing);
    DemoGraph graph(kH264Service, registry.get());
    TraceCapture trace(4);
    media::Component* renderer = nullptr;
    ASSERT_EQ(graph.LoadVideoRenderer9(&renderer), GRAPH_S_OK);
    EXPECT_EQ(renderer->Name(), "Video Mixing Renderer(9)");
    EXPECT_EQ(renderer->ClassId(), c.classId);
    EXPECT_EQ(graph.GetRendererType(), c.type);
    if (c.trace) {
      EXPECT_TRUE(trace.Contains(c.trace));
    }
  }
  // Neither the first choice nor its fallback: the mixing renderer, and the type says so.
  glbSettings->VideoRender = 1;
  // RegistryWithout takes out a single class, so a registry that lacks two is put together by
  // hand.
  media::ComponentRegistry registry;
  media::RegisterBuiltins(registry);
  for (const media::Guid& id : {clsid::VideoMixingRenderer7, clsid::VideoRendererDefault})
    registry.Register({id, "Video Renderer", nullptr});
  DemoGraph graph(kH264Service, &registry);
  media::Component* renderer = nullptr;
  ASSERT_EQ(graph.LoadVideoRenderer9(&renderer), GRAPH_S_OK);
  EXPECT_EQ(renderer->ClassId(), clsid::VideoMixingRenderer9);
  // Unlike the single fallback in the table, which keeps RENDERER_VMR7, the second fallback
  // changes the type.
  EXPECT_EQ(graph.GetRendererType(), RENDERER_VMR9);
}

// VideoRender 2 gives software output by itself, 1 and 3 only once TimeOSD is not 0. The overlay
// mixer cancels that second reason: the last row has TimeOSD 2 and still expects the embedded
// window.
TEST_F(LoadersTest, VideoOutputIsSoftwareForTheMixingRendererAndWheneverAnOsdIsShown) {
  const struct {
    int videoRender, timeOsd, overlayMixer;
    media::VideoOutputMode mode;
  } cases[] = {
      {2, 0, 0, media::VideoOutputMode::Software},
      {1, 0, 0, media::VideoOutputMode::EmbeddedWindow},
      {3, 0, 0, media::VideoOutputMode::EmbeddedWindow},
      {3, 1, 0, media::VideoOutputMode::Software},
      {1, 3, 0, media::VideoOutputMode::Software},
      {3, 2, 1, media::VideoOutputMode::EmbeddedWindow},  // no OSD with the overlay mixer
  };
  for (const auto& c : cases) {
    // The three inputs go into the failure text together, because several rows share a VideoRender
    // value.
    SCOPED_TRACE(::testing::Message() << c.videoRender << " " << c.timeOsd << " "
                                      << c.overlayMixer);
    glbSettings->VideoRender = c.videoRender;
    glbSettings->TimeOSD = c.timeOsd;
    glbSettings->OverlayMixer = c.overlayMixer;
    DemoGraph graph;
    media::Component* renderer = nullptr;
    ASSERT_EQ(graph.LoadVideoRenderer9(&renderer), GRAPH_S_OK);
    const media::VideoOutput output =
        renderer->Query<media::IVideoRenderer>()->GetVideoOutput();
    EXPECT_EQ(output.mode, c.mode);
    // The sink must change together with the mode: an appsink hands the frames to the program,
    // while autovideosink shows them itself.
    EXPECT_EQ(output.sinkElement,
              c.mode == media::VideoOutputMode::Software ? "appsink" : "autovideosink");
    // The OSD gets the second stream whenever it has a display time.
    const float rect[4] = {0, 0, 1, 1};
    // Zero means success here. The result depends on TimeOSD alone, so the last row expects 0
    // although its output is an embedded window.
    EXPECT_EQ(graph.SetParamOSD(2, 0.5f, rect), c.timeOsd != 0 ? 0 : 1);
  }
}

TEST_F(LoadersTest, LoadByFriendlyNameTakesTheFirstAvailableComponent) {
  auto registry = RegistryWithout(clsid::VideoEncoder);
  DemoGraph graph(kH264Service, registry.get());
  media::Component* c = nullptr;
  EXPECT_TRUE(graph.LoadFilterByName("Zorb PinTee", &c));
  EXPECT_EQ(c->ClassId(), clsid::PinTee);
  EXPECT_FALSE(graph.LoadFilterByName("zorb pintee", &c));  // exact names only
  EXPECT_FALSE(graph.LoadFilterByName("Video Encoder", &c));  // known, not available
  // The pointer held the PinTee after the first lookup, so null here shows that a failed lookup
  // clears it.
  EXPECT_EQ(c, nullptr);
}

// The flag selects the format of the new pin. For video, TRUE gives H.264 at width 1920 and FALSE
// a width of 720; for audio, FALSE gives MPEG audio with sample rate and layer, and TRUE a type
// without audio details.
TEST_F(LoadersTest, DemultiplexerPinsAreCreatedWithTheirTypes) {
  DemoGraph graph;
  media::Component *demux = nullptr, *tee = nullptr;
  ASSERT_EQ(graph.LoadMPEG2Demux(&demux), GRAPH_S_OK);
  ASSERT_TRUE(graph.CreateVideoPin(demux, TRUE));
  ASSERT_TRUE(graph.CreateAudioPin(demux, FALSE));
  media::Pin* video = demux->FindPin("Video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->MediaTypes()[0].kind, media::MediaKind::H264Video);
  EXPECT_EQ(video->MediaTypes()[0].video->width, 1920);
  EXPECT_EQ(video->MediaTypes()[0].video->aspectX, 30);
  const media::MediaType audio = demux->FindPin("Audio")->MediaTypes()[0];
  EXPECT_EQ(audio.kind, media::MediaKind::MpegAudio);
  EXPECT_EQ(audio.audio->sampleRate, 48000);
  EXPECT_EQ(audio.audio->layer, 2);
  // A second pin of the name is refused; after deleting it an MPEG-2 one is made.
  EXPECT_FALSE(graph.CreateVideoPin(demux, FALSE));
  EXPECT_TRUE(graph.DeleteVideoPin(demux));
  ASSERT_TRUE(graph.CreateVideoPin(demux, FALSE));
  // The pin is looked up anew because the earlier pointer belongs to the pin just deleted.
  EXPECT_EQ(demux->FindPin("Video")->MediaTypes()[0].video->width, 720);
  ASSERT_EQ(demux->Query<media::IDemuxControl>()->DeleteOutputPin("Audio"), media::Result::Ok);
  ASSERT_TRUE(graph.CreateAudioPin(demux, TRUE));
  EXPECT_FALSE(demux->FindPin("Audio")->MediaTypes()[0].audio.has_value());
  // Without the demultiplexer's interface: traced, nothing made.
  ASSERT_EQ(graph.LoadPinTee(&tee), GRAPH_S_OK);
  TraceCapture trace(1);
  // The tee is a valid component that lacks the demultiplexer's interface, so the refusal comes
  // from the failed query and not from a missing component.
  EXPECT_FALSE(graph.CreateVideoPin(tee, FALSE));
  EXPECT_TRUE(trace.Contains("Cannot load Mpeg2Demultiplexer interface!"));
}

// The steps build on each other. The split filter is fed first, then one of its outputs is
// connected by name, undone, and another output is connected by rendering. Reordering them changes
// which pins are free, and the later expectations depend on that.
TEST_F(LoadersTest, ConnectionsByTypeAndByNameAndTheirUndoing) {
  DemoGraph graph;
  media::Component *demux = nullptr, *split = nullptr, *decoder = nullptr, *tee = nullptr;
  ASSERT_EQ(graph.LoadMPEG2Demux(&demux), GRAPH_S_OK);
  ASSERT_EQ(graph.LoadSplitFilter("Zorb SplitAudio", &split), GRAPH_S_OK);
  ASSERT_EQ(graph.LoadAudioDecoder(&decoder), GRAPH_S_OK);
  ASSERT_EQ(graph.LoadPinTee(&tee), GRAPH_S_OK);
  ASSERT_TRUE(graph.CreateVideoPin(demux, FALSE));
  ASSERT_TRUE(graph.CreateAudioPin(demux, FALSE));
  // Only the pin that offers the type connects.
  const media::MediaType audio = media::MediaType::Of(media::MediaKind::MpegAudio);
  EXPECT_TRUE(DemoGraph::PinHasMediaType(demux->FindPin("Audio"), audio));
  EXPECT_FALSE(DemoGraph::PinHasMediaType(demux->FindPin("Video"), audio));
  EXPECT_TRUE(DemoGraph::PinHasMediaType(demux->FindPin("Video"), media::MediaType::Anything()));
  ASSERT_EQ(graph.ConnectFilters(demux, split, audio), GRAPH_S_OK);
  // The demultiplexer has a free video output at this point too, so this shows that the media type
  // picked the pin.
  EXPECT_EQ(split->FindPin("Input")->ConnectedTo(), demux->FindPin("Audio"));
  EXPECT_EQ(graph.ConnectFilters(demux, split, audio), GRAPH_E_FAIL);  // nothing free
  // No input name is given, so the decoder's free input is taken, here the pin Audio In.
  ASSERT_EQ(graph.ConnectPinsByName(split, "Output1", decoder, nullptr), GRAPH_S_OK);
  EXPECT_TRUE(split->FindPin("Output1")->IsConnected());
  TraceCapture trace(1);
  EXPECT_EQ(graph.ConnectPinsByName(split, "Output7", decoder, nullptr), GRAPH_E_FAIL);
  EXPECT_TRUE(trace.Contains("Error: Could'n connect filters!"));
  EXPECT_EQ(graph.DisconnectPinByName(split, "Output1"), GRAPH_S_OK);
  // Disconnecting from the split filter's side must free the decoder's pin as well, otherwise the
  // rendering below would find no free input.
  EXPECT_FALSE(decoder->FindPin("Audio In")->IsConnected());
  EXPECT_EQ(graph.DisconnectPinByName(split, "Nothing"), GRAPH_E_FAIL);
  // Rendering a pin finds the free decoder input of the graph.
  EXPECT_TRUE(graph.RenderPinByName(split, "Output0"));
  EXPECT_TRUE(decoder->FindPin("Audio In")->IsConnected());
  EXPECT_FALSE(graph.RenderPinByName(split, "Nothing"));
}

// The trace is not cleared between the PID, valve and multiplexer steps, so each expected text has
// to be distinct.
TEST_F(LoadersTest, PidMapsValvesAndMultiplexerModes) {
  DemoGraph graph;
  media::Component *demux = nullptr, *split = nullptr, *mux = nullptr, *tee = nullptr;
  ASSERT_EQ(graph.LoadMPEG2Demux(&demux), GRAPH_S_OK);
  ASSERT_TRUE(graph.CreateVideoPin(demux, FALSE));
  auto* map = demux->FindPin("Video")->Query<media::IPidMap>();
  // 0x1FFF is the largest number a 13-bit PID can hold, so the unmapping is tried at the upper end
  // of the range too.
  const uint32_t pids[] = {0x100, 0x101, 0x1FFF};
  ASSERT_EQ(map->MapPids(pids, media::PidMappingType::ElementaryStream), media::Result::Ok);
  graph.UnmapAllPIDs(map);
  EXPECT_TRUE(map->EnumPidMap().empty());
  TraceCapture trace(2);
  graph.UnmapAllPIDs(nullptr);
  EXPECT_TRUE(trace.Contains("Info: pPIDMap = NULL "));

  ASSERT_EQ(graph.LoadSplitFilter("Zorb SplitVideo", &split), GRAPH_S_OK);
  auto* valve = split->Query<media::IValve>();
  EXPECT_EQ(graph.SwitchPin(split, 1, FALSE), GRAPH_S_OK);
  EXPECT_TRUE(valve->IsOn(0));
  EXPECT_FALSE(valve->IsOn(1));
  EXPECT_NE(graph.SwitchPin(split, 5, TRUE), GRAPH_S_OK);
  EXPECT_TRUE(trace.Contains("Can't switch the pin."));
  // The reset turns on the output that was switched off above, without being told which one it
  // was.
  EXPECT_EQ(graph.ResetSplitSwitch(split), GRAPH_S_OK);
  EXPECT_TRUE(valve->IsOn(1));

  ASSERT_EQ(graph.LoadMuxerZorb(&mux), GRAPH_S_OK);
  EXPECT_EQ(graph.SetMultiplexMode(mux, 2), GRAPH_S_OK);
  EXPECT_EQ(mux->Query<media::IMultiplex>()->GetMultiplexMode(), 2);
  EXPECT_NE(graph.SetMultiplexMode(mux, 4), GRAPH_S_OK);
  ASSERT_EQ(graph.LoadPinTee(&tee), GRAPH_S_OK);
  // The tee has neither a switch nor a multiplexer interface. The code for that is checked
  // exactly, unlike the refused index and mode above, where only success is ruled out.
  EXPECT_EQ(graph.SwitchPin(tee, 0, TRUE), GRAPH_E_NOINTERFACE);
  EXPECT_TRUE(trace.Contains("Can't get interface ISplitSwitch."));
  EXPECT_EQ(graph.SetMultiplexMode(tee, 1), GRAPH_E_NOINTERFACE);
  EXPECT_TRUE(trace.Contains("Can't get interface IMultiplex."));
}

// The mode is passed by reference and comes back as the mode really set. BOB and WEAVE are kept,
// while NONE and the unknown value 9 come back as AUTO.
TEST_F(LoadersTest, DeinterlaceModesMapToTheRendererAndBack) {
  DemoGraph graph;
  int mode = DEINTERLACE_BOB;
  TraceCapture trace(1);
  // A result of 1 means that nothing was done, and the caller's mode must then stay as it was.
  // With a renderer in the graph the call returns 0.
  EXPECT_EQ(graph.SetDeinterlaceMode(mode), 1);  // no renderer yet
  EXPECT_EQ(mode, DEINTERLACE_BOB);
  media::Component* renderer = nullptr;
  ASSERT_EQ(graph.LoadVideoRenderer9(&renderer), GRAPH_S_OK);
  const std::pair<int, int> cases[] = {{DEINTERLACE_NONE, DEINTERLACE_AUTO},
                                       {DEINTERLACE_AUTO, DEINTERLACE_AUTO},
                                       {DEINTERLACE_BOB, DEINTERLACE_BOB},
                                       {DEINTERLACE_WEAVE, DEINTERLACE_WEAVE},
                                       {9, DEINTERLACE_AUTO}};
  for (auto [asked, result] : cases) {
    // Set again in each round because the call may have overwritten it in the round before.
    mode = asked;
    EXPECT_EQ(graph.SetDeinterlaceMode(mode), 0);
    EXPECT_EQ(mode, result) << asked;
    EXPECT_EQ(renderer->Query<media::IVideoRenderer>()->GetDeinterlaceMode(), result);
  }
}

// The graph keeps the renderer in m_pVideoRenderer besides its component list, and
// DemoGraph::Frames reads through that pointer. Removal has to clear it as well, or it would name
// a component the graph no longer holds.
TEST_F(LoadersTest, RemovingTheRendererForgetsIt) {
  DemoGraph graph;
  media::Component* renderer = nullptr;
  ASSERT_EQ(graph.LoadVideoRenderer9(&renderer), GRAPH_S_OK);
  EXPECT_EQ(graph.m_pVideoRenderer, renderer);
  graph.RemoveFilterFromGraph(renderer);
  EXPECT_EQ(graph.m_pVideoRenderer, nullptr);
  EXPECT_EQ(graph.Find("Video Mixing Renderer(9)"), nullptr);
  TraceCapture trace(2);
  graph.RemoveFilterFromGraph(nullptr);
  EXPECT_TRUE(trace.Contains("Info: RemoveFilterFromGraph (pFilter == NULL)!"));
}

}  // namespace
}  // namespace graph_test
