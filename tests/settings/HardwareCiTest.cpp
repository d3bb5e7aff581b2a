// The first receiver's Common Interface through the CAM dialog: opening for a channel, the CAM
// states posted to the main window, the module's readiness, the CAM command's open and close,
// descrambling, and the descrambling thread stopped before the receiver's CI closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/BdaApi.h"
#include "platform/threads/TickClock.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/settings/HardwareDoubles.h"
#include "tests/settings/TraceLevels.h"

namespace {

using hardware_test::EventLog;
using hardware_test::FakeCamDlg;
using hardware_test::FakeHostFront;
using hardware_test::FakeRemoteCtrl;
using hardware_test::RecordingFrame;
using settings_test::AnyContains;
using settings_test::LinesAtLevel;
using States = std::vector<int64_t>;
using Events = std::vector<std::string>;

// Runs a real CBDASettings between doubles. The CAM dialog and the host front write to one shared
// log, which shows the order of events across both; the frame keeps the posted CAM states and
// commands, and the remote control its calls. These lists grow through a test, except that Take
// empties the log.
class HardwareCi : public hardware_test::ReceiversTest {
 protected:
  void SetUp() override {
    ReceiversTest::SetUp();
    m_settings.RegisterMessages("PCI2_S_0_1079");
    m_settings.SetRemoteCtrl(&m_remote);
    m_settings.ProgramServices().m_pMainFrame = &m_frame;
    SetCIHostFrontFactory(&FakeHostFront::Create);
    FakeHostFront::s_log = &m_log;
  }
  // The hardware closes while the log is still set, because the host front writes to it on
  // closing. The factory and s_log are not members of the fixture and would otherwise carry over
  // to the next test, s_log pointing at a destroyed log.
  void TearDown() override {
    m_settings.CloseAllHardware();
    SetCIHostFrontFactory(nullptr);
    FakeHostFront::s_log = nullptr;
    m_settings.ProgramServices().m_pMainFrame = nullptr;
    ReceiversTest::TearDown();
  }
  CParamDevice* Add(int family, int index, int network) {
    return hardware_test::AddRecord(m_settings, family, index, network);
  }
  bool CiOpenBit() { return m_settings.IsStateFlag(STATE_CI_OPEN, 0) != FALSE; }

  // Declared before m_cam, which refers to it; m_frame follows m_settings and m_cam for the same
  // reason.
  EventLog m_log;
  FakeCamDlg m_cam{m_log};
  FakeRemoteCtrl m_remote;
  CBDASettings m_settings;
  RecordingFrame m_frame{m_settings, &m_cam};
  // Any handle other than -1 will do where the CAM dialog is a stand-in.
  int m_marker = 0;
  BDAAPI_HANDLE m_someHandle = reinterpret_cast<BDAAPI_HANDLE>(&m_marker);
};

TEST_F(HardwareCi, OpenDeviceCIOpensThroughTheCamDialogAndShowsScrambledServicesOnce) {
  // A fixed tick lets the test compare m_dwCIOpenTick exactly; the source is reset right after the
  // open.
  platform::SetTickSource([]() -> uint32_t { return 4242; });
  m_settings.ShowKey = -1;
  EXPECT_EQ(m_settings.OpenDeviceCI(m_someHandle), 1);
  platform::SetTickSource(nullptr);
  EXPECT_EQ(m_settings.ProgramServices().m_pCamDlg.load(), &m_cam);
  EXPECT_EQ(m_cam.m_lastHandle, m_someHandle);
  EXPECT_EQ(DWORD(m_settings.m_dwCIOpenTick), 4242u);
  EXPECT_TRUE(CiOpenBit());
  // Busy while the dialog opens it, then open.
  EXPECT_EQ(m_frame.CamStates(), (States{4, 2}));
  EXPECT_EQ(m_frame.Commands(), (std::vector<UINT>{CMD_KEYON}));

  // Only the first open, with ShowKey at -1, sent CMD_KEYON. With 0 or 1 the command list stays as
  // it was, while each open still posts 4 and 2.
  for (int showKey : {0, 1}) {
    m_settings.ShowKey = showKey;
    EXPECT_EQ(m_settings.OpenDeviceCI(m_someHandle), 1);
  }
  EXPECT_EQ(m_frame.Commands(), (std::vector<UINT>{CMD_KEYON}));
  EXPECT_EQ(m_frame.CamStates(), (States{4, 2, 4, 2, 4, 2}));
}

TEST_F(HardwareCi, OpenDeviceCIFailuresAreNoSuccess) {
  EXPECT_EQ(m_settings.OpenDeviceCI(BDAAPI_INVALID_HANDLE), 0);

  m_settings.ProgramServices().m_pMainFrame = nullptr;
  auto lines = LinesAtLevel(2, [&] { EXPECT_EQ(m_settings.OpenDeviceCI(m_someHandle), 0); });
  EXPECT_TRUE(AnyContains(lines, "Info: GetMainWnd() == NULL"));
  EXPECT_TRUE(AnyContains(lines, "CDigitalGraph::OpenCI() Failed to Open CI!"));

  // A main window that makes no CAM dialog.
  RecordingFrame noDialog(m_settings);
  m_settings.ProgramServices().m_pMainFrame = &noDialog;
  lines = LinesAtLevel(1, [&] { EXPECT_EQ(m_settings.OpenDeviceCI(m_someHandle), 0); });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::OpenDeviceCI() no CAM dialog"));
  EXPECT_FALSE(CiOpenBit());
  EXPECT_TRUE(noDialog.CamStates().empty());

  // The dialog cannot open the CI: it is destroyed and the CAM button hidden.
  m_settings.ProgramServices().m_pMainFrame = &m_frame;
  m_cam.m_openResult = FALSE;
  // The call returns 1 here too, so the outcome is read from the open bit, the cleared dialog
  // pointer and the state 0 that follows the busy 4. The failures before it posted nothing to
  // m_frame, or its list would be longer.
  EXPECT_EQ(m_settings.OpenDeviceCI(m_someHandle), 1);
  EXPECT_EQ(m_frame.Destroyed(), 1);
  EXPECT_EQ(m_settings.ProgramServices().m_pCamDlg.load(), nullptr);
  EXPECT_FALSE(CiOpenBit());
  EXPECT_EQ(m_frame.CamStates(), (States{4, 0}));
  EXPECT_TRUE(m_frame.Commands().empty());
}

TEST_F(HardwareCi, IsCamReadyAsksTheDialogOnlyWhileTheCiIsOpen) {
  // Not ready from the start, so an answer of 1 shows that the dialog was not asked. The answer 0
  // needs both a dialog and the open bit and posts no state; a ready module posts 1.
  m_cam.m_ready = FALSE;
  EXPECT_EQ(m_settings.IsCamReady(), 1);  // no dialog, CI not open
  m_settings.ProgramServices().m_pCamDlg = &m_cam;
  EXPECT_EQ(m_settings.IsCamReady(), 1);  // CI not open
  m_settings.SetStateFlags(STATE_CI_OPEN, 0, TRUE);
  EXPECT_EQ(m_settings.IsCamReady(), 0);
  EXPECT_TRUE(m_frame.CamStates().empty());
  m_cam.m_ready = TRUE;
  EXPECT_EQ(m_settings.IsCamReady(), 1);
  EXPECT_EQ(m_frame.CamStates(), (States{1}));

  // Without a main window the answer is still 1; only the posting falls away, which is traced.
  m_settings.ProgramServices().m_pMainFrame = nullptr;
  auto lines = LinesAtLevel(2, [&] { EXPECT_EQ(m_settings.IsCamReady(), 1); });
  EXPECT_TRUE(AnyContains(lines, "Info: GetMainWnd() == NULL"));
  m_settings.ProgramServices().m_pCamDlg = nullptr;
}

TEST_F(HardwareCi, TheCamCommandOpensAndClosesTheFirstReceiversCi) {
  auto lines = LinesAtLevel(1, [&] {
    EXPECT_FALSE(m_settings.OpenCI());
    EXPECT_FALSE(m_settings.CloseCI());
  });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::OpenCI: Inavlid pointer!"));
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::CloseCI: Inavlid pointer!"));

  // The dialog is in place before the receiver is opened, so the refusal comes from the missing
  // device handle, and the empty log shows that the dialog was not called.
  m_settings.ProgramServices().m_pCamDlg = &m_cam;
  CParamDevice* sat = Add(1, 0, 1);
  lines = LinesAtLevel(1, [&] {
    EXPECT_FALSE(m_settings.OpenCI());  // not opened yet
    EXPECT_FALSE(m_settings.CloseCI());
  });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::OpenCI: Inavlid device handle!"));
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::CloseCI: Inavlid device handle!"));
  EXPECT_TRUE(m_log.Take().empty());

  ASSERT_TRUE(m_settings.OpenAllHardware());
  EXPECT_TRUE(m_settings.OpenCI());
  EXPECT_EQ(m_cam.m_lastHandle, sat->GetDeviceHandle());
  EXPECT_TRUE(m_settings.CloseCI());
  EXPECT_EQ(m_log.Take(), (Events{"cam OpenCI", "cam CloseCI"}));
  EXPECT_EQ(m_frame.CamStates(), (States{4, 5, 2}));
  // A dialog that cannot open it: busy, then failed.
  m_cam.m_openResult = FALSE;
  EXPECT_FALSE(m_settings.OpenCI());
  EXPECT_EQ(m_frame.CamStates(), (States{4, 5, 2, 4, 0}));
  m_settings.ProgramServices().m_pCamDlg = nullptr;
}

TEST_F(HardwareCi, DescramblingGoesToTheFirstReceiverUntilItCloses) {
  auto lines = LinesAtLevel(1, [&] { EXPECT_EQ(m_settings.StartStopDescrambling(0x1234), 15); });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::StartStopDescrambling: pDevice = NULL"));

  CParamDevice* sat = Add(1, 0, 1);
  // A second receiver, so that the log can show the dialog's descrambling stopped once although
  // two receivers close.
  Add(3, 0, 2);
  ASSERT_TRUE(m_settings.OpenAllHardware());
  // The CI is opened through the driver API, past the CAM dialog, so only the host front appears
  // in the log.
  ASSERT_EQ(bdaapiOpenCI(sat->GetDeviceHandle(), nullptr), BDAAPI_OK);
  EXPECT_EQ(m_settings.StartStopDescrambling(0x1234), BDAAPI_OK);
  EXPECT_EQ(m_settings.StartStopDescrambling(0), BDAAPI_OK);
  // Service ids are 16-bit: anything else would name another service.
  EXPECT_EQ(m_settings.StartStopDescrambling(0x11234), BDAAPI_FAILED);
  EXPECT_EQ(m_settings.StartStopDescrambling(-1), BDAAPI_FAILED);
  EXPECT_EQ(m_log.Take(), (Events{"front descramble 4660", "front descramble 0"}));

  // Closing stops the CAM dialog's descrambling thread first, and only for the first receiver.
  m_settings.ProgramServices().m_pCamDlg = &m_cam;
  m_settings.CloseAllHardware();
  EXPECT_EQ(m_log.Take(), (Events{"cam StopDescrambling", "front Close"}));
  EXPECT_EQ(m_settings.StartStopDescrambling(0x1234), BDAAPI_BAD_HANDLE);
  m_settings.ProgramServices().m_pCamDlg = nullptr;
}

TEST_F(HardwareCi, InfraredOfTheFirstReceiverOpensAgainAndCloses) {
  auto lines = LinesAtLevel(1, [&] {
    m_settings.OpenIR();
    m_settings.CloseIR();
  });
  EXPECT_TRUE(AnyContains(lines, "ERR: CBDASettings::OpenIR: Inavlid device pointer!"));
  EXPECT_TRUE(AnyContains(lines, "ERR: CBDASettings::CloseIR: Inavlid device pointer!"));
  CParamDevice* sat = Add(1, 0, 1);
  // A record that is not opened yet fails on its handle, where the missing record above failed on
  // its pointer; neither case reaches the remote control.
  lines = LinesAtLevel(1, [&] {
    m_settings.OpenIR();
    m_settings.CloseIR();
  });
  EXPECT_TRUE(AnyContains(lines, "ERR: CBDASettings::OpenIR: Inavlid device handle!"));
  EXPECT_TRUE(AnyContains(lines, "ERR: CBDASettings::CloseIR: Inavlid device handle!"));
  EXPECT_TRUE(m_remote.m_calls.empty());

  ASSERT_EQ(m_settings.OpenHardware(sat, FALSE), 1);
  // Read after the open, as the record has no valid handle before it.
  const std::string h = m_remote.Name(sat->GetDeviceHandle());
  m_settings.OpenIR();
  // The second OpenIR must add no call, so the expected list has a single open, while CloseIR
  // still gets through in the same state.
  m_settings.ProgramServices().m_pMainFrame = nullptr;
  m_settings.OpenIR();   // needs the main window as the keys' target
  m_settings.CloseIR();  // closing does not
  EXPECT_EQ(m_remote.m_calls, (std::vector<std::string>{"open " + h, "close " + h}));
}

}  // namespace
