// The picture's wide state and the cut modes: which mode a combination of picture and screen
// gets, how a toggle request flips it, and the rectangles that follow.
#include <gtest/gtest.h>

#include <array>

#include "graph/VideoPlacement.h"
#include "tests/common/TraceCapture.h"

namespace {

TEST(VideoPlacement, WideStateOfRatios) {
  const struct {
    LONG x, y;
    int state;
  } cases[] = {{16, 9, 2}, {4, 3, 1}, {5, 4, 1}, {1, 1, 0}, {221, 100, 3}, {11, 9, 1}, {6, 5, 0},
               {122, 100, 1}, {14, 10, 1}, {141, 100, 2}, {21, 10, 2}};
  for (const auto& c : cases) EXPECT_EQ(CalcWideState(c.x, c.y), c.state) << c.x << ":" << c.y;
  testing_support::TraceCapture trace(1);
  EXPECT_EQ(CalcWideState(0, 3), 0);
  EXPECT_EQ(CalcWideState(4, -1), 0);
  EXPECT_TRUE(trace.Contains("CalcWideState lAspectX = 0 or lAspectY = 0"));
}

VideoPlacementInput FullScreen(int aspectX, int aspectY, int cx, int cy, int word) {
  VideoPlacementInput in;
  in.pictureWidth = 720;
  in.pictureHeight = 576;
  in.aspectX = aspectX;
  in.aspectY = aspectY;
  in.windowWidth = cx;
  in.windowHeight = cy;
  in.fullScreen = true;
  in.cutModeWord = word;
  return in;
}

TEST(VideoPlacement, EachCombinationHasItsModeWhenItsBitIsSet) {
  const struct {
    int aspectX, aspectY, cx, cy;  // picture ratio, screen
    int bit, divisorX, divisorY;
  } cases[] = {
      {16, 9, 1024, 768, CUT_PAN_SCAN, 8, 30},       // wide picture, narrow screen
      {4, 3, 1920, 1080, CUT_LETTER_BOX, 40, 10},    // narrow picture, wide screen
      {4, 3, 1024, 768, CUT_GAP_BOX_4_3, 15, 10},    // both narrow
      {16, 9, 1920, 1080, CUT_GAP_BOX_16_9, 14, 20}, // both wide
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bit);
    // All bits set: the combination's own mode.
    VideoPlacement on = PlaceVideo(FullScreen(c.aspectX, c.aspectY, c.cx, c.cy, 0x0F));
    EXPECT_EQ(on.cutMode, c.bit);
    EXPECT_EQ(on.divisorX, c.divisorX);
    EXPECT_EQ(on.divisorY, c.divisorY);
    // Every bit but its own: no cut.
    VideoPlacement off = PlaceVideo(FullScreen(c.aspectX, c.aspectY, c.cx, c.cy, 0x0F & ~c.bit));
    EXPECT_EQ(off.cutMode, CUT_NONE);
    EXPECT_EQ(off.divisorX, 40);
    EXPECT_EQ(off.divisorY, 30);
    // Outside full screen the bits do not count.
    VideoPlacementInput windowed = FullScreen(c.aspectX, c.aspectY, c.cx, c.cy, 0x0F);
    windowed.fullScreen = false;
    EXPECT_EQ(PlaceVideo(windowed).cutMode, CUT_NONE);
  }
}

TEST(VideoPlacement, ToggleRequestFlipsTheBitOfTheCombinationInForce) {
  // 4:3 on a wide screen is the letter box's combination.
  VideoPlacement cleared = PlaceVideo(FullScreen(4, 3, 1920, 1080, 0x12));
  EXPECT_EQ(cleared.cutModeWord, 0);
  EXPECT_EQ(cleared.cutMode, CUT_NONE);
  VideoPlacement set = PlaceVideo(FullScreen(4, 3, 1920, 1080, 0x10));
  EXPECT_EQ(set.cutModeWord, CUT_LETTER_BOX);
  EXPECT_EQ(set.cutMode, CUT_LETTER_BOX);
  // The other bits stay as they were.
  EXPECT_EQ(PlaceVideo(FullScreen(4, 3, 1920, 1080, 0x1D)).cutModeWord, 0x0F);
  // Without a request the word is kept.
  EXPECT_EQ(PlaceVideo(FullScreen(4, 3, 1920, 1080, 0x0D)).cutModeWord, 0x0D);
}

TEST(VideoPlacement, AnOsdWindowKeepsThePictureWholeExceptForPanAndScan) {
  for (auto [x, y, cx, cy] : {std::array{4, 3, 1920, 1080}, std::array{4, 3, 1024, 768},
                              std::array{16, 9, 1920, 1080}}) {
    VideoPlacementInput in = FullScreen(x, y, cx, cy, 0x0F);
    in.osdShown = true;
    const VideoPlacement p = PlaceVideo(in);
    EXPECT_NE(p.cutMode, CUT_NONE);
    EXPECT_EQ(p.divisorX, 40);
    EXPECT_EQ(p.divisorY, 30);
  }
  VideoPlacementInput pan = FullScreen(16, 9, 1024, 768, 0x0F);
  pan.osdShown = true;
  EXPECT_EQ(PlaceVideo(pan).divisorX, 8);
}

TEST(VideoPlacement, RectanglesCropThePictureAndEnlargeItBeyondTheWindow) {
  VideoPlacementInput in;
  in.pictureWidth = 720;
  in.pictureHeight = 576;
  in.windowWidth = 800;
  in.windowHeight = 450;
  VideoPlacement p = PlaceVideo(in);
  EXPECT_EQ(p.source, (PictureRect{18, 19, 684, 538}));
  EXPECT_EQ(p.destination, (PictureRect{-10, -7, 820, 465}));
  // Letter box: a tenth of the height goes at top and at bottom, the rest fills the screen.
  in = FullScreen(4, 3, 1920, 1080, CUT_LETTER_BOX);
  in.pictureWidth = 720;
  in.pictureHeight = 576;
  p = PlaceVideo(in);
  EXPECT_EQ(p.source, (PictureRect{18, 57, 684, 462}));
  EXPECT_EQ(p.destination, (PictureRect{-24, -54, 1968, 1188}));
  // The whole picture lies around the destination so that its source part fills it.
  const PictureRect full = FullPictureRect(p, 720, 576);
  EXPECT_NEAR(full.left, -24 - 18 * 1968.0 / 684, 1);
  EXPECT_NEAR(full.top, -54 - 57 * 1188.0 / 462, 1);
  EXPECT_NEAR(full.width, 720 * 1968.0 / 684, 1);
  EXPECT_NEAR(full.height, 576 * 1188.0 / 462, 1);
}

TEST(VideoPlacement, NoPictureYetGivesEmptySourceAndKeepsTheDestination) {
  VideoPlacementInput in;
  in.windowWidth = 400;
  in.windowHeight = 300;
  const VideoPlacement p = PlaceVideo(in);
  EXPECT_EQ(p.source, (PictureRect{0, 0, 0, 0}));
  EXPECT_EQ(FullPictureRect(p, 0, 0), p.destination);
}

}  // namespace
