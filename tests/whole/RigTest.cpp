// The rig itself on the real program: a start is seen in the trace output and SIGKILL ends it;
// and the close request, the other way another program ends it.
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

// A close request ends the program whether it comes while the program starts or once it runs.
TEST(ProgramCloseTest, ACloseRequestEndsTheProgramAlsoDuringItsStart) {
  struct Case {
    const char* when;   // the trace line after which the request goes
    const char* title;
  } cases[] = {
      {"CDeviceInstanceCheck::Add(1)", "while the receivers open"},
      {"CMainFrame::CmdSetCurrItem: Unlock!", "once the first service plays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ProgramRig rig;
    ASSERT_TRUE(rig.SetTraceLevel(4));
    ASSERT_TRUE(rig.SetReceiverDword("Settings\\Control", "FirstStart", 0));
    ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
    ASSERT_TRUE(rig.WaitForTrace(c.when)) << rig.Lines();
    ASSERT_TRUE(rig.RequestClose());
    ProgramEnd end = rig.WaitForExit();
    ASSERT_TRUE(end.ended) << rig.Lines();
    EXPECT_TRUE(end.exited) << "signal " << end.signal << "\n" << rig.Lines();
    EXPECT_EQ(end.code, 0);
  }
}

}  // namespace
}  // namespace whole
