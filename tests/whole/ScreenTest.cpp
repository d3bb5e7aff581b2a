// What the user sees of the running program on a screen of its own: the picture in full screen
// and back, and the picture of time shift, grabbed from the screen as a viewer would see it.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/common/Screenshot.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"
#include "tests/whole/ScreenLooks.h"

namespace whole {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

bool Dark(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }

// Where the picture shows: the box around every pixel of the test card's colours.
QRect WholeCardBox(const QImage& shot) {
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (CardColour(shot.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// Where the test card's bars stand: the box around the columns that hold at least `tall`
// pixels of its colours. Unlike the box around every such pixel it moves neither with the
// colour band that runs through the card nor with a coloured icon elsewhere on the screen.
QRect BarsBox(const QImage& shot, int tall = 200) {
  QRect box;
  for (int x = 0; x < shot.width(); ++x) {
    int top = -1, bottom = -1, count = 0;
    for (int y = 0; y < shot.height(); ++y)
      if (CardColour(shot.pixel(x, y))) {
        if (top < 0) top = y;
        bottom = y;
        ++count;
      }
    if (count >= tall) box |= QRect(x, top, 1, bottom - top + 1);
  }
  return box;
}

void Save(const QImage& shot, const std::string& name) {
  (void)testing_support::SavePicture(shot, {kScreenWidth, kScreenHeight}, name);
}

TEST(ScreenTest, FullScreenShowsThePictureOnTheWholeScreenAndEscapeOrItsKeyLeaves) {
  ProgramRig rig;
  rig.UseScreen(kScreenWidth, kScreenHeight);
  ASSERT_TRUE(StartWatching(rig)) << rig.Lines();

  // The window at rest: the frame stays as it is while its picture moves. The screen beyond
  // the window is empty (dark).
  const QImage window = Grab(rig);
  ASSERT_FALSE(window.isNull()) << "the screen cannot be read";
  QImage later;
  ASSERT_TRUE(WaitUntil([&] {
    later = Grab(rig);
    return Changed(window, later, window.rect()) > 0.001;
  })) << "the picture stands";
  Save(window, "whole_screen_window");
  QRect frame;
  for (int y = 0; y < window.height(); ++y)
    for (int x = 0; x < window.width(); ++x)
      if (!Dark(window.pixel(x, y))) frame |= QRect(x, y, 1, 1);
  ASSERT_LT(frame.right(), kScreenWidth - 100) << "the window fills the screen already";
  const QRect beyond(frame.right() + 10, 0, kScreenWidth - frame.right() - 10, kScreenHeight);
  auto frameShows = [&](const QImage& shot) {
    // Still pixels of the frame (the picture and the clock move) are back as they were.
    long still = 0, same = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        if (window.pixel(x, y) != later.pixel(x, y)) continue;
        ++still;
        if (shot.pixel(x, y) == window.pixel(x, y)) ++same;
      }
    return still > 0 && double(same) / double(still) > 0.97;
  };

  struct Way {
    const char* name;
    bool escape;
  };
  for (const Way way : {Way{"escape", true}, Way{"key", false}}) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(rig.PressKeys("terrestrial", {kFullScreen}));
    // The picture covers the screen, beyond the window too, and goes on moving there.
    QImage full;
    EXPECT_TRUE(WaitUntil([&] {
      full = Grab(rig);
      return ShareOf(full.rect(), [&](int x, int y) { return !Dark(full.pixel(x, y)); }) > 0.7 &&
             ShareOf(beyond, [&](int x, int y) { return CardColour(full.pixel(x, y)); }) > 0.1 &&
             WholeCardBox(full).width() > kScreenWidth * 9 / 10 &&
             WholeCardBox(full).height() > kScreenHeight * 9 / 10;
    })) << "the picture does not fill the screen";
    Save(full, std::string("whole_screen_full_") + way.name);
    EXPECT_TRUE(WaitUntil([&] { return Changed(full, Grab(rig), full.rect()) > 0.001; }))
        << "the picture stands in full screen";

    // Escape, or the full-screen key again, brings the window back as it was.
    if (way.escape)
      ASSERT_TRUE(rig.TypeKey(kEscape));
    else
      ASSERT_TRUE(rig.PressKeys("terrestrial", {kFullScreen}));
    QImage back;
    EXPECT_TRUE(WaitUntil([&] { return frameShows(back = Grab(rig)); }))
        << "the window is not back as it was";
    Save(back, std::string("whole_screen_back_") + way.name);
  }
}

TEST(ScreenTest, TimeShiftPlaysOnAfterPauseAndKeepsThePictureFullSizeForAMinute) {
  // On a display, as on a desktop: the pictures go through the window sinks into the video
  // windows (the renderer the settings choose there).
  ProgramRig rig;
  ASSERT_TRUE(rig.UseDisplay(kScreenWidth, kScreenHeight)) << rig.Lines();
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  // The picture has come and found its place: the same in two looks.
  QImage live;
  QRect last;
  ASSERT_TRUE(WaitUntil([&] {
    const QRect box = BarsBox(live = Grab(rig));
    const bool settled = box == last && box.width() > 200;
    last = box;
    return settled;
  })) << "no picture on the screen";
  Save(live, "whole_timeshift_live");
  const QRect card = BarsBox(live);
  const double liveShare = ShareOf(card, [&](int x, int y) { return CardColour(live.pixel(x, y)); });
  // The test card's colour band and counter move in its lower half, away from the corner where
  // the live service shows while the player pauses.
  const QRect moving(card.left(), card.center().y(), card.width(), card.bottom() - card.center().y());

  // Red: time shift; its player comes paused; pause again plays it.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("No OSD available PlayGraph without VMR!", mark)) << rig.Lines();
  Save(Grab(rig), "whole_timeshift_paused");
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kPause}));

  // For a minute the picture moves on and keeps its place and size.
  const Clock::time_point played = Clock::now();
  QImage shot = Grab(rig);
  while (Clock::now() - played < std::chrono::seconds(60)) {
    const int second =
        int(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - played).count());
    const QImage before = shot;
    ASSERT_TRUE(WaitUntil([&] { return Changed(before, shot = Grab(rig), moving) > 0.002; }, 20))
        << "the picture stands " << second << " s after play";
    const QRect now = BarsBox(shot);
    if (now.width() < card.width() * 9 / 10 || now.height() < card.height() * 9 / 10)
      Save(shot, "whole_timeshift_shrunk");
    ASSERT_GE(now.width(), card.width() * 9 / 10) << second << " s after play";
    ASSERT_GE(now.height(), card.height() * 9 / 10) << second << " s after play";
    ASSERT_GT(ShareOf(card, [&](int x, int y) { return CardColour(shot.pixel(x, y)); }),
              liveShare * 0.8)
        << "the picture shrinks " << second << " s after play";
  }
  Save(shot, "whole_timeshift_playing");
}

}  // namespace
}  // namespace whole
