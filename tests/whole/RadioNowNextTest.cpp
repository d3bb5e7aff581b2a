// The info pane's present programme on a radio service moves on when the next one begins, while
// the viewer stays on the service: the broadcast's present/following table follows its clock.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/whole/DemoDay.h"
#include "tests/whole/DemoOnAir.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kRadio = "Radio Antenne";
// The broadcast starts this long before the programme change: time for the start and the
// switch to the radio service first.
constexpr int kLeadSeconds = 60;

TEST(RadioNowNextTest, ThePanesNowMovesOnWhenTheNextProgrammeBeginsWithoutASwitch) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  // Tomorrow's broadcast (a day still to come keeps its own clock), from shortly before the
  // second programme of the radio service's day.
  const std::time_t tomorrow = std::time(nullptr) + 24 * 60 * 60;
  const std::vector<demo::EventDef> plan = DemoDayPlan(kRadio, tomorrow);
  ASSERT_GE(plan.size(), 3u);
  const demo::EventDef& before = plan[0];
  const demo::EventDef& after = plan[1];
  ASSERT_EQ(UseDemoSetStartingAt(rig, std::time_t(after.start - kLeadSeconds)), "");
  rig.SetEnvironment("TZ", "UTC0");
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (")) << rig.Lines();

  // Antenne Eins, Antenne HD, then the radio service.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace(kTuned, mark)) << rig.Lines();
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace(kTuned, mark)) << rig.Lines();
  const std::string nowBefore = PaneLine({before.title, after.title});
  ASSERT_TRUE(rig.WaitForTrace(nowBefore, mark)) << rig.Lines("SetEpgEvents");
  const size_t shownBefore = rig.Mark();
  const std::string nowAfter = PaneLine({after.title, plan[2].title});
  EXPECT_TRUE(rig.WaitForTrace(nowAfter, shownBefore, kDefaultWaitSeconds + kLeadSeconds))
      << rig.Lines("SetEpgEvents");
  // No switch came between.
  EXPECT_EQ(rig.OutputSince(shownBefore).find(kTuned), std::string::npos);
  ASSERT_TRUE(rig.RequestClose());
  (void)rig.WaitForExit();
}

}  // namespace
}  // namespace whole
