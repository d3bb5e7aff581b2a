// Time shift as the viewer meets it on a display of its own with the default renderer (window
// sinks) and a sound server: the service is paused for a while, then played on from the paused
// picture, with its sound and a position readout that moves on; one press leads back to live.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <ostream>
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
// The demo's tone at the sink is far above this; silence is 0.
constexpr double kHeard = 200;
// Waits for what follows a key at once: well under what the faults cost (as long as the pause).
constexpr int kPromptSeconds = 6;
// How long the service stays paused.
constexpr int kPauseSeconds = 20;

void Save(const QImage& shot, const std::string& name) {
  (void)testing_support::SavePicture(shot, {kScreenWidth, kScreenHeight}, name);
}

// The picture of the docked video window: the main window's top left, where the test card's
// counter and colour band move.
const QRect kPicture(90, 10, 600, 480);

bool PictureMoves(ProgramRig& rig, int seconds) {
  const QImage before = Grab(rig);
  return WaitUntil([&] { return Changed(before, Grab(rig), kPicture) > 0.002; }, seconds);
}

struct Service {
  const char* name;
  const char* audioMapped;  // the trace line of its sound's PID
  bool channelUp;           // reached from the first service with channel up
};

void PrintTo(const Service& service, std::ostream* out) { *out << service.name; }

class TimeShiftDisplayTest : public ::testing::TestWithParam<Service> {};

TEST_P(TimeShiftDisplayTest, PlaysOnFromThePausedPictureWithSoundAndBackToLiveInOnePress) {
  const Service service = GetParam();
  ProgramRig rig;
  ASSERT_TRUE(rig.UseDisplay(kScreenWidth, kScreenHeight)) << rig.Lines();
  ASSERT_TRUE(rig.UseSoundSink());
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  if (service.channelUp) {
    const size_t mark = rig.Mark();
    ASSERT_TRUE(rig.PressKeys("terrestrial", {kChannelUp}));
    ASSERT_TRUE(rig.WaitForTrace(service.audioMapped, mark)) << rig.Lines();
  }
  ASSERT_TRUE(WaitUntil([&] { return rig.SoundLevel(0.5) > kHeard; })) << "no live sound";
  ASSERT_TRUE(PictureMoves(rig, kDefaultWaitSeconds)) << "no live picture";

  // Red: time shift; its player comes paused, and stays so while the recording grows.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  std::vector<PlayReadout> shown;
  ASSERT_TRUE(WaitUntil([&] {
    shown = PlayReadouts(rig.Output(), mark);
    return !shown.empty() && shown.front().state == "Paused" &&
           shown.back().duration >= shown.front().duration + kPauseSeconds;
  })) << rig.Lines();
  const PlayReadout paused = shown.back();
  EXPECT_EQ(paused.state, "Paused");
  Save(Grab(rig), std::string("whole_timeshift_") + service.name + "_paused");

  // Play: the sound comes, the picture moves on.
  const size_t played = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kPause}));
  EXPECT_TRUE(WaitUntil([&] { return rig.SoundLevel(0.5) > kHeard; }, kPromptSeconds))
      << "silent after play";
  EXPECT_TRUE(PictureMoves(rig, kPromptSeconds)) << "the picture stands after play";

  // The readout goes on from where it stood, a second at a time, not from the live end.
  ASSERT_TRUE(WaitUntil([&] {
    shown = PlayReadouts(rig.Output(), played);
    return !shown.empty() && shown.back().state == "Playing" &&
           shown.back().position >= paused.position + 6;
  })) << rig.Lines("CPlayGraph shows");
  // The first readout that breaks the run, if any.
  int last = paused.position;
  for (const PlayReadout& r : shown) {
    if (r.state != "Playing") continue;
    ASSERT_LE(r.position, last + 2) << "the readout jumps from " << last;
    ASSERT_GE(r.position, last - 1) << "the readout goes back from " << last;
    ASSERT_LT(r.position, r.duration - kPauseSeconds / 2) << "the player skipped to live";
    last = std::max(last, r.position);
  }
  Save(Grab(rig), std::string("whole_timeshift_") + service.name + "_playing");

  // Fast forward: the steps land at the live end, and the picture plays on from there.
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kSeekForward}));
  ASSERT_TRUE(rig.WaitForTrace("Info::SeekTo", mark)) << rig.Lines();
  size_t landed = 0;
  ASSERT_TRUE(WaitUntil([&] {
    shown = PlayReadouts(rig.Output(), mark);
    for (landed = 0; landed < shown.size(); ++landed)
      if (shown[landed].state == "Playing" && shown[landed].position + 3 >= shown[landed].duration)
        return true;
    return false;
  })) << "the seek does not land: " << rig.Lines("CPlayGraph shows");
  EXPECT_TRUE(WaitUntil([&] { return rig.SoundLevel(0.5) > kHeard; }, kPromptSeconds))
      << "silent after the seek";
  EXPECT_TRUE(PictureMoves(rig, kPromptSeconds)) << "the picture stands after the seek";
  // And it stays playing there: no further steps start it again.
  ASSERT_TRUE(WaitUntil([&] {
    return PlayReadouts(rig.Output(), mark).size() >= landed + 6;
  })) << rig.Lines("CPlayGraph shows");
  shown = PlayReadouts(rig.Output(), mark);
  for (size_t i = landed; i < shown.size(); ++i) EXPECT_EQ(shown[i].state, "Playing");
  Save(Grab(rig), std::string("whole_timeshift_") + service.name + "_forward");

  // Red once: the live service again, picture and sound.
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Time: StopTShift", mark)) << rig.Lines();
  EXPECT_TRUE(WaitUntil([&] { return rig.SoundLevel(0.5) > kHeard; })) << "no live sound";
  EXPECT_TRUE(PictureMoves(rig, kDefaultWaitSeconds)) << "no live picture";
  Save(Grab(rig), std::string("whole_timeshift_") + service.name + "_live");
}

INSTANTIATE_TEST_SUITE_P(Services, TimeShiftDisplayTest,
                         ::testing::Values(Service{"Sd", "Audio mapping success. (1026)", false},
                                           Service{"Hd", "Audio mapping success. (1058)", true}),
                         [](const ::testing::TestParamInfo<Service>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace whole
