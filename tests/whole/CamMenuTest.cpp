// The virtual CAM's own menu, worked with the remote control's mouse mode while the CAM
// descrambles a service: the CAM window opened from the main window's left bar, the module's
// menu entered, an item chosen and answered by the module, the menu left and the window closed.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// Screen points (the offscreen screen, 800x800) of what the test clicks; the pointer lands
// within a few pixels of them, so each lies in the middle of its target.
//
// The main window's left bar (the window at 0,0, 800x720): the CAM button, 0,486 45x24.
constexpr int kCamButtonX = 22, kCamButtonY = 498;
// The CAM window is 520x440, centred on the main window: it lies at 140,140 and its page (the
// browser control) at 151,151, 498x390. The page sets its sizes in pixels, so these stay put:
// - the button of slot 1, page 10,12 112x25: it enters the module's menu;
constexpr int kSlotButtonX = 151 + 66, kSlotButtonY = 151 + 24;
// - the first item of the module's main menu ("Smart card"), page 14,108 470x26;
constexpr int kFirstItemX = 151 + 74, kFirstItemY = 151 + 121;
// - "Back" under the smart card's list of two entitlements, page 14,198 61x25: it answers 0,
//   which leaves the module's menu.
constexpr int kBackX = 151 + 44, kBackY = 151 + 210;
// The window's own Close button under the page, 569,547 80x22.
constexpr int kCloseX = 609, kCloseY = 558;

constexpr const char* kClicked = "Pointer emulation: button 1 down at";
constexpr const char* kMainWindow = "in \"Lumivox\"";
constexpr const char* kCamWindow = "in \"Common Interface\"";

TEST(CamMenuTest, TheModulesMenuIsOpenedAnsweredAndLeftWhileAScrambledServicePlays) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  // What the CAM window sends the module is traced at the status level.
  ASSERT_TRUE(rig.SetTraceLevel(5));
  ASSERT_TRUE(AllowPointer(rig));
  ASSERT_TRUE(rig.StartTelvana({kCable}));
  // The start plays Kabel HD (sound PID 802) in the clear; Ch+ leads to the scrambled Kabel
  // Premium (service 10304, sound PID 866), which the CAM descrambles.
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (802)")) << rig.Lines();
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("cable", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (866)", mark)) << rig.Lines();
  ASSERT_TRUE(
      rig.WaitForTrace("CCamDlg::Run: Reading and setting PMT succees for SID: 10304", mark))
      << rig.Lines();

  // Mouse mode, from the main window; the CAM button opens the CAM window.
  ASSERT_TRUE(rig.SwitchPointerMode("cable"));
  mark = rig.Mark();
  ASSERT_TRUE(rig.ClickAt("cable", kCamButtonX, kCamButtonY));
  ASSERT_TRUE(rig.WaitForLine({kClicked, kMainWindow}, mark)) << rig.Lines("Pointer");

  // Slot 1's button enters the module's menu, which the module sends and the window shows.
  mark = rig.Mark();
  ASSERT_TRUE(rig.ClickAt("cable", kSlotButtonX, kSlotButtonY));
  ASSERT_TRUE(rig.WaitForLine({kClicked, kCamWindow}, mark)) << rig.Lines("Pointer");
  ASSERT_TRUE(rig.WaitForTrace("$-$ CI_EnterModuleMenu(0)", mark)) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("$ CI: CCamDlg::CI_OnDisplayMenu:", mark)) << rig.Lines("CI");

  // Its first item: the choice goes to the module, which answers with the smart card's list.
  mark = rig.Mark();
  ASSERT_TRUE(rig.ClickAt("cable", kFirstItemX, kFirstItemY));
  ASSERT_TRUE(rig.WaitForLine({kClicked, kCamWindow}, mark)) << rig.Lines("Pointer");
  ASSERT_TRUE(rig.WaitForTrace("$-$ CI_Input Key (1)", mark)) << rig.Lines("CI");
  ASSERT_TRUE(rig.WaitForTrace("$ CI: CCamDlg::CI_OnDisplayList:", mark)) << rig.Lines("CI");

  // Back answers 0: the module leaves its menu and shows nothing more.
  mark = rig.Mark();
  ASSERT_TRUE(rig.ClickAt("cable", kBackX, kBackY));
  ASSERT_TRUE(rig.WaitForLine({kClicked, kCamWindow}, mark)) << rig.Lines("Pointer");
  ASSERT_TRUE(rig.WaitForTrace("$-$ CI_Input Key (0)", mark)) << rig.Lines("CI");

  // The service is still descrambled: picture and sound go on after the menu's work.
  mark = rig.Mark();
  EXPECT_TRUE(rig.WaitForPicture(mark));
  EXPECT_TRUE(rig.WaitForSound(mark));

  // Close hides the window. The main window has the remote again: with mouse mode off, Ch-
  // leads back to Kabel HD, which a visible CAM window would have kept for itself.
  mark = rig.Mark();
  ASSERT_TRUE(rig.ClickAt("cable", kCloseX, kCloseY));
  ASSERT_TRUE(rig.WaitForLine({kClicked, kCamWindow}, mark)) << rig.Lines("Pointer");
  ASSERT_TRUE(rig.SwitchPointerMode("cable"));
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("cable", {kChannelDown}));
  EXPECT_TRUE(rig.WaitForTrace("Audio mapping success. (802)", mark)) << rig.Lines();

  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
