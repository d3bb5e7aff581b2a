// The info pane's present and following programme after a switch of service: the new
// service's, from its present/following table, as soon as the broadcast has sent it.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kTuned = "CMainFrame::CmdSetCurrItem: [";
constexpr const char* kNowNext = "CBDAInfoView::SetEpgEvents: now \"";
constexpr const char* kHdNowNext =
    "CBDAInfoView::SetEpgEvents: now \"The Lighthouse Keeper\", next \"Quiz Night\"";
// The receiver's module, not ready, starts a guide that is not running yet after 5 s.
constexpr const char* kLateGuide = "CCamDlg::Run: Starting EPG...";

TEST(NowNextTest, AfterChannelUpThePaneShowsTheHdServicesNowAndNextOnly) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace(
      "CBDAInfoView::SetEpgEvents: now \"Rivers of the North\", next \"The Lighthouse Keeper\""))
      << rig.Lines();
  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace(kTuned, mark)) << rig.Lines();
  const size_t tuned = rig.Mark();
  ASSERT_TRUE(rig.WaitForTrace(kHdNowNext, mark)) << rig.Lines();

  // The table is sent every 1.5 s: the pane has it from the service's own guide, not from one
  // started late for the module, which has nothing to descramble on a service in the clear.
  const std::string output = rig.Output();
  EXPECT_LT(output.find(kHdNowNext, mark), output.find(kLateGuide, mark)) << rig.Lines();
  // From the tuning's end on, every now/next the pane takes is empty or the HD service's.
  for (size_t at = output.find(kNowNext, tuned); at != std::string::npos;
       at = output.find(kNowNext, at + 1)) {
    const std::string line = output.substr(at, output.find('\n', at) - at);
    EXPECT_TRUE(line == kHdNowNext || line == "CBDAInfoView::SetEpgEvents: now \"\", next \"\"" ||
                line == "CBDAInfoView::SetEpgEvents: now \"The Lighthouse Keeper\", next \"\"")
        << line;
  }
  ASSERT_TRUE(rig.RequestClose());
  (void)rig.WaitForExit();
}

}  // namespace
}  // namespace whole
