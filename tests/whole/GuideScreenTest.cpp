// The guide window on screens of different sizes, grabbed as a viewer sees it: the whole window
// lies on the screen, its scroll bar too, and the service's column fills the window's width.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <string>

#include "tests/common/Screenshot.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// The heading of a service's column (the guide's dark blue).
bool Heading(QRgb pixel) {
  return std::abs(qRed(pixel) - 0x2E) < 12 && std::abs(qGreen(pixel) - 0x4A) < 12 &&
         std::abs(qBlue(pixel) - 0x7A) < 12;
}

// Whether the column's heading reaches from the service list to the window's right side (less
// the frame's margin and border) on the row, where the page's scroll bar lies below it.
bool HeadingFillsTheWindow(const QImage& shot, const ShownWindow& guide, int y) {
  constexpr int kListWidth = 165;
  const int left = guide.x + kListWidth + 10, right = guide.x + guide.width - 8;
  return right < shot.width() && y < shot.height() && Heading(shot.pixel(left, y)) &&
         Heading(shot.pixel(right, y));
}

struct ScreenSize {
  int width, height;
};

class GuideScreenTest : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(GuideScreenTest, TheGuideLiesOnTheScreenAndItsColumnFillsTheWindow) {
  const ScreenSize screen = GetParam();
  ProgramRig rig;
  rig.UseScreen(screen.width, screen.height);
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) << rig.Lines();

  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kGuide}));
  ShownWindow guide;
  ASSERT_TRUE(WaitForGuideWindow(rig, mark, guide)) << rig.Lines();
  const QRect window(guide.x, guide.y, guide.width, guide.height);
  EXPECT_TRUE(QRect(0, 0, screen.width, screen.height).contains(window))
      << guide.x << "," << guide.y << " " << guide.width << "x" << guide.height;
  // Where the screen has room, the guide has its own size.
  if (screen.width >= 1100) {
    EXPECT_EQ(guide.width, 1000);
  }

  // The page is in, its column's heading across the window.
  QImage shot;
  EXPECT_TRUE(WaitUntil([&] {
    shot = rig.GrabScreen().convertToFormat(QImage::Format_RGB32);
    return !shot.isNull() && HeadingFillsTheWindow(shot, guide, guide.y + 5);
  })) << "the column does not fill the window";
  (void)testing_support::SavePicture(
      shot, {screen.width, screen.height},
      "whole_guide_" + std::to_string(screen.width) + "x" + std::to_string(screen.height));
}

INSTANTIATE_TEST_SUITE_P(, GuideScreenTest,
                         ::testing::Values(ScreenSize{800, 600}, ScreenSize{1280, 1024}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace whole
