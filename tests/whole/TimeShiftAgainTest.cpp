// Time shift pressed again while it is still starting: the user's second press ends it, it is
// not swallowed.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// The player of the time-shift buffer opens (paused) with this line.
constexpr const char* kPlayerOpened = "No OSD available PlayGraph without VMR!";

std::string TimeShiftBuffer(ProgramRig& rig) {
  for (const std::string& file : ProgramRig::FilesUnder(rig.Home(), ".ts"))
    if (NameOf(file).compare(0, 9, "TimeShift") == 0) return file;
  return {};
}

TEST(TimeShiftAgainTest, RedPressedAgainBeforeThePlayerCameEndsTheTimeShift) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();

  // Red, and Red again while the buffer's recording has only begun.
  const size_t first = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Info: StartStopRecord(sRecordFilePath)", first)) << rig.Lines();
  std::string buffer;
  ASSERT_TRUE(WaitUntil([&] { return !(buffer = TimeShiftBuffer(rig)).empty(); }));
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Time: StopTShift", first)) << rig.Lines();
  EXPECT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(buffer); })) << "still recording";
  EXPECT_EQ(SizeOf(buffer), -1) << "the buffer stays after time shift ended";

  // A new time shift gets its player, and only it: the first start opens none afterwards.
  const size_t again = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace(kPlayerOpened, again)) << rig.Lines();
  EXPECT_EQ(CountOf(rig.OutputSince(first), kPlayerOpened), 1u) << rig.Lines();

  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Time: StopTShift", again)) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
