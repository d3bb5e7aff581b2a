// Picture-in-picture as the user sees it on a display of its own, with the window sinks a
// desktop gets: the window bar's buttons A to D make their slot the main picture, the picture
// that was main moves into its slot's corner window, a slot without a receiver of its own shows
// the still picture, and the stop button ends it. Only the main picture is heard.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/Screenshot.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"
#include "tests/whole/ScreenLooks.h"

namespace whole {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// Where a start puts the main window: its video pane (left of the channel tree, above the info
// view) and the window bar's picture-in-picture buttons.
const QRect kVideoPane(48, 0, 692, 500);
struct Point {
  int x, y;
};
constexpr Point kPipA{714, 685};
constexpr Point kPipB{714, 704};
constexpr Point kPipC{733, 704};
constexpr Point kPipD{733, 685};
constexpr Point kStopPip{753, 694};

// The pane's quarters, where the corner windows of slots 1 to 4 ride.
QRect Quarter(int slot) {
  const int w = kVideoPane.width() / 2, h = kVideoPane.height() / 2;
  const int left = kVideoPane.left(), top = kVideoPane.top();
  switch (slot) {
    case 1: return {left, top, w, h};
    case 2: return {left, top + h, w, h};
    case 3: return {left + w, top + h, w, h};
    default: return {left + w, top, w, h};
  }
}
// A band across the pane's middle, clear of the corner windows.
QRect MiddleBand() {
  return {kVideoPane.left(), kVideoPane.top() + kVideoPane.height() * 2 / 5,
          kVideoPane.width(), kVideoPane.height() / 5};
}

// The bars of a test card: the colour classes of a pixel (0 for none of them).
char ColourOf(QRgb p) {
  const bool r = qRed(p) > 170, g = qGreen(p) > 170, b = qBlue(p) > 170;
  const bool noR = qRed(p) < 90, noG = qGreen(p) < 90, noB = qBlue(p) < 90;
  if (r && noG && noB) return 'R';
  if (noR && g && noB) return 'G';
  if (noR && noG && b) return 'B';
  if (r && g && noB) return 'Y';
  if (r && noG && b) return 'M';
  if (noR && g && b) return 'C';
  return 0;
}

struct Run {
  char colour;
  int from, to;  // x, inclusive
};

// The runs of one colour class in a line of classes (the first at x = `left`), those shorter
// than `least` dropped and equal neighbours then joined.
std::vector<Run> RunsOf(const std::vector<char>& line, int left, int least) {
  std::vector<Run> raw;
  for (int i = 0; i < int(line.size()); ++i) {
    const int x = left + i;
    if (!raw.empty() && raw.back().colour == line[size_t(i)])
      raw.back().to = x;
    else
      raw.push_back({line[size_t(i)], x, x});
  }
  std::vector<Run> runs;
  for (const Run& run : raw) {
    if (run.colour == 0 || run.to - run.from + 1 < least) continue;
    if (!runs.empty() && runs.back().colour == run.colour)
      runs.back().to = run.to;
    else
      runs.push_back(run);
  }
  return runs;
}

std::vector<Run> RowRuns(const QImage& image, int y, int left, int right, int least) {
  std::vector<char> line;
  for (int x = left; x <= right; ++x) line.push_back(ColourOf(image.pixel(x, y)));
  return RunsOf(line, left, least);
}

// The bars of the still picture the program shows where there is no stream, left to right, as
// its file holds them (the colour class most of each column has).
std::string StillBars() {
  QImage still(QString::fromStdString(ProgramRig::ProgramDir() + "/Pelvaro.bmp"));
  if (still.isNull()) return {};
  still = still.convertToFormat(QImage::Format_RGB32);
  std::vector<char> columns;
  for (int x = 0; x < still.width(); ++x) {
    int count[128] = {};
    for (int y = 0; y < still.height(); ++y) ++count[int(ColourOf(still.pixel(x, y)))];
    char best = 0;
    for (char c : std::string("RGBYMC"))
      if (count[int(c)] > count[int(best)]) best = c;
    columns.push_back(best);
  }
  std::string bars;
  for (const Run& run : RunsOf(columns, 0, still.width() / 20)) bars += run.colour;
  return bars;
}

// The widest span over which a row of the area shows the still picture's bars in their order,
// each bar at least 1/12 of the span; 0 when no row does.
int StillSpan(const QImage& shot, const QRect& area, const std::string& bars) {
  int widest = 0;
  for (int y = area.top(); y <= area.bottom(); y += 3) {
    const std::vector<Run> runs = RowRuns(shot, y, area.left(), area.right(), 6);
    for (size_t i = 0; i + bars.size() <= runs.size(); ++i) {
      bool match = true;
      for (size_t k = 0; k < bars.size() && match; ++k) match = runs[i + k].colour == bars[k];
      if (!match) continue;
      const int span = runs[i + bars.size() - 1].to - runs[i].from + 1;
      bool even = true;
      for (size_t k = 0; k < bars.size(); ++k)
        even = even && (runs[i + k].to - runs[i + k].from + 1) * 12 >= span;
      if (even && span > widest) widest = span;
    }
  }
  return widest;
}

// The box around the pixels of the pane that differ between the two looks.
QRect ChangedBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = kVideoPane.top(); y <= kVideoPane.bottom(); ++y)
    for (int x = kVideoPane.left(); x <= kVideoPane.right(); ++x)
      if (Differs(a.pixel(x, y), b.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// What moves in the pane: the box around what changed over a few looks (the test card's
// counter and colour band move every second); empty when nothing moves for 5 seconds.
QRect MovingBox(ProgramRig& rig) {
  const QImage first = Grab(rig);
  QRect box;
  (void)WaitUntil([&] {
    box |= ChangedBox(first, Grab(rig));
    return box.width() > 0 && box.height() > 0;
  }, 5);
  if (box.isEmpty()) return box;
  // A second look a little later widens the box to the rest of the moving picture.
  box |= ChangedBox(first, Grab(rig));
  return box;
}

// What the user sees: the still picture's bars where they span the pane's middle (the main
// picture) and in each corner window, and the box of what moves.
struct Look {
  int mainStill = 0;
  int cornerStill[5] = {};
  QRect moving;
  QImage shot;
};

Look LookAt(ProgramRig& rig, const std::string& bars) {
  Look look;
  look.moving = MovingBox(rig);
  look.shot = Grab(rig);
  look.mainStill = StillSpan(look.shot, MiddleBand(), bars);
  for (int slot = 1; slot <= 4; ++slot)
    look.cornerStill[slot] = StillSpan(look.shot, Quarter(slot), bars);
  return look;
}

bool Within(const QRect& inner, const QRect& outer) {
  return !inner.isEmpty() && outer.contains(inner);
}

// Still picture main: its bars span most of the pane.
bool StillIsMain(const Look& look) { return look.mainStill > kVideoPane.width() * 3 / 4; }
// A corner window shows the still picture: its bars, window-sized.
bool StillInCorner(const Look& look, int slot) {
  return look.cornerStill[slot] > 120 && look.cornerStill[slot] < kVideoPane.width() / 2;
}
// The moving test card is the main picture: it moves across most of the pane.
bool CardIsMain(const Look& look) {
  return look.moving.width() > kVideoPane.width() / 2 && look.mainStill == 0;
}
// The moving test card shows only in a corner window.
bool CardInCorner(const Look& look, int slot) { return Within(look.moving, Quarter(slot)); }

class PictureInPictureDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bars = StillBars();
    ASSERT_EQ(m_bars.size(), 6u) << "the still picture's bars: " << m_bars;
    ASSERT_TRUE(m_rig.UseDisplay(kScreenWidth, kScreenHeight)) << m_rig.Lines();
    ASSERT_TRUE(m_rig.UseSoundSink()) << m_rig.Lines();
    ASSERT_TRUE(PrepareUser(m_rig, false));
    ASSERT_TRUE(AllowPointer(m_rig));
    ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (1026)")) << m_rig.Lines();
    // The start window has gone and the service plays in the main picture.
    ASSERT_TRUE(WaitUntil([&] { return CardIsMain(LookAt(m_rig, m_bars)); }))
        << "the service does not play";
    ASSERT_TRUE(m_rig.SwitchPointerMode(kRemote));
  }

  // Clicks the button, then waits for the screen to show what `shows` wants; false (with the
  // last look saved) when it never does.
  bool Press(const Point& button, const std::string& name,
             const std::function<bool(const Look&)>& shows) {
    if (!m_rig.ClickAt(kRemote, button.x, button.y)) {
      ADD_FAILURE() << "the click at " << button.x << "," << button.y << " failed";
      return false;
    }
    Look look;
    const bool shown = WaitUntil([&] { return shows(look = LookAt(m_rig, m_bars)); }, 60);
    (void)testing_support::SavePicture(look.shot, {kScreenWidth, kScreenHeight},
                                       "whole_pip_" + name);
    if (!shown)
      ADD_FAILURE() << name << ": still picture main " << look.mainStill << ", in the corners "
                    << look.cornerStill[1] << "/" << look.cornerStill[2] << "/"
                    << look.cornerStill[3] << "/" << look.cornerStill[4] << "; moving "
                    << look.moving.x() << "," << look.moving.y() << " "
                    << look.moving.width() << "x" << look.moving.height();
    return shown;
  }

  // Waits until the sink hears the main picture's sound (or silence).
  bool Hears(bool sound) {
    return WaitUntil([&] {
      const double level = m_rig.SoundLevel(1.0);
      return sound ? level > 300 : level >= 0 && level < 30;
    }, 30);
  }

  ProgramRig m_rig;
  std::string m_bars;
};

TEST_F(PictureInPictureDisplayTest, ButtonsOpenSwapAndEndThePicturesWithTheStillWhereNoStreamIs) {
  // B: slot 2 has no receiver of its own: the still picture becomes the main picture and the
  // service moves on in slot 1's window, top left, unheard.
  ASSERT_TRUE(Press(kPipB, "b_still_main", [](const Look& look) {
    return StillIsMain(look) && CardInCorner(look, 1);
  })) << m_rig.Lines("CTelvana::");
  EXPECT_TRUE(Hears(false)) << "the service in the corner window is heard";

  // A: the service is the main picture again, heard; the still picture rides bottom left.
  ASSERT_TRUE(Press(kPipA, "a_card_main", [](const Look& look) {
    return CardIsMain(look) && StillInCorner(look, 2);
  }));
  EXPECT_TRUE(Hears(true)) << "the main picture's sound is not heard";

  // D, then C: each makes its slot's still picture main; the pictures they replace go to their
  // own corners (the service top left, slot 2 bottom left, slot 4 top right).
  ASSERT_TRUE(Press(kPipD, "d_still_main", [](const Look& look) {
    return StillIsMain(look) && CardInCorner(look, 1) && StillInCorner(look, 2);
  }));
  ASSERT_TRUE(Press(kPipC, "c_still_main", [](const Look& look) {
    return StillIsMain(look) && CardInCorner(look, 1) && StillInCorner(look, 2) &&
           StillInCorner(look, 4);
  }));
  EXPECT_TRUE(Hears(false));

  // A again, and the stop button: the service alone, heard, no corner window left.
  ASSERT_TRUE(Press(kPipA, "a_again", [](const Look& look) {
    return CardIsMain(look) && StillInCorner(look, 2) && StillInCorner(look, 3) &&
           StillInCorner(look, 4);
  }));
  ASSERT_TRUE(Press(kStopPip, "stop", [](const Look& look) {
    return CardIsMain(look) && !StillInCorner(look, 2) && !StillInCorner(look, 3) &&
           !StillInCorner(look, 4);
  }));
  EXPECT_TRUE(Hears(true));
}

}  // namespace
}  // namespace whole
