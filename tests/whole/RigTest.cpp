// The rig itself on the real program: a start is seen in the trace output and SIGKILL ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/whole/ProgramRig.h"

namespace whole {
namespace {

TEST(ProgramRigTest, SeesTelvanaStartOnADemoReceiverAndKillsIt) {
  ProgramRig rig;
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("<TELVANA>")) << rig.Output();
  // The receiver's infrared input listens once the receiver is open.
  ASSERT_TRUE(rig.WaitForFile(rig.Root() + "/run/ir-terrestrial.sock", 0)) << rig.Output();
  EXPECT_EQ(rig.FindTelvana(), rig.TelvanaPid());
  rig.KillTelvana();
  EXPECT_EQ(rig.FindTelvana(), 0);
}

}  // namespace
}  // namespace whole
