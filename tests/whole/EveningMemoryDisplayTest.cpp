// Memory over an evening on a display of its own with the default renderer (window sinks): each
// time shift and recording brings streaming threads of its own, and every thread that got an
// allocator arena of its own kept the picture buffers freed in it, so resident memory rose by
// megabytes per round. The program serves all its threads from two arenas.
#include <gtest/gtest.h>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

TEST(EveningMemoryDisplayTest, TimeShiftsAndRecordingsShareTwoAllocatorArenas) {
  ProgramRig rig;
  ASSERT_TRUE(rig.UseDisplay(1280, 800)) << rig.Lines();
  ASSERT_TRUE(rig.UseSoundSink());
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();

  for (int round = 0; round < 2; ++round) {
    size_t mark = rig.Mark();
    ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
    ASSERT_TRUE(rig.WaitForTrace("No OSD available PlayGraph without VMR!", mark)) << rig.Lines();
    mark = rig.Mark();
    ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
    ASSERT_TRUE(rig.WaitForTrace("Time: StopTShift", mark)) << rig.Lines();
    ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();

    mark = rig.Mark();
    ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
    ASSERT_TRUE(rig.WaitForTrace("Info: StartStopRecord(sRecordFilePath)", mark)) << rig.Lines();
    mark = rig.Mark();
    ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
    ASSERT_TRUE(rig.WaitForTrace("CDigitalGraph::RunCore End!", mark)) << rig.Lines();
  }

  const int arenas = AllocatorArenas(rig.TelvanaPid());
  ASSERT_GT(arenas, 0) << "the program's memory cannot be read";
  EXPECT_LE(arenas, 2);
}

}  // namespace
}  // namespace whole
