// The CAM dialog's host callbacks and page answers without a module: slot checks, the CA
// states, the pseudo addresses the page navigates to, and the static operations without a
// receiver or dialog.
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "tests/camdlg/CamDlgRig.h"
#include "tests/common/TraceCapture.h"

namespace camdlg_test {
namespace {

class CamDlgCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    glbSettings->ProgramServices().m_pMainFrame = &m_frame;
    glbSettings->m_uMsgExecCmd = 0xC123;
    m_dlg = std::make_unique<CCamDlg>(glbSettings->ProgramServices());
  }
  void TearDown() override {
    m_dlg.reset();
    glbSettings->ProgramServices().m_pMainFrame = nullptr;
  }

  RecordingFrame m_frame;
  std::unique_ptr<CCamDlg> m_dlg;
};

TEST_F(CamDlgCallbacks, PseudoAddressesAreTakenAndCancelledOthersLoad) {
  struct Case {
    std::string url;
    BOOL cancelled;
    std::string trace;  // a line that must appear, or empty
  };
  const Case cases[] = {
      {"tcam:3", TRUE, "$-$ CI_Input Key (3)"},
      {"TCAM:3", TRUE, "$-$ CI_Input Key (3)"},
      {"tcam:99999999999999", TRUE, "$-$ CI_Input Key (2147483647)"},
      {"tcmu:0", TRUE, "$-$ CI_EnterModuleMenu(0)"},
      {"tcen:12%2034", TRUE, "$-$ CI_InputReply(*****) slot 0"},
      {"tcen:%zz%4", TRUE, "$-$ CI_InputReply(*****) slot 0"},
      {"tcen:" + std::string(600, 'a'), TRUE, "$-$ CI_InputReply(" + std::string(200, '*')},
      {"tcan:", TRUE, ""},
      {"file:///usr/share/doc/index.html", FALSE, ""},
      {"tca", FALSE, ""},
  };
  for (const auto& c : cases) {
    testing_support::TraceCapture trace;
    BOOL cancel = FALSE;
    m_dlg->OnBeforeNavigate2(c.url, &cancel);
    EXPECT_EQ(cancel, c.cancelled) << c.url.substr(0, 40);
    if (!c.trace.empty()) {
      EXPECT_TRUE(trace.Contains(c.trace)) << c.url.substr(0, 40);
    }
  }
}

TEST_F(CamDlgCallbacks, AnswersWithoutAnOpenInterfaceAreTracedAndChangeNothing) {
  testing_support::TraceCapture trace;
  m_dlg->CI_InputReply("1234");
  m_dlg->CI_CancelInput();
  m_dlg->CI_EnterModuleMenu(0);
  EXPECT_TRUE(trace.Contains("CCamDlg::CI_MenuAnswer: Error bdaapiCIAnswer"));
  EXPECT_TRUE(trace.Contains("CCamDlg::CI_EnterModuleMenu: Error bdaapiCIEnterModuleMenu"));
  for (const auto& line : trace.Lines()) EXPECT_EQ(line.find("1234"), std::string::npos) << line;
}

TEST_F(CamDlgCallbacks, ServiceWideCaStatesComeWithSlot255) {
  testing_support::TraceCapture trace;
  CCamDlg::staticCI_OnCAStatus(m_dlg.get(), 255, 12, 7);
  CCamDlg::staticCI_OnCAStatus(m_dlg.get(), 255, 14, 0);
  CCamDlg::staticCI_OnCAStatus(m_dlg.get(), 255, 14, 5);
  CCamDlg::staticCI_OnCAStatus(m_dlg.get(), 0, 13, 0);
  CCamDlg::staticCI_OnCAStatus(m_dlg.get(), 1, 14, 5);
  EXPECT_TRUE(trace.Contains("$ CI: ### Number of programs : 0007"));
  EXPECT_TRUE(trace.Contains("$ CI:    SetProgram OK"));
  EXPECT_TRUE(trace.Contains("$ CI: ERROR::SetProgram failed !!! (no CA resource available)"));
  EXPECT_TRUE(trace.Contains("$ CI: CI_MODULE_READY in OnCAStatus not supported"));
  EXPECT_TRUE(trace.Contains("CCamDlg::CI_OnCAStatus: Invalid SlotIdx"));
  // Only the service's missing CA resource asks the main window to reset the interface.
  EXPECT_EQ(m_frame.Commands(CMD_CIRESET).size(), 1u);
}

TEST_F(CamDlgCallbacks, SlotStatesAndBadCallsAreTraced) {
  testing_support::TraceCapture trace;
  CCamDlg::staticCI_OnSlotStatus(m_dlg.get(), 0, CI_SLOT_EMPTY, nullptr);
  EXPECT_FALSE(m_dlg->IsCamReady());
  CI_SLOT_CA_INFO info{CI_SLOT_MODULE_OK, "Module", nullptr, 0};
  CCamDlg::staticCI_OnSlotStatus(m_dlg.get(), 0, CI_SLOT_MODULE_OK, &info);
  EXPECT_TRUE(m_dlg->IsCamReady());
  EXPECT_EQ(m_dlg->GetModuleName(0), "Module");
  CCamDlg::staticCI_OnSlotStatus(m_dlg.get(), 1, CI_SLOT_EMPTY, nullptr);
  EXPECT_TRUE(m_dlg->IsCamReady());  // another slot's report changes nothing
  CCamDlg::staticCI_OnSlotStatus(m_dlg.get(), 0, 77, nullptr);
  CCamDlg::staticCI_OnSlotStatus(nullptr, 0, CI_SLOT_EMPTY, nullptr);
  CCamDlg::staticCI_OnDisplayMenu(nullptr, 0, 0, nullptr, 0);
  CCamDlg::staticCI_OnDisplayMenu(m_dlg.get(), 0, 0, nullptr, 0);
  CCamDlg::staticCI_OnDisplayString(m_dlg.get(), 0, "\0", 1);
  CCamDlg::staticCI_OnInputRequest(m_dlg.get(), 0, 1, 1, 0x3FFFF);
  for (const char* text :
       {"CCamDlg::CI_OnSlotStatus: Invalid SlotIdx", "$ CI: CCamDlg::CI_OnSlotStatus: Error unknown state",
        "CCamDlg::staticCI_OnSlotStatus: Invalid Pointer!", "CCamDlg::CI_OnDisplayMenu: Invalid Pointer!",
        "CCamDlg::CI_OnDisplayMenu: Invalid Buffer", "CCamDlg::CI_OnDisplayString: Invalid String"})
    EXPECT_TRUE(trace.Contains(text)) << text;
  // A one-character enquiry is answered in the page: no PIN dialog.
  int turns = 0;
  ProcessUntil([&] { return ++turns > 10; });
  EXPECT_EQ(m_dlg->PinDialog(), nullptr);
  // The module became ready with a main window: the CAM button shows it, after "no module".
  EXPECT_EQ(m_frame.Commands(CMD_CAMSTATE), (std::vector<int64_t>{2, 5}));
  // The ready module started the descrambling thread; stopping it waits for its end.
  EXPECT_TRUE(m_dlg->IsRunning());
  m_dlg->StopDescramblingThread();
  EXPECT_FALSE(m_dlg->IsRunning());
}

TEST_F(CamDlgCallbacks, OperationsWithoutAReceiverAndTheDialogsRegistration) {
  testing_support::TraceCapture trace;
  EXPECT_EQ(glbSettings->ProgramServices().m_pCamDlg.load(), static_cast<ICamDlg*>(m_dlg.get()));
  EXPECT_EQ(CCamDlg::GetDeviceHandle(), nullptr);
  EXPECT_TRUE(trace.Contains("Error: CCamDlg::GetDeviceHandle glbSettings.GetDevicePtr==NULL"));
  EXPECT_FALSE(m_dlg->OpenCI(BDAAPI_INVALID_HANDLE));
  EXPECT_TRUE(trace.Contains("CCamDlg::OpenCI: Invalid Handle!"));
  EXPECT_FALSE(m_dlg->CloseCI(BDAAPI_INVALID_HANDLE));
  EXPECT_TRUE(trace.Contains("CCamDlg::CloseCI: Invalid device handle"));
  // The opening's and closing's states are the settings object's to post.
  EXPECT_TRUE(m_frame.Commands(CMD_CAMSTATE).empty());

  m_dlg.reset();
  EXPECT_EQ(CCamDlg::m_pCamDlg.load(), nullptr);
  EXPECT_EQ(glbSettings->ProgramServices().m_pCamDlg.load(), nullptr);
  CCamDlg::StartDescramblingThread();  // nothing to start
}

}  // namespace
}  // namespace camdlg_test
