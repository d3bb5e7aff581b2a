// The picture as the viewer sees it on a desktop (an X display with a window manager) while the
// video window goes to full screen and back, and out into a window of its own and back in: with
// every renderer the settings offer, by the user's keys, the remote and a double click, ten times
// in a row, the moving test card must be on the screen each time, and the sound goes on.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/Screenshot.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"
#include "tests/whole/ScreenLooks.h"

namespace whole {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr uint32_t kKeyF = 'f';
constexpr uint32_t kKeyD = 'd';
constexpr int kRounds = 10;
// A picture that comes at all comes at once; this only bounds a test that fails.
constexpr int kShowSeconds = 20;

// Pixels of the area that differ clearly between the two looks.
long ChangedPixels(const QImage& a, const QImage& b, const QRect& area) {
  long count = 0;
  const QRect inside = area & a.rect() & b.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (Differs(a.pixel(x, y), b.pixel(x, y), 90)) ++count;
  return count;
}

class FullScreenDisplayTest : public testing::TestWithParam<int> {
 protected:
  // Starts Telvana with the renderer on the terrestrial receiver and waits for the docked
  // picture to settle; `m_docked` is where it shows.
  void Start() {
    ASSERT_TRUE(m_rig.UseDisplay(kWidth, kHeight)) << "no X display";
    ASSERT_TRUE(m_rig.UseSoundSink()) << "no sound server";
    ASSERT_TRUE(PrepareUser(m_rig, false));
    ASSERT_TRUE(m_rig.SetReceiverDword("Settings\\Graph", "VideoRender", DWORD(GetParam())));
    ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (1026)")) << m_rig.Lines();
    QImage shot;
    m_docked = SettledCardBox(m_rig, shot);
    if (m_docked.isEmpty()) Save(shot, "start");
    const QRect seen = CardBox(shot);
    ASSERT_FALSE(m_docked.isEmpty())
        << "no picture in the docked window (last card box " << seen.width() << "x"
        << seen.height() << " at " << seen.x() << "," << seen.y()
        << "; the screen is saved as whole_display_" << GetParam() << "_start)";
  }

  // The moving card shows in `area`, covering at least `share` of it; the last look is saved
  // under the name.
  ::testing::AssertionResult MovingCard(const QRect& area, double share, const std::string& name) {
    QImage before = Grab(m_rig), now;
    const long least = long(share * area.width() * area.height());
    long cover = 0, moved = 0;
    const bool shown = WaitUntil([&] {
      now = Grab(m_rig);
      cover = CardPixels(now, area);
      moved = ChangedPixels(before, now, area);
      before = now;
      return cover >= least && moved > 200;
    }, kShowSeconds);
    Save(now, name);
    if (shown) return ::testing::AssertionSuccess();
    // Kept apart from the looks of the later rounds, with what the program said last.
    Save(now, name + "_failed");
    const std::string said = m_rig.Output();
    return ::testing::AssertionFailure()
           << name << ": " << cover << " pixels of the card (" << least << " wanted) and "
           << moved << " moving in " << area.width() << "x" << area.height() << " at "
           << area.x() << "," << area.y() << "; the program "
           << (m_rig.FindTelvana() > 0 ? "runs" : "has ended") << "; its last output:\n"
           << said.substr(said.size() > 4000 ? said.size() - 4000 : 0);
  }

  // The separate window: wherever the window manager put it, the moving card of a window of
  // at least 150 pixels' width, and the docked place left without it.
  ::testing::AssertionResult MovingCardInWindow(const std::string& name) {
    QRect box;
    const bool placed = WaitUntil([&] {
      const QImage shot = Grab(m_rig);
      box = CardBox(shot);
      return box.width() >= 150 && box.height() >= 100 && !box.contains(m_docked.center());
    }, kShowSeconds);
    if (!placed) {
      Save(Grab(m_rig), name);

      return ::testing::AssertionFailure() << name << ": no card in a window of its own (box "
                                           << box.width() << "x" << box.height() << ")";
    }
    return MovingCard(box, 0.3, name);
  }

  void ExpectSound(const char* where) {
    EXPECT_GT(m_rig.SoundLevel(0.5), 100) << "no sound " << where;
  }

  void Save(const QImage& shot, const std::string& name) {
    (void)testing_support::SavePicture(
        shot, {kWidth, kHeight}, "whole_display_" + std::to_string(GetParam()) + "_" + name);
  }

  ProgramRig m_rig;
  QRect m_docked;
};

TEST_P(FullScreenDisplayTest, FullScreenAndBackTenTimesShowsTheMovingPictureEachTime) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(MovingCard(m_docked, 0.2, "docked"));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // In by the keyboard, the remote or a double click on the picture; out by Escape, the
    // keyboard or the remote.
    switch (round % 3) {
      case 0: ASSERT_TRUE(m_rig.TypeKey(kKeyF)); break;
      case 1: ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kFullScreen})); break;
      default:
        ASSERT_TRUE(m_rig.DoubleClickAt(m_docked.center().x(), m_docked.center().y()));
        break;
    }
    ASSERT_TRUE(MovingCard(QRect(0, 0, kWidth, kHeight), 0.25, "full"));
    if (round == 0) ExpectSound("in full screen");
    switch (round % 3) {
      case 0: ASSERT_TRUE(m_rig.TypeKey(kEscape)); break;
      case 1: ASSERT_TRUE(m_rig.TypeKey(kKeyF)); break;
      default: ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kFullScreen})); break;
    }
    ASSERT_TRUE(MovingCard(m_docked, 0.2, "back"));
    // Only the docked picture: nothing of it is left beyond the frame.
    const QImage shot = Grab(m_rig);
    EXPECT_LT(CardPixels(shot, QRect(m_docked.right() + 300, 0, kWidth, kHeight)), 50);
  }
  ExpectSound("after full screen");
}

TEST_P(FullScreenDisplayTest, UndockAndDockTenTimesShowsTheMovingPictureEachTime) {
  Start();
  if (HasFatalFailure()) return;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(m_rig.TypeKey(kKeyD));
    ASSERT_TRUE(MovingCardInWindow("separate"));
    ASSERT_TRUE(m_rig.TypeKey(kKeyD));
    ASSERT_TRUE(MovingCard(m_docked, 0.2, "docked_again"));
  }
  ExpectSound("after docking");
}

// Full screen from the separate window docks it first: the frame's panes and size change
// around it while it covers the screen.
TEST_P(FullScreenDisplayTest,
       FullScreenFromTheSeparateWindowAndBackTenTimesShowsTheMovingPictureEachTime) {
  Start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(m_rig.TypeKey(kKeyD));
  ASSERT_TRUE(MovingCardInWindow("separate"));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(m_rig.TypeKey(kKeyF));
    ASSERT_TRUE(MovingCard(QRect(0, 0, kWidth, kHeight), 0.25, "separate_full"));
    ASSERT_TRUE(m_rig.TypeKey(kEscape));
    ASSERT_TRUE(MovingCardInWindow("separate_back"));
  }
  ASSERT_TRUE(m_rig.TypeKey(kKeyD));
  ASSERT_TRUE(MovingCard(m_docked, 0.2, "docked_again"));
  ExpectSound("after docking");
}

// The renderers the settings offer: 1 and 3 the window sinks, 2 the software frames.
INSTANTIATE_TEST_SUITE_P(Renderers, FullScreenDisplayTest, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Renderer" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace whole
