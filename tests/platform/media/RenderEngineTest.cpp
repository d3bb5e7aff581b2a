// The render engine on the demo set: a service replayed from its transport stream, through the
// demultiplexer into the decoders and renderers, decoded by GStreamer and rendered offscreen
// (software frames, sound into a null sink). Also the stream type changes of a rebuilt chain,
// the timestamp jump of the replay's loop, the overlay, volume, deinterlacing and a registry
// that lacks a component.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/Graph.h"
#include "platform/media/IDemux.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/SoundRenderer.h"
#include "platform/media/StreamDecoder.h"
#include "platform/media/TsDemux.h"
#include "platform/media/TsReplaySource.h"
#include "platform/media/VideoRenderer.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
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
constexpr int kFramesPerLoop = 12 * 25;

// Polls until the condition holds (up to 20 s); the pipeline reports no event per frame.
bool WaitUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    (void)platform::Sleep(10);
  }
  return true;
}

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
    if (Failed(videoPin->Query<IPidMap>()->MapPid(service.video, PidMappingType::ElementaryStream)) ||
        Failed(audioPin->Query<IPidMap>()->MapPid(service.audio, PidMappingType::ElementaryStream)))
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

bool IsBlank(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (image.pixel(x, y) != first) return false;
  return true;
}

}  // namespace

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
