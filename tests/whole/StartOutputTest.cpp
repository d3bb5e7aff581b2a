// What a normal start writes to standard error: nothing the user would take for a fault while
// the service plays. Conditions that are normal at start are traced, not reported as errors.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

TEST(StartOutputTest, AStartThatPlaysReportsNoErrorForWhatIsNormalAtStart) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForPicture(rig.Mark())) << rig.Lines();
  // The graph started before the first tuning has no service and no picture yet.
  ASSERT_TRUE(rig.WaitForTrace("Info: CDigitalGraph::StartDynPIDs: Invalid Program key"));
  ASSERT_TRUE(rig.WaitForTrace(
      "Info: CDigitalGraph::StartEPG: Invalid PID: 0xFFFFFFFF, don't start epg."));
  ASSERT_TRUE(rig.WaitForTrace("Info: CFilterGraph::SetBasicVideo: Error get GetVideoSize"));
  const std::string output = rig.Output();
  for (const char* line :
       {"ERR: CDigitalGraph::StartDynPIDs", "ERR: CDigitalGraph::StartEPG",
        "ERR: CFilterGraph::SetBasicVideo", "ERR: CFilterGraph::GetPreferredAspectRatio",
        "qt.webenginecontext", "AL lib"})
    EXPECT_EQ(output.find(line), std::string::npos) << line;
  ASSERT_TRUE(rig.RequestClose());
  (void)rig.WaitForExit();
}

}  // namespace
}  // namespace whole
