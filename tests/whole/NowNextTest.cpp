// The info pane's present and following programme after a switch of service: the new
// service's, from its present/following table, as soon as the broadcast has sent it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/whole/DemoOnAir.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// The receiver's module, not ready, starts a guide that is not running yet after 5 s.
constexpr const char* kLateGuide = "CCamDlg::Run: Starting EPG...";

TEST(NowNextTest, AfterChannelUpThePaneShowsTheHdServicesNowAndNextOnly) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  // A programme may change while the test runs: the pairs of its start and of its end count.
  const std::time_t started = std::time(nullptr);
  const OnAir eins = DemoOnAirAt("Antenne Eins", started);
  ASSERT_FALSE(eins.now.empty());
  ASSERT_TRUE(WaitUntil([&] {
    const std::string output = rig.Output();
    const OnAir later = DemoOnAirAt("Antenne Eins", std::time(nullptr));
    return output.find(PaneLine(eins)) != std::string::npos ||
           output.find(PaneLine(later)) != std::string::npos;
  })) << rig.Lines();
  const size_t mark = rig.Mark();
  const OnAir hd = DemoOnAirAt("Antenne HD", std::time(nullptr));
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace(kTuned, mark)) << rig.Lines();
  const size_t tuned = rig.Mark();
  std::vector<OnAir> hdPairs = {hd};
  size_t shown = std::string::npos;
  ASSERT_TRUE(WaitUntil([&] {
    const OnAir later = DemoOnAirAt("Antenne HD", std::time(nullptr));
    if (later.now != hdPairs.back().now) hdPairs.push_back(later);
    const std::string output = rig.Output();
    for (const OnAir& pair : hdPairs)
      if ((shown = output.find(PaneLine(pair), mark)) != std::string::npos) return true;
    return false;
  })) << hd.now << " / " << hd.next << "\n" << rig.Lines();

  // The table is sent every 1.5 s: the pane has it from the service's own guide, not from one
  // started late for the module, which has nothing to descramble on a service in the clear.
  const std::string output = rig.Output();
  EXPECT_LT(shown, output.find(kLateGuide, mark)) << rig.Lines();
  // From the tuning's end on, every now/next the pane takes is empty or the HD service's.
  for (size_t at = output.find(kPaneNowNext, tuned); at != std::string::npos;
       at = output.find(kPaneNowNext, at + 1)) {
    const std::string line = output.substr(at, output.find('\n', at) - at);
    bool hdLine = line == PaneLine({}, false);
    for (const OnAir& pair : hdPairs)
      hdLine = hdLine || line == PaneLine(pair) || line == PaneLine(pair, false);
    EXPECT_TRUE(hdLine) << line;
  }
  ASSERT_TRUE(rig.RequestClose());
  (void)rig.WaitForExit();
}

}  // namespace
}  // namespace whole
