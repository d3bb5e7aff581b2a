// A demo service assembled by the loaders, decoded and rendered offscreen: the pictures reach
// the software sink and the sound a null sink, also past the end of the stream, where the
// replay starts over and the timestamps jump back.
#include <gtest/gtest.h>

#include "platform/media/ClassIds.h"
#include "platform/media/IDecoder.h"
#include "platform/media/IVideoRenderer.h"
#include "platform/threads/Wait.h"
#include "settings/BDASettings.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

namespace media = platform::media;

using DemoPlayback = GraphTest;

media::IDecoder* Decoder(DemoGraph& graph, const char* name) {
  media::Component* c = graph.Find(name);
  return c ? c->Query<media::IDecoder>() : nullptr;
}

TEST_F(DemoPlayback, H264ServicePlaysAcrossTheLoopOfItsStream) {
  DemoGraph graph(kH264Service);
  ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
  EXPECT_TRUE(graph.IsBuilt());
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  EXPECT_TRUE(graph.IsRunning());
  EXPECT_TRUE(WaitUntil([&] { return graph.Frames() > kFramesPerLoop + 60; }))
      << graph.Frames() << " frames";
  EXPECT_TRUE(WaitUntil([&] { return graph.SoundBuffers() > 600; }))
      << graph.SoundBuffers() << " sound buffers";
  media::IDecoder* video = Decoder(graph, "H.264 Decoder");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetDecoderElement(), "avdec_h264");  // the default family's element
  EXPECT_GE(video->GetStatistics().rebases, 1u);        // followed the jump of the loop
  auto* renderer = graph.m_pVideoRenderer->Query<media::IVideoRenderer>();
  EXPECT_EQ(renderer->GetVideoOutput().mode, media::VideoOutputMode::Software);
  QImage frame;
  ASSERT_TRUE(renderer->GetLastFrame(&frame));
  EXPECT_EQ(frame.size(), QSize(640, 360));
  graph.StopGraph();
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  const uint64_t frames = graph.Frames();
  (void)platform::Sleep(100);
  EXPECT_EQ(graph.Frames(), frames);  // nothing is shown after the stop
}

TEST_F(DemoPlayback, Mpeg2ServiceWithTheDecoderFamilyOfTheSettings) {
  glbSettings->TypeDecoder = 1;  // libmpeg2 first, libavcodec when it is missing
  DemoGraph graph(kMpeg2Service);
  ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  EXPECT_TRUE(WaitUntil([&] { return graph.Frames() >= 25 && graph.SoundBuffers() >= 25; }));
  const std::string element = Decoder(graph, "Video Decoder")->GetDecoderElement();
  EXPECT_TRUE(element == "mpeg2dec" || element == "avdec_mpeg2video") << element;
  media::PictureSize size;
  ASSERT_EQ(graph.m_pVideoRenderer->Query<media::IVideoRenderer>()->GetPictureSize(&size),
            media::Result::Ok);
  EXPECT_EQ(size.width, 352);
  EXPECT_EQ(size.height, 288);
  graph.StopGraph();
}

TEST_F(DemoPlayback, AFailedBuildLeavesTheGraphMarked) {
  auto registry = RegistryWithout(platform::media::clsid::H264Decoder2);
  DemoGraph graph(kH264Service, registry.get());
  EXPECT_NE(graph.BuildGraph(nullptr), GRAPH_S_OK);
  EXPECT_FALSE(graph.IsBuilt());
  EXPECT_TRUE(graph.HasBuildError());
  EXPECT_NE(graph.StartGraph(), GRAPH_S_OK);
}

}  // namespace
}  // namespace graph_test
