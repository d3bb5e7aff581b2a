// The picture in its video window: attachment and sound, the placement with the cut modes,
// the picture check of the graph thread (measured there, applied on the GUI thread), and full
// screen on and off with the frame's panes, docking and window geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QThread>

#include "graph/VideoPicture.h"
#include "graph/VideoPlacement.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/IVideoRenderer.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/SoundMixerApi.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

namespace media = platform::media;
using testing_support::TraceCapture;

class VideoWindowTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    glbSettings->MainRect = {100, 100, 1000, 750};
    glbSettings->TreeSplit = 256;
    m_frame.m_window.setGeometry(100, 100, 900, 650);
    // Docked, the main video window has neither caption nor border.
    m_videoWnd.m_widget.setWindowFlag(Qt::FramelessWindowHint);
    m_videoWnd.m_widget.show();
  }
  // A built graph attached to the video window as the main graph (running when asked).
  void Attach(DemoGraph& graph, bool run) {
    ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
    graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
    if (!run) return;
    ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
    media::PictureSize size;
    auto* renderer = graph.m_pVideoRenderer->Query<media::IVideoRenderer>();
    ASSERT_TRUE(WaitUntil([&] { return media::Succeeded(renderer->GetPictureSize(&size)); }));
  }
  static int32_t Volume(DemoGraph& graph) {
    return graph.Find("Sound Renderer")->Query<media::IAudioRenderer>()->GetVolume();
  }
  QWidget& Window() { return m_videoWnd.m_widget; }
};

TEST_F(VideoWindowTest, AttachingPutsThePictureIntoTheWindowAndSetsTheSound) {
  DemoGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
  graph.SetVideoWnd(&m_videoWnd, FALSE, FALSE);
  ASSERT_NE(graph.PictureWidget(), nullptr);
  EXPECT_EQ(graph.PictureWidget()->parentWidget(), &Window());
  EXPECT_EQ(graph.GetWndFromGraph(), &Window());
  EXPECT_FALSE(graph.IsMainGraph());
  EXPECT_EQ(Volume(graph), media::IAudioRenderer::kSilence);  // only the main graph is heard
  graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  EXPECT_EQ(Volume(graph), 0);
  m_app.m_slots[glbSettings->LastPIP - 1] = &graph;
  glbSettings->GetSoundMixer()->SetMute(TRUE);
  EXPECT_EQ(Volume(graph), media::IAudioRenderer::kSilence);
  glbSettings->GetSoundMixer()->SetMute(FALSE);
  EXPECT_EQ(Volume(graph), 0);
  glbSettings->GetSoundMixer()->SetMute(TRUE);
  graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  EXPECT_EQ(Volume(graph), media::IAudioRenderer::kSilence);
  m_app.m_slots[glbSettings->LastPIP - 1] = nullptr;
  // Without the video view nothing is attached.
  m_frame.m_view = nullptr;
  TraceCapture trace(1);
  DemoGraph other;
  ASSERT_EQ(other.BuildGraph(nullptr), GRAPH_S_OK);
  other.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  EXPECT_TRUE(trace.Contains("Error: MainWnd or View not found"));
  EXPECT_EQ(other.PictureWidget(), nullptr);
}

TEST_F(VideoWindowTest, PictureFillsTheWindowWithItsEdgesCutOffAndPaintsTheFrames) {
  DemoGraph graph(kH264Service);
  Attach(graph, true);
  ASSERT_EQ(graph.GetVideoSize(400, 225), 0);
  VideoPlacementInput in;
  in.pictureWidth = 640;
  in.pictureHeight = 360;
  in.windowWidth = 400;
  in.windowHeight = 225;
  const PictureRect full = FullPictureRect(PlaceVideo(in), 640, 360);
  EXPECT_EQ(graph.PictureWidget()->geometry(),
            QRect(full.left, full.top, full.width, full.height));
  // The picture reaches past the window on every side; the window clips it.
  EXPECT_LT(full.left, 0);
  EXPECT_GT(full.left + full.width, 400);
  auto* picture = static_cast<CVideoPicture*>(graph.PictureWidget());
  EXPECT_TRUE(WaitUntil([&] { return !picture->Frame().isNull(); }));
  EXPECT_EQ(picture->Frame().size(), QSize(640, 360));
  graph.StopGraph();
}

TEST_F(VideoWindowTest, FullScreenCutsByTheModeOfTheCombinationAndTakesAToggleRequest) {
  DemoGraph graph(kH264Service);
  Attach(graph, true);
  const QRect screen = Window().screen()->geometry();
  ASSERT_LT(CalcWideState(screen.width(), screen.height()), 2) << "a 4:3 screen is assumed";
  // A 16:9 picture on a narrow screen: pan and scan, switched on by the toggle request.
  glbSettings->CutMode = CUT_TOGGLE_REQUEST;
  TraceCapture trace(4);
  ASSERT_EQ(graph.SetFullSreen(&Window(), TRUE), 0);
  EXPECT_EQ(glbSettings->CutMode, CUT_PAN_SCAN);
  EXPECT_TRUE(trace.Contains("CUT_PAN_SCAN"));
  VideoPlacementInput in;
  in.pictureWidth = 640;
  in.pictureHeight = 360;
  in.aspectX = 16;
  in.aspectY = 9;
  in.windowWidth = screen.width();
  in.windowHeight = screen.height();
  in.fullScreen = true;
  in.cutModeWord = CUT_PAN_SCAN;
  const VideoPlacement placement = PlaceVideo(in);
  EXPECT_EQ(placement.cutMode, CUT_PAN_SCAN);
  const PictureRect full = FullPictureRect(placement, 640, 360);
  EXPECT_EQ(graph.PictureWidget()->geometry(),
            QRect(full.left, full.top, full.width, full.height));
  // The sides go: the picture is a quarter wider than the screen.
  EXPECT_GT(full.width, screen.width() * 5 / 4);
  graph.StopGraph();
}

TEST_F(VideoWindowTest, DockedFullScreenRoundTripKeepsTheFrameAndThePanes) {
  DemoGraph graph;
  Attach(graph, false);
  glbSettings->TreeMain = 0;
  glbSettings->InfoMain = 1;
  glbSettings->WndMainOnTop = 0;
  graph.ToggleFullScreen(&Window());
  EXPECT_TRUE(graph.IsFullScreen());
  EXPECT_EQ(m_frame.Commands(), (std::vector<UINT>{CMD_TREEON, CMD_INFOON}));
  EXPECT_EQ(m_frame.m_window.geometry(), QRect(0, 0, 256 + 720, 576));
  EXPECT_EQ(Window().geometry(), Window().screen()->geometry());
  EXPECT_TRUE(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Window().cursor().shape(), Qt::BlankCursor);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(m_frame.m_dockCalls.empty());
  // The frame's pane commands changed the settings meanwhile.
  glbSettings->TreeMain = 1;
  m_frame.Clear();
  graph.ToggleFullScreen(&Window());
  EXPECT_FALSE(graph.IsFullScreen());
  EXPECT_EQ(m_frame.Commands(), (std::vector<UINT>{CMD_TREEOFF}));
  EXPECT_EQ(glbSettings->TreeMain, 0);
  EXPECT_EQ(glbSettings->InfoMain, 1);
  EXPECT_EQ(m_frame.m_window.geometry(), QRect(100, 100, 900, 650));
  EXPECT_FALSE(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_NE(Window().cursor().shape(), Qt::BlankCursor);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(m_frame.Messages().empty());  // the main window was not on top
}

TEST_F(VideoWindowTest, SeparateWindowIsDockedForFullScreenAndUndockedAfterwards) {
  DemoGraph graph;
  Attach(graph, false);
  m_frame.m_mode = 1;
  Window().setWindowFlag(Qt::FramelessWindowHint, false);
  Window().show();
  glbSettings->WndMainOnTop = 1;
  graph.ToggleFullScreen(&Window());
  EXPECT_EQ(m_frame.m_dockCalls, (std::vector<std::string>{"Dock 0"}));
  EXPECT_TRUE(Window().windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(Window().geometry(), Window().screen()->geometry());
  graph.ToggleFullScreen(&Window());
  EXPECT_EQ(m_frame.m_dockCalls, (std::vector<std::string>{"Dock 0", "Undock 0"}));
  EXPECT_FALSE(Window().windowFlags().testFlag(Qt::FramelessWindowHint));
  // Undocking gave it its size back; it goes (with its border) to 500, 400.
  EXPECT_EQ(Window().pos(), QPoint(500, 400));
  EXPECT_EQ(Window().size(), m_frame.m_undockedRect.size());
  // The main window goes on top again, as its setting says.
  bool onTop = false;
  for (const FrameMessage& m : m_frame.Messages())
    onTop = onTop || (m.message == 0xC001u && m.wParam == CMD_MAINONTOPON);
  EXPECT_TRUE(onTop);
}

TEST_F(VideoWindowTest, GraphThreadMeasuresAndTheGuiThreadFitsTheDockedWindow) {
  DemoGraph graph(kH264Service);
  glbSettings->m_nAspectX = 4;
  glbSettings->m_nAspectY = 3;
  Attach(graph, true);
  // The graph's thread resets the stored ratio, measures 16:9 and hands it over.
  ASSERT_TRUE(WaitUntil([&] { return glbSettings->m_nAspectX == 16; }));
  EXPECT_EQ(glbSettings->m_nAspectY, 9);
  EXPECT_EQ(glbSettings->m_nVideoWidth, 640);
  EXPECT_EQ(glbSettings->m_nVideoHeight, 360);
  EXPECT_TRUE(WaitUntil([&] { return graph.m_wideState == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return !m_view.m_calls.empty(); }));
  EXPECT_EQ(m_view.m_calls.front(), "16:9");
  // The view placed the window at the ratio: 400 x 225 in its 400 x 400.
  EXPECT_EQ(Window().geometry(), QRect(0, 87, 400, 225));
  graph.StopGraph();
}

TEST_F(VideoWindowTest, UndockedWindowKeepsItsWidthAndTakesTheRatio) {
  DemoGraph graph(kMpeg2Service, nullptr, GRAPH_ANALOG);
  m_videoWnd.m_docked = FALSE;
  Window().setGeometry(50, 60, 480, 100);
  Attach(graph, true);
  // An analog picture counts as 4:3, whatever its pixels say.
  ASSERT_TRUE(WaitUntil([&] { return glbSettings->m_nAspectX == 4 && m_videoWnd.m_keepCalls; }));
  EXPECT_EQ(glbSettings->m_nAspectY, 3);
  EXPECT_EQ(glbSettings->m_nVideoWidth, 384);  // 4/3 of the height
  EXPECT_TRUE(m_view.m_calls.empty());
  EXPECT_EQ(Window().geometry(), QRect(50, 60, 480, 360));
  int values[2] = {-1, -1};
  graph.GetPreferredAspectRatio(values, FALSE);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], AUDIO_FORMAT_MPEG);
  graph.StopGraph();
}

TEST_F(VideoWindowTest, UnchangedPictureLeavesTheWindowsAloneUnlessForced) {
  DemoGraph graph(kMpeg2Service);
  Attach(graph, true);
  graph.StopGraph();  // no more checks from the graph's thread
  int values[2];
  graph.GetPreferredAspectRatio(values, FALSE);  // on the GUI thread: applied at once
  EXPECT_EQ(glbSettings->m_nAspectX, 11);
  EXPECT_EQ(values[0], 1);  // 11:9 counts as 4:3
  const size_t calls = m_view.m_calls.size();
  graph.GetPreferredAspectRatio(values, FALSE);
  EXPECT_EQ(m_view.m_calls.size(), calls);
  TraceCapture trace(2);
  graph.GetPreferredAspectRatio(values, TRUE);
  EXPECT_EQ(m_view.m_calls.size(), calls + 1);
  EXPECT_TRUE(trace.Contains("Info: Ratio Changed X = 11 Y = 9!"));
  // A graph without video measures nothing.
  graph.m_bHasVideo = FALSE;
  values[0] = 7;
  graph.GetPreferredAspectRatio(values, TRUE);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(m_view.m_calls.size(), calls + 1);
}

}  // namespace
}  // namespace graph_test
