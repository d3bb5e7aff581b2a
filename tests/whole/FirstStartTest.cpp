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

// Where the settings dialog's OK button lies on the rig's screen: the dialog opens centred over
// the main window, which a first start puts into the screen's top left corner.
constexpr int kSettingsOkX = 553;
constexpr int kSettingsOkY = 608;

TEST(FirstStartTest, TheSettingsDialogIsAnsweredByRemoteAndNotAskedAgain) {
  ProgramRig rig;
  ASSERT_TRUE(rig.SetTraceLevel(4));
  ASSERT_TRUE(AllowPointer(rig));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();

  // The start-up check opens the dialog a second after the start; the pointer's way to OK takes
  // longer than that.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.SwitchPointerMode("terrestrial"));
  ASSERT_TRUE(rig.ClickAt("terrestrial", kSettingsOkX, kSettingsOkY));
  ASSERT_TRUE(rig.WaitForLine({"Pointer emulation: button 1 down at", "in \"Settings\""}, mark))
      << rig.Lines("Pointer emulation");
  // OK closed it: the next click there reaches the main window (the channel list's empty end).
  mark = rig.Mark();
  ASSERT_TRUE(rig.ClickAt("terrestrial", kSettingsOkX, kSettingsOkY));
  ASSERT_TRUE(rig.WaitForLine({"Pointer emulation: button 1 down at", "in \"Lumivox\""}, mark))
      << rig.Lines("Pointer emulation");
  // The remote's other keys come back with the pointer off.
  mark = rig.Mark();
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
  ASSERT_TRUE(rig.ClickAt("terrestrial", kSettingsOkX, kSettingsOkY));
  EXPECT_TRUE(rig.WaitForLine({"Pointer emulation: button 1 down at", "in \"Lumivox\""}, mark))
      << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
