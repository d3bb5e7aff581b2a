// The Common Interface as the program reaches it: the settings object opens the default virtual
// cable receiver (a USB box with a virtual CAM in its slot), the tuning path opens its
// interface through the CAM dialog the main window makes, the CAM command closes and reopens
// it, and the module's menu reaches the page; the main window sees each state once.
#include "platform/devices/VirtualCamSlot.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "tests/camdlg/CamDlgRig.h"

namespace camdlg_test {
namespace {

using States = std::vector<int64_t>;

// The main window makes the CAM dialog when the interface is first opened and destroys it when
// that failed, as the real one does.
class DialogFrame : public RecordingFrame {
 public:
  void CreateCamDlg() override {
    if (m_dlg) return;
    m_dlg = std::make_unique<CCamDlg>(glbSettings->ProgramServices());
    m_dlg->Create();
    SetCIHostFrontFactory(&MakeQuickFront);
  }
  void DestroyCamDlg() override { m_dlg.reset(); }
  void ExecCommand(UINT command) override { m_commands.push_back(command); }

  std::unique_ptr<CCamDlg> m_dlg;
  std::vector<UINT> m_commands;
};

class CamDlgSettingsPath : public tsb::ReceiversFixture {
 protected:
  void SetUp() override {
    glbSettings->ProgramServices().m_pMainFrame = &m_frame;
    glbSettings->m_uMsgExecCmd = 0xC123;
    glbSettings->ShowKey = -1;
  }
  void TearDown() override {
    RemoveReceivers();
    m_frame.DestroyCamDlg();
    SetCIHostFrontFactory(nullptr);
    glbSettings->ProgramServices().m_pMainFrame = nullptr;
    glbSettings->SetStateFlags(0xFFFFFFFF, 0xFFFFFFFF, FALSE);
    tsb::ReceiversFixture::TearDown();
  }
  bool PageShows(const std::string& id, const std::string& text) {
    const std::string script = "document.getElementById('" + id + "').textContent";
    return ProcessUntil([&] { return PageValue(*m_frame.m_dlg, script) == text; });
  }
  States CamStates() { return m_frame.Commands(CMD_CAMSTATE); }

  DialogFrame m_frame;
};

TEST_F(CamDlgSettingsPath, TheDefaultCableReceiversCamMenuReachesTheDialog) {
  ASSERT_TRUE(platform::WriteDefaultReceiversIni());
  platform::ReloadDevices();
  auto slot = std::dynamic_pointer_cast<platform::VirtualCamSlot>(
      platform::FindVirtualReceiver("cable")->GetCiSlot());
  ASSERT_TRUE(slot);
  CParamDevice* cable = AddReceiver(DEVICE_FAMILY_USB2, 0, 2);
  ASSERT_EQ(glbSettings->OpenHardware(cable, FALSE), 1);
  const BDAAPI_HANDLE handle = cable->GetDeviceHandle();

  // The tuning path: the main window makes the dialog, the dialog opens the interface.
  EXPECT_EQ(glbSettings->OpenDeviceCI(handle), 1);
  ASSERT_TRUE(m_frame.m_dlg);
  EXPECT_EQ(glbSettings->ProgramServices().m_pCamDlg.load(), static_cast<ICamDlg*>(m_frame.m_dlg.get()));
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_CI_OPEN, 0));
  EXPECT_EQ(m_frame.m_commands, std::vector<UINT>{CMD_KEYON});
  ASSERT_TRUE(ProcessUntil([&] { return m_frame.m_dlg->IsPageReady() != FALSE; }));
  ASSERT_TRUE(PageShows("status0", "Lumivox CAM"));
  EXPECT_EQ(glbSettings->IsCamReady(), 1);
  States states = CamStates();
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(States(states.begin(), states.begin() + 2), (States{4, 2}));

  // The CAM command closes it: the descrambling thread the ready module started ends first.
  // (Once the thread has handed the service over, it no longer reports the module's state.)
  ASSERT_TRUE(ProcessUntil(
      [&] { return m_frame.m_dlg->GetDescramblingState() == CCamDlg::DESC_IDLE; }));
  EXPECT_TRUE(glbSettings->CloseCI());
  EXPECT_FALSE(m_frame.m_dlg->IsRunning());
  EXPECT_FALSE(m_frame.m_dlg->IsCamReady());
  EXPECT_EQ(glbSettings->IsCamReady(), 0);
  EXPECT_EQ(bdaapiCIGetSlotStatus(handle, 0), BDAAPI_CI_NOT_OPEN);
  states = CamStates();
  EXPECT_EQ(States(states.end() - 2, states.end()), (States{5, 2}));

  // ... and opens it again; the page's slot button asks for the module's menu.
  const size_t before = CamStates().size();
  ASSERT_TRUE(glbSettings->OpenCI());
  EXPECT_EQ(CamStates().at(before), 4);
  ASSERT_TRUE(ProcessUntil([&] { return m_frame.m_dlg->IsCamReady() != FALSE; }));
  EXPECT_TRUE(PageShows("status0", "Lumivox CAM"));
  PageValue(*m_frame.m_dlg, "document.getElementById('button0').click()");
  ASSERT_TRUE(PageShows("title", "Lumivox CAM"));
  EXPECT_TRUE(PageShows("subtitle", "Main menu"));
  PageValue(*m_frame.m_dlg, "document.querySelectorAll('#list li')[2].click()");
  EXPECT_TRUE(PageShows("title", "Language"));
  EXPECT_EQ(slot->Cam()->MenuChoices(), std::vector<int>{3});
  for (int64_t state : CamStates()) EXPECT_NE(state, 0);  // no failure on the way
}

TEST_F(CamDlgSettingsPath, AnInterfaceThatDoesNotOpenTakesTheDialogAway) {
  // The hybrid card has no Common Interface slot.
  UseReceivers("[receiver hybrid]\nproduct = T-8410\n");
  CParamDevice* hybrid = AddReceiver(2, 0, 3);
  ASSERT_EQ(glbSettings->OpenHardware(hybrid, FALSE), 1);

  EXPECT_EQ(glbSettings->OpenDeviceCI(hybrid->GetDeviceHandle()), 1);
  EXPECT_FALSE(m_frame.m_dlg);
  EXPECT_EQ(glbSettings->ProgramServices().m_pCamDlg.load(), nullptr);
  EXPECT_FALSE(glbSettings->IsStateFlag(STATE_CI_OPEN, 0));
  EXPECT_EQ(CamStates(), (States{4, 0}));
  EXPECT_TRUE(m_frame.m_commands.empty());
}

}  // namespace
}  // namespace camdlg_test
