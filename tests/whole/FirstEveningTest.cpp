// A first evening on the demo receivers as a new user has it: started as root without any web
// engine switches, a recording of 20 seconds that lasts 20 seconds, and time shift that leaves
// no buffer file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> TimeShiftFiles(const ProgramRig& rig) {
  std::vector<std::string> found;
  for (const std::string& file : ProgramRig::FilesUnder(rig.Home(), ""))
    if (NameOf(file).rfind("TimeShift", 0) == 0) found.push_back(file);
  return found;
}

TEST(FirstEveningTest, StartedWithoutWebEngineSwitchesItPlaysAndClosesCleanly) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  // As from a desktop's launcher: no switch for the web engine's sandbox.
  rig.SetEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForPicture(rig.Mark())) << rig.Lines();
  if (geteuid() == 0) {
    EXPECT_NE(rig.Output().find("started as root"), std::string::npos)
        << "root is not told why the web engine runs without its sandbox";
  }
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

TEST(FirstEveningTest, ARecordingOfTwentySecondsLastsTwentySeconds) {
  ProgramRig rig;
  ASSERT_TRUE(StartWatching(rig)) << rig.Lines();

  // The recording starts between the key press and its file's appearance (the graph takes the
  // recording in meanwhile, sooner or later as the machine is busy): its length lies between
  // the two spans up to the stop.
  const Clock::time_point started = Clock::now();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  const std::string file = rig.WaitForFileUnder(rig.Home(), ".mpg");
  ASSERT_FALSE(file.empty()) << rig.Lines();
  const Clock::time_point appeared = Clock::now();
  // The recording runs for 20 seconds of the broadcast, across the demo's loop point.
  ASSERT_TRUE(WaitUntil([&] { return Clock::now() - started >= std::chrono::seconds(20); }, 30));
  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  ASSERT_TRUE(rig.WaitForTrace("CDigitalGraph::RunCore End!", mark)) << rig.Lines();
  const Clock::time_point stopped = Clock::now();
  const double longest = std::chrono::duration<double>(stopped - started).count();
  const double shortest = std::chrono::duration<double>(stopped - appeared).count();

  const double duration = ProgramRig::ProbeDuration(file);
  EXPECT_GE(duration, shortest - 1.0) << file;
  EXPECT_LE(duration, longest + 1.0) << file;
  // Every second of it holds its 25 pictures.
  EXPECT_GT(ProgramRig::DecodedFrames(file, "video"), (shortest - 1.0) * 25) << file;
}

TEST(FirstEveningTest, TimeShiftPlaysOnAndLeavesNoBufferFileAfterExit) {
  ProgramRig rig;
  ASSERT_TRUE(StartWatching(rig)) << rig.Lines();

  // Red: time shift; its player comes paused on the growing buffer; pause again plays it.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(WaitUntil([&] { return !TimeShiftFiles(rig).empty(); })) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("No OSD available PlayGraph without VMR!", mark)) << rig.Lines();
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kPause}));
  ASSERT_TRUE(rig.WaitForPicture(mark)) << rig.Lines();

  // Red again leaves time shift: its buffer goes, and nothing is left after the close either.
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Time: StopTShift", mark)) << rig.Lines();
  EXPECT_EQ(TimeShiftFiles(rig), std::vector<std::string>{});
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  EXPECT_EQ(TimeShiftFiles(rig), std::vector<std::string>{});
}

}  // namespace
}  // namespace whole
