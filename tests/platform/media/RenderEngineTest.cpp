// The render engine on the demo set: a service replayed from its transport stream, through the
// demultiplexer into the decoders and renderers, decoded by GStreamer and rendered offscreen
// (software frames, sound into a null sink). Also the stream type changes of a rebuilt chain,
// the timestamp jump of the replay's loop, the overlay, volume, deinterlacing and a registry
// that lacks a component.
#include <gst/gst.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/Graph.h"
#include "platform/media/GstSupport.h"
#include "platform/media/IValve.h"
#include "platform/media/IDemux.h"
#include "platform/media/RenderPipeline.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/SoundRenderer.h"
#include "platform/media/StreamDecoder.h"
#include "platform/media/TsDemux.h"
#include "platform/media/TsReplaySource.h"
#include "platform/media/VideoRenderer.h"
#include "platform/registry/SystemFacts.h"
#include "platform/threads/Wait.h"
#include "tests/common/DecoderTrace.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/media/support/GraphEvents.h"
#include "tests/platform/media/support/ReceiverGraph.h"

using namespace platform::media;

namespace {

// Services of the demo multiplex dvbs-11836h.
struct DemoService {
  uint16_t video;
  MediaKind videoKind;
  uint16_t audio;
  MediaKind audioKind;
};
constexpr DemoService kMpeg2Service{0x101, MediaKind::Mpeg2Video, 0x102, MediaKind::MpegAudio};
constexpr DemoService kH264Service{0x121, MediaKind::H264Video, 0x122, MediaKind::MpegAudio};
constexpr uint16_t kH264ServiceAc3 = 0x123;
// The video of the multiplex's other MPEG-2 service (its scrambled one, sent in the clear).
constexpr uint16_t kScrambledSdVideo = 0x161;
constexpr int kFramesPerLoop = 12 * 25;

using media_test::WaitUntil;

// Replay -> demultiplexer -> "Video" and "Audio" pins -> decoders -> renderers, all created
// from the registry by class id as the engine creates them.
class Playback {
 public:
  explicit Playback(const ComponentRegistry* registry = nullptr) : graph(registry) {}

  ::testing::AssertionResult Build(const DemoService& service, bool paced, bool synchronised) {
    auto replay = std::make_unique<TsReplaySource>();
    source = replay.get();
    if (Failed(graph.Add(std::move(replay), "")) ||
        Failed(source->Load(media_test::DemoStream("dvbs-11836h"))))
      return ::testing::AssertionFailure() << "no replay";
    source->SetLoop(true);
    source->SetPaced(paced);
    Component* c = nullptr;
    if (Failed(graph.AddNew(clsid::Mpeg2Demux, "Demux", &c)))
      return ::testing::AssertionFailure() << "no demux";
    demux = dynamic_cast<TsDemux*>(c);
    if (Failed(graph.AddNew(clsid::VideoDecoder2, "Video Decoder", &c)))
      return ::testing::AssertionFailure() << "no video decoder";
    video = dynamic_cast<StreamDecoder*>(c);
    if (Failed(graph.AddNew(clsid::AudioDecoder2, "Audio Decoder", &c)))
      return ::testing::AssertionFailure() << "no audio decoder";
    audio = dynamic_cast<StreamDecoder*>(c);
    if (Failed(graph.AddNew(clsid::VideoMixingRenderer9, "Video Mixing Renderer(9)", &c)))
      return ::testing::AssertionFailure() << "no video renderer";
    renderer = dynamic_cast<VideoRenderer*>(c);
    if (Failed(graph.AddNew(clsid::AudioRenderer, "Sound Renderer", &c)))
      return ::testing::AssertionFailure() << "no sound renderer";
    sound = dynamic_cast<SoundRenderer*>(c);
    EXPECT_EQ(renderer->SetVideoOutput({VideoOutputMode::Software, "appsink", synchronised}),
              Result::Ok);
    EXPECT_EQ(sound->SetAudioSink("fakesink", synchronised), Result::Ok);
    if (Failed(graph.ConnectDirect(*source->Output(), *demux->Input())) ||
        Failed(graph.ConnectDirect(*video->Output(), *renderer->VideoInput())) ||
        Failed(graph.ConnectDirect(*audio->Output(), *sound->Input())))
      return ::testing::AssertionFailure() << "cannot connect";
    return Tune(service);
  }

  // Recreates the demultiplexer's pins with the service's stream types and maps its PIDs, as a
  // rebuilt chain does.
  ::testing::AssertionResult Tune(const DemoService& service) {
    for (const char* name : {"Video", "Audio"}) (void)demux->DeleteOutputPin(name);
    Pin* videoPin = nullptr;
    Pin* audioPin = nullptr;
    if (Failed(demux->CreateOutputPin("Video", MediaType::Of(service.videoKind), &videoPin)) ||
        Failed(demux->CreateOutputPin("Audio", MediaType::Of(service.audioKind), &audioPin)))
      return ::testing::AssertionFailure() << "no demux pins";
    if (Failed(graph.ConnectDirect(*videoPin, *video->Input())) ||
        Failed(graph.ConnectDirect(*audioPin, *audio->Input())))
      return ::testing::AssertionFailure() << "decoders refuse the streams";
    const auto es = PidMappingType::ElementaryStream;
    if (Failed(videoPin->Query<IPidMap>()->MapPid(service.video, es)) ||
        Failed(audioPin->Query<IPidMap>()->MapPid(service.audio, es)))
      return ::testing::AssertionFailure() << "cannot map";
    return ::testing::AssertionSuccess();
  }

  Graph graph;
  TsReplaySource* source = nullptr;
  TsDemux* demux = nullptr;
  StreamDecoder* video = nullptr;
  StreamDecoder* audio = nullptr;
  VideoRenderer* renderer = nullptr;
  SoundRenderer* sound = nullptr;
};

bool Ended(const media_test::GraphEvents& events, const Component* c) {
  for (const GraphEvent& e : events.List())
    if (e.code == GraphEventCode::EndOfStream && e.component == c) return true;
  return false;
}

bool IsBlank(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (image.pixel(x, y) != first) return false;
  return true;
}

// The times of the pictures that reach the graph's fake video sink, in order.
class SinkTimes {
 public:
  SinkTimes() = default;
  SinkTimes(const SinkTimes&) = delete;
  SinkTimes& operator=(const SinkTimes&) = delete;
  ~SinkTimes() {
    if (!m_pad) return;
    gst_pad_remove_probe(m_pad, m_probe);
    gst_object_unref(m_pad);
  }
  // After the graph runs: its pipeline holds the sink then.
  bool Attach(Graph& graph) {
    std::shared_ptr<RenderPipeline> pipeline = RenderPipeline::Of(graph);
    if (!pipeline) return false;
    GstIterator* it = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline->Element()),
                                                                  "fakevideosink");
    GValue item = G_VALUE_INIT;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      m_pad = gst_element_get_static_pad(GST_ELEMENT(g_value_get_object(&item)), "sink");
      g_value_unset(&item);
    }
    gst_iterator_free(it);
    if (m_pad)
      m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_BUFFER, &OnBuffer, this, nullptr);
    return m_pad != nullptr;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_times.size();
  }
  std::vector<int64_t> Since(size_t from) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_times.begin() + std::min(from, m_times.size()), m_times.end()};
  }

 private:
  static GstPadProbeReturn OnBuffer(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* times = static_cast<SinkTimes*>(self);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    std::lock_guard<std::mutex> guard(times->m_lock);
    times->m_times.push_back(GST_BUFFER_PTS_IS_VALID(buffer) ? int64_t(GST_BUFFER_PTS(buffer))
                                                             : -1);
    return GST_PAD_PROBE_OK;
  }
  GstPad* m_pad = nullptr;
  gulong m_probe = 0;
  mutable std::mutex m_lock;
  std::vector<int64_t> m_times;
};

// The running time (ns) of the first key picture the decoder's per-sample lines show it handed
// to GStreamer; -1 when none.
int64_t FirstKeyPictureRunning(const std::vector<std::string>& lines, const std::string& decoder) {
  for (const std::string& line : lines)
    if (const int64_t running = testing_support::KeyPictureRunningNs(line, decoder); running >= 0)
      return running;
  return -1;
}

}  // namespace

// Picture, then a radio service (sound alone) for two seconds, then another service's picture
// of the same codec on the decoder that kept running, which discards the stream left before the
// new one comes: the sink gets the new service's pictures from its first key picture on and
// nothing of the service before (whose last picture the decoder held, seconds late by now), and
// the decoder skips none of them.
TEST(RenderEngine, ADiscardedStreamNeverReachesTheSink) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, true, true));
  // A sink that drops late pictures and tells the decoder, as the window sinks do.
  ASSERT_EQ(p.renderer->SetVideoOutput({VideoOutputMode::EmbeddedWindow, "fakevideosink", true}),
            Result::Ok);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  SinkTimes sink;
  ASSERT_TRUE(sink.Attach(p.graph));
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 10; }));
  IPidMap* pictures = p.video->Input()->ConnectedTo()->Query<IPidMap>();
  ASSERT_NE(pictures, nullptr);
  const uint32_t left = kMpeg2Service.video, next = kScrambledSdVideo;
  ASSERT_EQ(pictures->UnmapPids({&left, 1}), Result::Ok);
  const uint64_t heard = p.audio->GetStatistics().samples;
  ASSERT_TRUE(WaitUntil([&] { return p.audio->GetStatistics().samples > heard + 84; }));

  testing_support::TraceCapture trace;
  const size_t mark = sink.Count();
  p.video->DiscardStream();
  ASSERT_EQ(pictures->MapPids({&next, 1}, PidMappingType::ElementaryStream), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= mark + 25; }));
  const int64_t key = FirstKeyPictureRunning(trace.Lines(), p.video->Name());
  ASSERT_GT(key, 0);
  const std::vector<int64_t> shown = sink.Since(mark);
  EXPECT_EQ(shown.front(), key);
  EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), key);
  EXPECT_EQ(p.video->GetStatistics().skipped, 0u);
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, H264ServicePlaysAcrossTheLoopOfItsStream) {
  Playback p;
  ASSERT_TRUE(p.Build(kH264Service, false, false));
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  // Past the end of the first pass: the timestamps jump back at the loop point.
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() > kFramesPerLoop + 60; }))
      << p.renderer->GetFramesRendered() << " frames";
  EXPECT_TRUE(WaitUntil([&] { return p.sound->GetBuffersRendered() > 600; }))
      << p.sound->GetBuffersRendered() << " sound buffers";
  EXPECT_GE(p.video->GetStatistics().rebases, 1u);
  EXPECT_EQ(p.video->GetDecoderElement(), "avdec_h264");
  PictureSize size;
  ASSERT_EQ(p.renderer->GetPictureSize(&size), Result::Ok);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 360);
  EXPECT_EQ(size.aspectX, 16);
  EXPECT_EQ(size.aspectY, 9);
  QImage frame;
  ASSERT_TRUE(p.renderer->GetLastFrame(&frame));
  EXPECT_EQ(frame.size(), QSize(640, 360));
  EXPECT_FALSE(IsBlank(frame));
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, Mpeg2ServiceGivesItsPictureSizeAndAspect) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 25; }));
  EXPECT_TRUE(WaitUntil([&] { return p.sound->GetBuffersRendered() >= 25; }));
  EXPECT_EQ(p.video->GetDecoderElement(), "avdec_mpeg2video");
  EXPECT_EQ(p.audio->GetDecoderElement(), "mpg123audiodec");
  PictureSize size;
  ASSERT_EQ(p.renderer->GetPictureSize(&size), Result::Ok);
  EXPECT_EQ(size.width, 352);
  EXPECT_EQ(size.height, 288);
  EXPECT_EQ(size.aspectX, 11);  // square pixels: 352:288
  EXPECT_EQ(size.aspectY, 9);
  ASSERT_EQ(p.graph.Stop(), Result::Ok);
  // Nothing is shown after the stop, and the next start measures the picture again.
  uint64_t frames = p.renderer->GetFramesRendered();
  EXPECT_EQ(p.renderer->GetPictureSize(&size), Result::Ok);
  EXPECT_EQ(p.renderer->GetFramesRendered(), frames);
}

TEST(RenderEngine, RebuiltChainDecodesTheNewStreamTypes) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 10; }));
  ASSERT_EQ(p.graph.Stop(), Result::Ok);
  // MPEG-2 -> H.264 and MPEG audio -> AC-3 on the same decoders.
  ASSERT_TRUE(p.Tune({kH264Service.video, MediaKind::H264Video, kH264ServiceAc3,
                      MediaKind::Ac3Audio}));
  uint64_t frames = p.renderer->GetFramesRendered(), sound = p.sound->GetBuffersRendered();
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= frames + 25; }));
  EXPECT_TRUE(WaitUntil([&] { return p.sound->GetBuffersRendered() >= sound + 25; }));
  EXPECT_EQ(p.video->GetDecoderElement(), "avdec_h264");
  EXPECT_EQ(p.audio->GetDecoderElement(), "avdec_ac3");
  PictureSize size;
  ASSERT_EQ(p.renderer->GetPictureSize(&size), Result::Ok);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, EveryStopFreesThePipelineItsRunMade) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  for (int run = 0; run < 3; ++run) {
    testing_support::TraceCapture trace;
    const uint64_t frames = p.renderer->GetFramesRendered();
    ASSERT_EQ(p.graph.Run(), Result::Ok);
    ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= frames + 10; }));
    EXPECT_TRUE(trace.Contains("Media: render pipeline made"));
    EXPECT_FALSE(trace.Contains("Media: render pipeline freed"));
    ASSERT_EQ(p.graph.Stop(), Result::Ok);
    // Freed by GStreamer itself, not only let go: nothing the run posted holds it.
    EXPECT_TRUE(trace.Contains("Media: render pipeline freed")) << "run " << run;
  }
}

TEST(RenderEngine, SynchronisedSinksShowPicturesAtTheirTime) {
  Playback p;
  // The replay pushes as fast as it can: only the clock and the room in front of the decoders
  // hold it back.
  ASSERT_TRUE(p.Build(kH264Service, false, true));
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 25; }));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // 25 pictures are a second of the stream; shown as fast as decoded they take a few ms.
  EXPECT_GT(elapsed, std::chrono::milliseconds(900));
  EXPECT_GT(p.sound->GetBuffersRendered(), 0u);
  EXPECT_EQ(p.video->GetStatistics().rebases, 0u);
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, FrameCallbackAndOverlay) {
  Playback p;
  ASSERT_TRUE(p.Build(kH264Service, false, false));
  Component* c = nullptr;
  ASSERT_EQ(p.graph.AddNew(clsid::SourceOsd, "Zorb Source OSD", &c), Result::Ok);
  auto* osd = c->Query<ISourceOsd>();
  ASSERT_EQ(p.graph.AddNew(clsid::ColorSpaceConv, "Color Space Converter", &c), Result::Ok);
  Component* converter = c;
  ASSERT_EQ(p.graph.ConnectDirect(*p.graph.Find("Zorb Source OSD")->FindPin("1"),
                                  *converter->FindPin("Input")),
            Result::Ok);
  ASSERT_EQ(p.graph.ConnectDirect(*converter->FindPin("Output"), *p.renderer->OverlayInput()),
            Result::Ok);
  QImage red(64, 64, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  EXPECT_EQ(osd->SetOverlay(red, {0.5f, 0.5f, 0.4f, 0.6f}, 1.0f), Result::InvalidArg);
  ASSERT_EQ(osd->SetOverlay(red, {0.0f, 0.0f, 0.25f, 0.25f}, 1.0f), Result::Ok);
  std::atomic<int> calls{0};
  std::atomic<bool> sized{true};
  p.renderer->SetFrameCallback([&](const QImage& frame) {
    sized = sized && frame.size() == QSize(640, 360);
    ++calls;
  });
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return calls >= 10; }));
  EXPECT_TRUE(sized);
  QImage frame;
  ASSERT_TRUE(p.renderer->GetLastFrame(&frame));
  EXPECT_EQ(frame.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_EQ(frame.pixel(150, 80), qRgb(255, 0, 0));
  EXPECT_NE(frame.pixel(400, 300), qRgb(255, 0, 0));
  // Once cleared, the callback is not called again.
  p.renderer->SetFrameCallback(nullptr);
  int after = calls;
  uint64_t frames = p.renderer->GetFramesRendered();
  ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= frames + 10; }));
  EXPECT_EQ(calls, after);
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, RenderersReportTheEndOfTheStream) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  p.source->SetLoop(false);
  media_test::GraphEvents events;
  events.Attach(p.graph);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return Ended(events, p.renderer) && Ended(events, p.sound); }));
  EXPECT_GE(p.renderer->GetFramesRendered(), uint64_t(kFramesPerLoop));
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

// A file is read as fast as its decoders take it: a picture that holds the renderer up for
// longer than a live stream's decoder waits for room loses nothing of the file.
TEST(RenderEngine, FileDataWaitsForASlowRendererAndNothingIsDropped) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  p.source->SetLoop(false);
  std::atomic<int> frames{0};
  platform::Event never(true, false);
  p.renderer->SetFrameCallback([&](const QImage&) {
    if (++frames == 25) (void)never.Wait(4000);  // longer than the queue waits for a live feed
  });
  media_test::GraphEvents events;
  events.Attach(p.graph);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return Ended(events, p.renderer) && Ended(events, p.sound); }));
  p.renderer->SetFrameCallback(nullptr);
  EXPECT_GT(frames.load(), 25);
  EXPECT_EQ(p.video->GetStatistics().dropped, 0u);
  EXPECT_EQ(p.audio->GetStatistics().dropped, 0u);
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, NoSoundDeviceGivesANullSinkAndOneTraceLine) {
  testing_support::TraceCapture trace;
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  ASSERT_EQ(p.sound->SetAudioSink("nosuchaudiosink", false), Result::Ok);
  for (int run = 0; run < 2; ++run) {
    uint64_t before = p.sound->GetBuffersRendered();
    ASSERT_EQ(p.graph.Run(), Result::Ok);
    EXPECT_TRUE(WaitUntil([&] { return p.sound->GetBuffersRendered() >= before + 10; }));
    ASSERT_EQ(p.graph.Stop(), Result::Ok);
  }
  int lines = 0;
  for (const std::string& line : trace.Lines())
    lines += line.find("no sound device") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST(RenderEngine, VolumeMuteAndDeinterlaceModes) {
  SoundRenderer sound;
  EXPECT_EQ(sound.SetVolume(1), Result::InvalidArg);
  EXPECT_EQ(sound.SetVolume(IAudioRenderer::kSilence - 1), Result::InvalidArg);
  EXPECT_EQ(sound.SetVolume(-2000), Result::Ok);
  EXPECT_EQ(sound.GetVolume(), -2000);
  sound.SetMute(true);
  EXPECT_TRUE(sound.IsMuted());
  EXPECT_DOUBLE_EQ(SoundRenderer::GainOf(0), 1.0);
  EXPECT_NEAR(SoundRenderer::GainOf(-2000), 0.1, 1e-9);
  EXPECT_DOUBLE_EQ(SoundRenderer::GainOf(IAudioRenderer::kSilence), 0.0);

  VideoRenderer renderer(clsid::VideoMixingRenderer9, names::VideoMixingRenderer, true);
  const std::pair<int32_t, int32_t> modes[] = {{kDeinterlaceNone, kDeinterlaceAuto},
                                               {kDeinterlaceAuto, kDeinterlaceAuto},
                                               {kDeinterlaceBob, kDeinterlaceBob},
                                               {kDeinterlaceWeave, kDeinterlaceWeave},
                                               {7, kDeinterlaceAuto}};
  for (auto [asked, result] : modes) {
    EXPECT_EQ(renderer.SetDeinterlaceMode(asked), result) << asked;
    EXPECT_EQ(renderer.GetDeinterlaceMode(), result);
  }
}

TEST(RenderEngine, DeinterlaceModeChangesWhilePlaying) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  p.renderer->SetDeinterlaceMode(kDeinterlaceBob);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 10; }));
  EXPECT_EQ(p.renderer->SetDeinterlaceMode(kDeinterlaceWeave), kDeinterlaceWeave);
  uint64_t frames = p.renderer->GetFramesRendered();
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= frames + 10; }));
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, EveryComponentOfTheEngineIsInTheRegistry) {
  const std::pair<Guid, const char*> ids[] = {
      {clsid::VideoDecoder1, "Video Decoder"}, {clsid::VideoDecoder2, "Video Decoder"},
      {clsid::VideoDecoderOther, "Video Decoder"}, {clsid::AudioDecoder1, "Audio Decoder"},
      {clsid::AudioDecoder2, "Audio Decoder"}, {clsid::AudioDecoderOther, "Audio Decoder"},
      {clsid::H264Decoder1, "H.264 Decoder"}, {clsid::H264Decoder2, "H.264 Decoder"},
      {clsid::H264DecoderOther, "H.264 Decoder"}, {clsid::VideoRenderer, "Video Renderer"},
      {clsid::VideoRendererDefault, "Video Renderer"},
      {clsid::VideoMixingRenderer7, "Video Mixing Renderer(9)"},
      {clsid::VideoMixingRenderer9, "Video Mixing Renderer(9)"},
      {clsid::AudioRenderer, "Sound Renderer"}, {clsid::OverlayMixer, "OVMixer"},
      {clsid::ColorSpaceConv, "Color Space Converter"}, {clsid::SourceOsd, "Zorb Source OSD"},
      {clsid::Mpeg1Splitter, "MPEG-I Splitter"}, {clsid::SplitterInterVideo, "Demultiplexer"},
      {clsid::SplitterCyberLink, "Demultiplexer"}, {clsid::SplitterSystem, "Demultiplexer"},
      {clsid::CyberDemuxSpecial, "CyberLink Demux"}, {clsid::CyberDemuxZorb, "CyberLink Demux"},
      {clsid::MuxerZorb, "zorbMultiplex"}, {clsid::MuxerIvi, "Multiplexer"},
      {clsid::TeleTxt, "Zorb TeleTxt"}};
  for (const auto& [id, name] : ids) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ComponentRegistry::Default().IsAvailable(id));
    EXPECT_EQ(ComponentRegistry::Default().NameOf(id), name);
    // A registry that lacks this one factory: its creation fails cleanly, nothing is added.
    ComponentRegistry lacking;
    RegisterBuiltins(lacking);
    lacking.Register({id, name, nullptr});
    Graph graph(&lacking);
    Component* added = reinterpret_cast<Component*>(1);
    EXPECT_EQ(graph.AddNew(id, name, &added), Result::NotAvailable);
    EXPECT_EQ(added, nullptr);
    EXPECT_TRUE(graph.Components().empty());
  }
}

TEST(RenderEngine, DecoderWithoutRendererDecodesNothingAndTheRestPlays) {
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  ASSERT_EQ(p.graph.Disconnect(*p.video->Output()), Result::Ok);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return p.sound->GetBuffersRendered() >= 25; }));
  EXPECT_TRUE(WaitUntil([&] { return p.video->GetStatistics().dropped >= 25; }));
  EXPECT_EQ(p.video->GetDecoderElement(), "");
  EXPECT_EQ(p.renderer->GetFramesRendered(), 0u);
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, EmbeddedWindowWithoutADisplayDiscardsThePictures) {
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  testing_support::TraceCapture trace;
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  ASSERT_EQ(p.renderer->SetVideoOutput({VideoOutputMode::EmbeddedWindow, "autovideosink", false}),
            Result::Ok);
  p.renderer->SetWindow(0x1234);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 25; }));
  EXPECT_TRUE(WaitUntil([&] { return p.sound->GetBuffersRendered() >= 25; }));
  EXPECT_FALSE(p.renderer->GetLastFrame(nullptr));
  EXPECT_TRUE(trace.Contains("no video output"));
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

// An X display of the test's own (Xvfb) while it lives; DISPLAY names it meanwhile.
class OwnDisplay {
 public:
  OwnDisplay() {
    const char* before = std::getenv("DISPLAY");
    m_before = before ? before : "";
    for (int number = 170; number < 260 && !m_connection; ++number) {
      const std::string name = ":" + std::to_string(number);
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      if (access(socket.c_str(), F_OK) == 0 ||
          access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
        continue;
      const char* argv[] = {"/usr/bin/Xvfb", name.c_str(), "-screen", "0", "640x480x24",
                            "-nolisten", "tcp", nullptr};
      if (posix_spawn(&m_server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ))
        return;
      (void)WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; });
      xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
      if (c && !xcb_connection_has_error(c)) {
        m_connection = c;
        setenv("DISPLAY", name.c_str(), 1);
        break;
      }
      if (c) xcb_disconnect(c);
      kill(m_server, SIGKILL);
      waitpid(m_server, nullptr, 0);
      m_server = 0;
    }
  }
  ~OwnDisplay() {
    if (m_connection) xcb_disconnect(m_connection);
    if (m_server > 0) {
      kill(m_server, SIGTERM);
      waitpid(m_server, nullptr, 0);
    }
    if (m_before.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", m_before.c_str(), 1);
  }
  xcb_connection_t* Connection() const { return m_connection; }

  // A mapped window of that size at 0,0 of the screen.
  xcb_window_t NewWindow(uint16_t width, uint16_t height) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    const uint32_t black = screen->black_pixel;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width,
                      height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &black);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return window;
  }
  void Resize(xcb_window_t window, uint32_t width, uint32_t height) {
    const uint32_t size[] = {width, height};
    xcb_configure_window(m_connection, window,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  }
  void Raise(xcb_window_t window) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(m_connection);
  }
  // Pixels of the window's middle line that are not black: a picture was drawn there.
  int LitPixels(xcb_window_t window, uint16_t width, uint16_t height) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(height / 2),
                      width, 1, ~0u),
        nullptr);
    if (!image) return 0;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    const int count = xcb_get_image_data_length(image) / 4;
    int lit = 0;
    for (int i = 0; i < count; ++i) lit += (pixels[i] & 0xffffff) != 0;
    free(image);
    return lit;
  }

 private:
  std::string m_before;
  pid_t m_server = 0;
  xcb_connection_t* m_connection = nullptr;
};

// The video window moves between a pane, a window of its own and the whole screen, and each
// move gives the sink another window while the pictures flow: over and over, with the windows
// resized meanwhile, the sink draws on and ends in the window it was given last.
TEST(RenderEngine, AWindowSinkGivenAnotherWindowOverAndOverWhilePlayingDrawsInTheLastOne) {
  OwnDisplay display;
  ASSERT_TRUE(display.Connection()) << "no X display";
  Playback p;
  ASSERT_TRUE(p.Build(kMpeg2Service, false, false));
  ASSERT_EQ(p.renderer->SetVideoOutput({VideoOutputMode::EmbeddedWindow, "autovideosink", false}),
            Result::Ok);
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < 4; ++i) windows.push_back(display.NewWindow(320, 240));
  p.renderer->SetWindow(windows[0]);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 5; }));
  for (int round = 0; round < 4000; ++round) {
    const xcb_window_t window = windows[size_t(round) % windows.size()];
    display.Resize(window, uint32_t(300 + round % 40), uint32_t(220 + round % 30));
    display.Raise(window);
    p.renderer->SetWindow(window);
  }
  const xcb_window_t last = windows.back();
  display.Resize(last, 320, 240);
  display.Raise(last);
  p.renderer->SetWindow(last);
  free(xcb_get_input_focus_reply(display.Connection(),
                                 xcb_get_input_focus(display.Connection()), nullptr));
  const uint64_t shown = p.renderer->GetFramesRendered();
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= shown + 10; }));
  EXPECT_TRUE(WaitUntil([&] { return display.LitPixels(last, 320, 240) > 160; }))
      << "no picture in the window given last";
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, RenderValveGatesThePictureAndTheSoundGoesOn) {
  Playback p;
  ASSERT_TRUE(p.Build(kH264Service, false, false));
  // "Zorb SplitH.264" between the demultiplexer and the decoder, as the engine puts it.
  Pin* videoPin = p.demux->FindPin("Video");
  ASSERT_EQ(p.graph.Disconnect(*videoPin), Result::Ok);
  Component* c = nullptr;
  ASSERT_EQ(p.graph.AddNew(clsid::SplitSwitch, "Zorb SplitH.264", &c), Result::Ok);
  auto* valve = c->Query<IValve>();
  ASSERT_EQ(p.graph.ConnectDirect(*videoPin, *c->FindPin("Input")), Result::Ok);
  ASSERT_EQ(p.graph.ConnectDirect(*c->FindPin("Output0"), *p.video->Input()), Result::Ok);
  ASSERT_EQ(p.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= 5; }));
  ASSERT_EQ(valve->SwitchOff(0), Result::Ok);
  uint64_t samples = p.video->GetStatistics().samples;  // one may still be on its way
  // The pictures decoded before are shown; then none comes while the sound plays on.
  uint64_t frames = 0;
  ASSERT_TRUE(WaitUntil([&] {
    frames = p.renderer->GetFramesRendered();
    uint64_t sound = p.sound->GetBuffersRendered();
    return WaitUntil([&] { return p.sound->GetBuffersRendered() >= sound + 100; }) &&
           p.renderer->GetFramesRendered() == frames;
  }));
  EXPECT_LE(p.video->GetStatistics().samples, samples + 1);
  ASSERT_EQ(valve->SwitchOn(0), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return p.renderer->GetFramesRendered() >= frames + 10; }));
  EXPECT_EQ(p.graph.Stop(), Result::Ok);
}

TEST(RenderEngine, MediaFrameworkKeyAnswersFromTheEnginesCheck) {
  // The component registry installs the engine's probe for the registry's system key.
  (void)ComponentRegistry::Default();
  EXPECT_TRUE(gst::FrameworkPresent());
  EXPECT_TRUE(platform::MediaFrameworkPresent());
}
