// The OSD: the info view and the channel tree drawn into the overlay of "Zorb Source OSD" and
// blended over the picture by the renderer (software frames even where VideoRender asks for a
// window sink), at the bottom or at the right, with the configured opacity, redrawn when the
// view repaints, and gone again when cleared.
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <memory>

#include "graph/GraphVideo.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

namespace media = platform::media;
using testing_support::TraceCapture;

bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 &&
         std::abs(qBlue(a) - b.blue()) < 40;
}

class OsdTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // The graph reaches the views through the services of this test's settings.
    m_graph = std::make_unique<DemoGraph>(kH264Service);
    glbSettings->TimeOSD = 1;
    glbSettings->VideoRender = RENDERER_EVR;  // a window sink, were it not for the OSD
    glbSettings->AlphaOSD = 100;
    glbSettings->ProgramServices().m_pInfoView = &m_info;
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
    // The views are on screen (their repaints redraw the OSD).
    m_info.show();
    m_tree.show();
    // The docked window fits a 16:9 picture into the view as it is.
    m_view.m_area = QRect(0, 0, 640, 360);
    m_videoWnd.m_widget.setWindowFlag(Qt::FramelessWindowHint);
    m_videoWnd.m_widget.setGeometry(0, 0, 640, 360);
    m_videoWnd.m_widget.show();
    ASSERT_EQ(m_graph->BuildGraph(nullptr), GRAPH_S_OK);
    ASSERT_TRUE(m_graph->HasOSD());
    m_graph->SetVideoWnd(&m_videoWnd, TRUE, FALSE);
    ASSERT_EQ(m_graph->StartGraph(), GRAPH_S_OK);
    ASSERT_TRUE(WaitUntil([&] { return m_graph->Frames() >= 5; }));
  }
  void TearDown() override {
    if (m_graph) m_graph->StopGraph();
    m_graph.reset();
    GraphTest::TearDown();
  }
  media::IVideoRenderer* Renderer() {
    return m_graph->m_pVideoRenderer->Query<media::IVideoRenderer>();
  }
  media::ISourceOsd* SourceOsd() {
    return m_graph->Find("Zorb Source OSD")->Query<media::ISourceOsd>();
  }
  // Waits until a rendered frame has the colour at the point (in frame pixels).
  bool FrameShows(QPoint at, QColor colour) {
    return WaitUntil([&] {
      QImage frame;
      return Renderer()->GetLastFrame(&frame) && Near(frame.pixel(at), colour);
    });
  }

  // Colours unlike the demo picture's colour bars.
  OsdPane m_info{QColor(128, 64, 200), QColor(250, 160, 60), QSize(640, 160)};
  OsdPane m_tree{QColor(90, 150, 150), QColor(60, 60, 120), QSize(200, 400)};
  std::unique_ptr<DemoGraph> m_graph;
};

TEST_F(OsdTest, InfoViewLiesAtTheBottomOfThePictureAndShowsInTheWindow) {
  EXPECT_EQ(Renderer()->GetVideoOutput().mode, media::VideoOutputMode::Software);
  TraceCapture trace(2);
  m_graph->SetOSDWindow(&m_info, TRUE);
  EXPECT_TRUE(m_graph->IsOSDShown());
  EXPECT_TRUE(trace.Contains("OSD_WND\t -Info-"));
  const media::OsdOverlay overlay = SourceOsd()->GetOverlay();
  EXPECT_EQ(overlay.image.size(), QSize(720, 576));
  EXPECT_FLOAT_EQ(overlay.alpha, 1.0f);
  // The canvas is mapped so that the view's image ends 3 % above the picture's bottom.
  const float ry = 160.f / 576;
  EXPECT_NEAR(overlay.rect.top, 1 - ry - 0.03f, 1e-5);
  EXPECT_NEAR(overlay.rect.bottom, 2 - ry - 0.03f, 1e-5);
  // In a 640 x 360 frame the view covers y 249..349: its top colour above 299.
  ASSERT_TRUE(FrameShows({100, 270}, m_info.m_top));
  ASSERT_TRUE(FrameShows({500, 330}, m_info.m_bottom));
  QImage frame;
  ASSERT_TRUE(Renderer()->GetLastFrame(&frame));
  EXPECT_FALSE(Near(frame.pixel(160, 120), m_info.m_top));  // the picture above it

  // The window paints the frames with the OSD in them.
  auto* picture = static_cast<CVideoPicture*>(m_graph->PictureWidget());
  ASSERT_TRUE(WaitUntil([&] {
    return !picture->Frame().isNull() && Near(picture->Frame().pixel(100, 270), m_info.m_top);
  }));
  QApplication::processEvents();
  const std::string file =
      testing_support::SaveScreenshot(m_videoWnd.m_widget, "graph_osd_info", {640, 360});
  const QImage shot = m_videoWnd.m_widget.grab().toImage();
  const QRect g = picture->geometry();
  auto inWindow = [&](QPoint p) {
    return QPoint(g.left() + p.x() * g.width() / 640, g.top() + p.y() * g.height() / 360);
  };
  EXPECT_TRUE(Near(shot.pixel(inWindow({100, 270})), m_info.m_top)) << file;
  EXPECT_TRUE(Near(shot.pixel(inWindow({500, 330})), m_info.m_bottom)) << file;
}

TEST_F(OsdTest, ChannelTreeLiesAtTheRightWithTheConfiguredOpacity) {
  glbSettings->AlphaOSD = 50;
  TraceCapture trace(2);
  m_graph->SetOSDWindow(&m_tree, TRUE);
  EXPECT_TRUE(trace.Contains("OSD_WND -Tree-"));
  const media::OsdOverlay overlay = SourceOsd()->GetOverlay();
  EXPECT_FLOAT_EQ(overlay.alpha, 0.5f);
  const float left = 1 - (200.f / 720 + 0.05f);
  EXPECT_NEAR(overlay.rect.left, left, 1e-5);
  EXPECT_NEAR(overlay.rect.right, left + 0.95f, 1e-5);
  // Fully opaque for the picture check: x 430..599, the top colour above y 137.
  glbSettings->AlphaOSD = 100;
  m_graph->SetOSDWindow(&m_tree, TRUE);
  ASSERT_TRUE(FrameShows({500, 60}, m_tree.m_top));
  ASSERT_TRUE(FrameShows({500, 200}, m_tree.m_bottom));
  QImage frame;
  ASSERT_TRUE(Renderer()->GetLastFrame(&frame));
  EXPECT_FALSE(Near(frame.pixel(300, 60), m_tree.m_top));  // left of it: the picture
  QApplication::processEvents();
  testing_support::SaveScreenshot(m_videoWnd.m_widget, "graph_osd_tree", {640, 360});
}

TEST_F(OsdTest, RepaintedViewIsDrawnAgainAndAClearedOsdIsGone) {
  m_graph->SetOSDWindow(&m_info, TRUE);
  ASSERT_TRUE(FrameShows({100, 270}, m_info.m_top));
  m_info.m_top = QColor(200, 200, 200);
  m_info.update();
  ASSERT_TRUE(FrameShows({100, 270}, m_info.m_top));
  m_graph->SetOSDWindow(nullptr, TRUE);
  EXPECT_FALSE(m_graph->IsOSDShown());
  EXPECT_TRUE(SourceOsd()->GetOverlay().image.isNull());
  EXPECT_TRUE(WaitUntil([&] {
    QImage frame;
    return Renderer()->GetLastFrame(&frame) && !Near(frame.pixel(100, 270), m_info.m_top);
  }));
}

TEST_F(OsdTest, AnotherWindowCoversThePictureAndKeepsItWhole) {
  QWidget other;
  other.resize(300, 200);
  TraceCapture trace(2);
  m_graph->SetOSDWindow(&other, FALSE);
  EXPECT_TRUE(trace.Contains("OSD_WND -Other-"));
  EXPECT_FALSE(m_graph->IsOSDShown());  // not remembered
  const media::OsdOverlay overlay = SourceOsd()->GetOverlay();
  EXPECT_NEAR(overlay.rect.left, 0.005f, 1e-6);
  EXPECT_NEAR(overlay.rect.bottom, 0.995f, 1e-6);
}

}  // namespace
}  // namespace graph_test
