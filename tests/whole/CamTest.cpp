// The cable demo receiver with the virtual CAM in its Common Interface slot: a scrambled service
// tuned with the remote control is handed to the CAM for descrambling, and plays.
#include <gtest/gtest.h>

#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

TEST(CamTest, AScrambledServiceTunedByRemoteIsHandedToTheCamAndPlays) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  ASSERT_TRUE(rig.StartTelvana({kCable}));
  // The start plays the list's last service, Kabel HD (sound PID 802), in the clear.
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (802)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("CCamDlg::OpenCI() bdaapiOpenCI success!"));

  // Ch+ leads to Kabel Premium (service 10304, sound PID 866), which the broadcast marks
  // scrambled: the CAM gets its programme map and the picture comes.
  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("cable", {kChannelUp}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (866)", mark)) << rig.Lines();
  EXPECT_TRUE(rig.WaitForTrace("Channel is scrambled.", mark)) << rig.Lines();
  EXPECT_TRUE(rig.WaitForTrace("SID for decoding: 10304", mark));
  EXPECT_TRUE(
      rig.WaitForTrace("CCamDlg::Run: Reading and setting PMT succees for SID: 10304", mark))
      << rig.Lines();
  EXPECT_TRUE(rig.WaitForPicture(mark));
  EXPECT_TRUE(rig.WaitForSound(mark));

  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
