// The virtual CAM's own menu, worked with the remote control's mouse mode while the CAM
// descrambles a service: the CAM window opened from the main window's left bar, the module's
// menu entered, items chosen and answered by the module, and the window closed again.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// Screen points (the offscreen screen, 800x800) of what the tests click; the pointer lands
// within a few pixels of them, so each lies in the middle of its target.
//
// The main window's left bar (the window at 0,0, 800x720): the CAM button, 0,486 45x24.
constexpr int kCamButtonX = 22, kCamButtonY = 498;
// The CAM window is 520x440, centred on the main window: it lies at 140,140 and its page (the
// browser control) at 151,151, 498x390. The page sets its sizes in pixels, so these stay put:
// - the button of slot 1, page 10,12 112x25: it enters the module's menu;
constexpr int kSlotButtonX = 151 + 66, kSlotButtonY = 151 + 24;
// - the first and second items of the module's main menu ("Smart card", "Parental control"),
//   page 14,108 and 14,136, 470x26 each;
constexpr int kItemX = 151 + 74, kFirstItemY = 151 + 121, kSecondItemY = 151 + 149;
// - "Back" under the smart card's list of two entitlements, page 14,198 61x25: it answers 0,
//   which takes the module back to its main menu.
constexpr int kBackX = 151 + 44, kBackY = 151 + 210;
// The CAM window's own Close button under the page, 569,547 80x22.
constexpr int kCloseX = 609, kCloseY = 558;
// The PIN dialog, 300x92 centred on the CAM window: its edit, 261,345 278x22.
constexpr int kPinEditX = 400, kPinEditY = 356;

constexpr const char* kMainWindow = "Lumivox";
constexpr const char* kCamWindow = "Common Interface";
constexpr const char* kPinWindow = "PIN entry";

class CamMenuTest : public ::testing::Test {
 protected:
  // Kabel Premium descrambled, mouse mode on, the CAM window opened with its button and the
  // module's main menu entered with the slot's button.
  void SetUp() override {
    ASSERT_TRUE(PrepareUser(m_rig, true));
    // What the CAM window sends the module is traced at the status level.
    ASSERT_TRUE(m_rig.SetTraceLevel(5));
    ASSERT_TRUE(AllowPointer(m_rig));
    ASSERT_TRUE(m_rig.StartTelvana({kCable}));
    // The start plays Kabel HD (sound PID 802) in the clear; Ch+ leads to the scrambled Kabel
    // Premium (service 10304, sound PID 866), which the CAM descrambles.
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (802)")) << m_rig.Lines();
    size_t mark = m_rig.Mark();
    ASSERT_TRUE(m_rig.PressKeys("cable", {kChannelUp}));
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (866)", mark)) << m_rig.Lines();
    ASSERT_TRUE(
        m_rig.WaitForTrace("CCamDlg::Run: Reading and setting PMT succees for SID: 10304", mark))
        << m_rig.Lines();

    ASSERT_TRUE(m_rig.SwitchPointerMode("cable"));
    ASSERT_NO_FATAL_FAILURE(Click(kCamButtonX, kCamButtonY, kMainWindow));
    // The module sends its menu, which the window shows.
    mark = Click(kSlotButtonX, kSlotButtonY, kCamWindow);
    ASSERT_TRUE(m_rig.WaitForTrace("$-$ CI_EnterModuleMenu(0)", mark)) << m_rig.Lines();
    ASSERT_TRUE(m_rig.WaitForTrace("$ CI: CCamDlg::CI_OnDisplayMenu:", mark)) << m_rig.Lines();
  }

  // Clicks at the point and sees the press reach the window of that title; where the output
  // stood before the click.
  size_t Click(int x, int y, const std::string& window) {
    const size_t mark = m_rig.Mark();
    EXPECT_TRUE(m_rig.ClickAt("cable", x, y));
    EXPECT_TRUE(m_rig.WaitForLine(
        {"Pointer emulation: button 1 down at", "in \"" + window + "\""}, mark))
        << m_rig.Lines("Pointer emulation");
    return mark;
  }

  // The CAM window is hidden once the main window has the remote again: with mouse mode off,
  // Ch- leads back to Kabel HD, which a visible CAM window would have kept for itself. Then the
  // program closes cleanly.
  void ExpectCamWindowGoneAndCleanEnd() {
    const size_t mark = m_rig.Mark();
    ASSERT_TRUE(m_rig.PressKeys("cable", {kChannelDown}));
    EXPECT_TRUE(m_rig.WaitForTrace("Audio mapping success. (802)", mark)) << m_rig.Lines();
    ASSERT_TRUE(m_rig.RequestClose());
    const ProgramEnd end = m_rig.WaitForExit();
    EXPECT_TRUE(end.exited && end.code == 0) << m_rig.Lines();
  }

  ProgramRig m_rig;
};

TEST_F(CamMenuTest, AChoiceIsAnsweredByTheModuleAndBackReturnsToItsMainMenuWhileTheServicePlays) {
  // The first item: the choice goes to the module, which answers with the smart card's list.
  size_t mark = Click(kItemX, kFirstItemY, kCamWindow);
  ASSERT_TRUE(m_rig.WaitForTrace("$-$ CI_Input Key (1)", mark)) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForTrace("$ CI: CCamDlg::CI_OnDisplayList:", mark)) << m_rig.Lines();

  // Back answers 0, which takes the module back to its main menu.
  mark = Click(kBackX, kBackY, kCamWindow);
  ASSERT_TRUE(m_rig.WaitForTrace("$-$ CI_Input Key (0)", mark)) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForTrace("$ CI: CCamDlg::CI_OnDisplayMenu:", mark)) << m_rig.Lines();

  // The service is still descrambled: picture and sound go on after the menu's work.
  mark = m_rig.Mark();
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_TRUE(m_rig.WaitForSound(mark));

  // The window's Close button hides it.
  (void)Click(kCloseX, kCloseY, kCamWindow);
  ASSERT_TRUE(m_rig.SwitchPointerMode("cable"));
  ExpectCamWindowGoneAndCleanEnd();
}

TEST_F(CamMenuTest, ThePinTheModuleAsksForIsTypedWithTheRemotesDigitsAndAccepted) {
  // Parental control: the module asks for a PIN, which opens the PIN dialog over the window.
  size_t mark = Click(kItemX, kSecondItemY, kCamWindow);
  ASSERT_TRUE(m_rig.WaitForTrace("$-$ CI_Input Key (2)", mark)) << m_rig.Lines();
  (void)Click(kPinEditX, kPinEditY, kPinWindow);

  // Without mouse mode the remote's keys go to the CAM window: the digits into the PIN, OK
  // sends it. The module takes the right PIN with its parental-control menu (a wrong one would
  // bring the PIN question back).
  ASSERT_TRUE(m_rig.SwitchPointerMode("cable"));
  mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.PressKeys("cable", {kDigitOne, kDigitTwo, kDigitThree, kDigitFour, kOk}));
  ASSERT_TRUE(m_rig.WaitForTrace("$-$ CI_InputReply(****) slot 0", mark)) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForTrace("$ CI: CCamDlg::CI_OnDisplayMenu:", mark)) << m_rig.Lines();
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_TRUE(m_rig.WaitForSound(mark));

  // OK on the remote hides the window with the module's menu.
  ASSERT_TRUE(m_rig.PressKeys("cable", {kOk}));
  ExpectCamWindowGoneAndCleanEnd();
}

}  // namespace
}  // namespace whole
