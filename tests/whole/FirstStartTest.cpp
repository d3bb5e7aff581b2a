// The first start of a user with no settings: the settings dialog opens by itself on the
// receiver's region page, the user answers it with the remote control's pointer, and the program
// goes on with the receiver's default list; the answers are kept for the next start, which asks
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

TEST(FirstStartTest, TheSettingsDialogIsAnsweredByRemoteAndNotAskedAgain) {
  ProgramRig rig;
  ASSERT_TRUE(rig.SetTraceLevel(4));
  ASSERT_TRUE(AllowPointer(rig));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();

  // The start-up check opens the dialog a second after the start; the pointer's way to OK takes
  // longer than that.
  ASSERT_TRUE(rig.SwitchPointerMode("terrestrial"));
  ASSERT_TRUE(ClickLandsIn(rig, kSettingsOkX, kSettingsOkY, "Settings"))
      << rig.Lines("Pointer emulation");
  // OK closed it: the next click there reaches the main window (the channel list's empty end).
  ASSERT_TRUE(ClickLandsIn(rig, kSettingsOkX, kSettingsOkY, "Lumivox"))
      << rig.Lines("Pointer emulation");
  // The remote's other keys come back with the pointer off.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.SwitchPointerMode("terrestrial"));
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::CmdSetCurrItem: begin!", mark)) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  ProgramEnd end = rig.WaitForExit();
  ASSERT_TRUE(end.exited && end.code == 0) << rig.Lines();
  // The settings are kept at the end: the first start is over.
  DWORD first = 1;
  ASSERT_TRUE(rig.ReadReceiverDword("Settings\\Control", "FirstStart", first));
  EXPECT_EQ(first, 0u);

  // The next start asks nothing: a click where OK was lands in the main window.
  mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  ASSERT_TRUE(rig.SwitchPointerMode("terrestrial"));
  EXPECT_TRUE(ClickLandsIn(rig, kSettingsOkX, kSettingsOkY, "Lumivox")) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
