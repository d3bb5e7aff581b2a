// The CAM dialog on a USB box with a virtual CAM: the module's menu in the page, a choice made
// in the page reaching the module, a PIN enquiry answered in the PIN dialog, module texts with
// markup shown as text, the module removed while the dialog and the PIN dialog are open, and
// the descrambling thread handing the graph's service to the module.
#include <QLineEdit>
#include <QPixmap>

#include "camdlg/CiPinDlg.h"
#include "driver/DVBComnIF.h"
#include "driver/ci/CiTrace.h"
#include "platform/browser/BrowserView.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "tests/camdlg/CamDlgRig.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"

namespace camdlg_test {
namespace {

using platform::VcamScreen;

// Lets the page paint what it was given before a screenshot.
void Settle() {
  int turns = 0;
  ProcessUntil([&] { return ++turns > 25; });
}

class CamDlg : public CamDlgFixture {};

TEST_F(CamDlg, TheModulesMenuIsShownAndAChoiceInThePageReachesTheModule) {
  OpenDialog();
  EXPECT_EQ(m_frame.Commands(CMD_CAMSTATE).front(), 4);  // busy while the CI opens
  ASSERT_TRUE(WaitForText("status0", "Lumivox CAM"));
  EXPECT_EQ(m_dlg->GetModuleName(0), "Lumivox CAM");
  EXPECT_TRUE(m_dlg->IsCamReady());
  EXPECT_FALSE(m_dlg->isVisible());

  // The page's slot button asks for the module menu.
  PageValue(*m_dlg, "document.getElementById('button0').click()");
  ASSERT_TRUE(WaitForText("title", "Lumivox CAM"));
  EXPECT_TRUE(WaitForText("subtitle", "Main menu"));
  EXPECT_TRUE(WaitForText("bottom", "Select an item"));
  ASSERT_TRUE(ProcessUntil([&] { return ListTexts() == "1Smart card|2Parental control|3Language"; }));
  EXPECT_TRUE(m_dlg->isVisible());
  EXPECT_TRUE(m_dlg->isEnabled());
  Settle();
  testing_support::SaveScreenshot(*m_dlg, "cam-dialog");

  PageValue(*m_dlg, "document.querySelectorAll('#list li')[2].click()");
  ASSERT_TRUE(WaitForText("title", "Language"));
  EXPECT_TRUE(ProcessUntil([&] { return ListTexts() == "1English|2Deutsch"; }));
  EXPECT_EQ(m_cam->MenuChoices(), std::vector<int>{3});

  // Back from a sub-menu: the menu answer 0, and the module shows its main menu again.
  PageValue(*m_dlg, "menuBack()");
  ASSERT_TRUE(WaitForText("subtitle", "Main menu"));
  EXPECT_TRUE(ProcessUntil([&] { return ListTexts() == "1Smart card|2Parental control|3Language"; }));
  EXPECT_EQ(m_cam->MenuChoices(), (std::vector<int>{3, 0}));
  // Back from the main menu closes the module's MMI, and the page clears.
  PageValue(*m_dlg, "menuBack()");
  EXPECT_TRUE(ProcessUntil([&] { return m_cam->CurrentScreen() == -1; }));
  EXPECT_TRUE(ProcessUntil(
      [&] { return PageValue(*m_dlg, "document.getElementById('menu').className") == "hidden"; }));
}

TEST_F(CamDlg, APinEnquiryIsAnsweredInThePinDialogAndThePinIsNeverTraced) {
  OpenDialog();
  testing_support::TraceCapture trace;
  glbCiVerbose = true;
  ASSERT_TRUE(WaitForText("status0", "Lumivox CAM"));
  PageValue(*m_dlg, "openModuleMenu(0)");
  ASSERT_TRUE(WaitForText("title", "Lumivox CAM"));
  PageValue(*m_dlg, "document.querySelectorAll('#list li')[1].click()");

  // The enquiry expects four characters: the PIN dialog opens, and the GUI goes on meanwhile.
  ASSERT_TRUE(ProcessUntil([&] { return m_dlg->PinDialog() && m_dlg->PinDialog()->isVisible(); }));
  CCiPinDlg* pin = m_dlg->PinDialog();
  EXPECT_TRUE(WaitForText("list", "Enter PIN"));
  // The PIN is asked for once: the page shows the module's text without an entry of its own.
  EXPECT_TRUE(ProcessUntil([&] {
    return PageValue(*m_dlg, "document.getElementById('answer').className") == "hidden";
  }));
  auto* edit = pin->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->maxLength(), 4);
  EXPECT_EQ(pin->windowTitle().toStdString(), "PIN entry");  // from the language file

  for (UINT key : {1001u, 1002u, 1003u, 1004u}) m_dlg->OnIRCommand(key);
  EXPECT_EQ(pin->GetText(), "1234");
  Settle();
  testing_support::SaveScreenshot(*pin, "cam-pin");
  m_dlg->OnIRCommand(CCamDlg::CMD_OK);

  ASSERT_TRUE(WaitForText("subtitle", "PIN accepted"));
  EXPECT_EQ(m_cam->Answers(), std::vector<std::string>{"1234"});
  EXPECT_TRUE(ProcessUntil([&] { return m_dlg->PinDialog() == nullptr; }));
  EXPECT_TRUE(trace.Contains("$-$ CI_InputReply(****) slot 0"));
  for (const auto& line : trace.Lines()) EXPECT_EQ(line.find("1234"), std::string::npos) << line;
  glbCiVerbose = false;
}

TEST_F(CamDlg, ModuleTextsWithMarkupAreShownAsText) {
  platform::VcamConfig config;
  VcamScreen menu;
  menu.title = "<b>Bold</b> & <i>co</i>";
  menu.subtitle = "it's (1) \"quoted\"";
  menu.bottom = "first\x8Asecond";
  menu.items = {"<img src=x onerror=\"document.title='owned'\">", "two\x8Alines", "Back\\slash"};
  menu.next = {1, -1, -1};
  VcamScreen enquiry;
  enquiry.kind = VcamScreen::ENQUIRY;
  enquiry.prompt = "<script>document.title='owned'</script> it's (a) code";
  enquiry.answerLength = 1;
  enquiry.expected = "x";
  config.screens = {menu, enquiry};
  auto cam = std::make_shared<platform::VirtualCam>(config);
  cam->Insert();
  OpenDialog(cam);
  ASSERT_TRUE(WaitForText("status0", "Lumivox CAM"));
  PageValue(*m_dlg, "openModuleMenu(0)");

  ASSERT_TRUE(WaitForText("title", "<b>Bold</b> & <i>co</i>"));
  EXPECT_TRUE(WaitForText("subtitle", "it's (1) \"quoted\""));
  EXPECT_EQ(PageValue(*m_dlg, "document.getElementById('bottom').innerHTML"), "first<br>second");
  // Numbered by text: both lines of the second item carry its number.
  EXPECT_EQ(ListTexts(), "1<img src=x onerror=\"document.title='owned'\">|2two|2lines|3Backslash");
  EXPECT_EQ(PageValue(*m_dlg, "String(document.querySelectorAll('#menu b, #menu i, #menu img').length)"),
            "0");

  // A short enquiry is answered in the page; its text keeps its markup as text too.
  PageValue(*m_dlg, "document.querySelectorAll('#list li')[0].click()");
  ASSERT_TRUE(WaitForText("list", "<script>document.title=owned</script> its a code"));
  EXPECT_EQ(m_dlg->PinDialog(), nullptr);
  // The text comes percent-encoded and goes to the module cut to 255 bytes.
  PageValue(*m_dlg, "document.getElementById('answerText').value = 'x & %y' + 'z'.repeat(300);"
                    "sendAnswer()");
  EXPECT_TRUE(ProcessUntil([&] { return !m_cam->Answers().empty(); }));
  EXPECT_EQ(m_cam->Answers(), std::vector<std::string>{"x & %y" + std::string(249, 'z')});
  EXPECT_NE(PageValue(*m_dlg, "document.title"), "owned");
}

TEST_F(CamDlg, TheModuleRemovedWhileTheDialogAndThePinDialogAreOpen) {
  OpenDialog();
  ASSERT_TRUE(WaitForText("status0", "Lumivox CAM"));
  PageValue(*m_dlg, "openModuleMenu(0)");
  ASSERT_TRUE(WaitForText("title", "Lumivox CAM"));
  PageValue(*m_dlg, "document.querySelectorAll('#list li')[1].click()");
  ASSERT_TRUE(ProcessUntil([&] { return m_dlg->PinDialog() != nullptr; }));

  m_cam->Remove();
  ASSERT_TRUE(WaitForText("status0", "Slot empty"));
  EXPECT_TRUE(ProcessUntil([&] { return m_dlg->PinDialog() == nullptr; }));
  EXPECT_EQ(PageValue(*m_dlg, "document.getElementById('menu').className"), "hidden");
  EXPECT_FALSE(m_dlg->IsCamReady());
  EXPECT_EQ(m_frame.Commands(CMD_CAMSTATE).back(), 2);
  EXPECT_TRUE(m_cam->Answers().empty());  // nobody answered for the gone module
  // Remote-control keys meet no PIN dialog: OK only hides the dialog.
  m_dlg->OnIRCommand(CCamDlg::CMD_OK);
  EXPECT_FALSE(m_dlg->isVisible());

  m_cam->Insert();
  EXPECT_TRUE(WaitForText("status0", "Lumivox CAM"));
}

TEST_F(CamDlg, TheDescramblingThreadHandsTheGraphsServiceToTheModuleUnderTheSlotLock) {
  Tune();
  DigitalGraphDouble graph(&m_app, 1);
  m_app.m_slots[0] = &graph;
  glbSettings->LastPIP = 1;
  testing_support::TraceCapture trace;
  OpenDialog();  // the module's ready state starts the thread (a main window exists)

  ASSERT_TRUE(ProcessUntil([&] { return !m_cam->CaPmts().empty(); }));
  EXPECT_EQ(m_cam->CaPmts().back().programNumber, 1);
  ASSERT_TRUE(ProcessUntil([&] { return m_dlg->GetDescramblingState() == CCamDlg::DESC_IDLE; }));
  ASSERT_TRUE(ProcessUntil([&] { return graph.Calls().size() >= 2; }));
  // The slot status may come twice (the page asks for it once it has loaded): each restarts
  // the descrambling, each time stop guide, descramble, start guide.
  std::vector<std::string> calls = graph.Calls();
  EXPECT_EQ(calls.front(), "StopEPG locked");
  EXPECT_EQ(calls.back(), "StartEPG 1 locked");
  for (const auto& call : calls) EXPECT_NE(call.find(" locked"), std::string::npos) << call;
  EXPECT_TRUE(trace.Contains("CCamDlg::Run: Reading and setting PMT succees for SID: 1 (1. running)!"));
  std::vector<int64_t> states = m_frame.Commands(CMD_CAMSTATE);
  EXPECT_EQ(states.front(), 4);
  EXPECT_EQ(states.back(), 5);

  // The CAM command closes the interface: the thread has ended first.
  EXPECT_TRUE(glbSettings->CloseCI());
  EXPECT_FALSE(m_dlg->IsRunning());
  states = m_frame.Commands(CMD_CAMSTATE);
  EXPECT_EQ(std::vector<int64_t>(states.end() - 2, states.end()), (std::vector<int64_t>{5, 2}));
  EXPECT_EQ(bdaapiCIGetSlotStatus(m_handle, 0), BDAAPI_CI_NOT_OPEN);
  m_app.m_slots[0] = nullptr;
}

TEST_F(CamDlg, AModuleReadyWhileTheThreadFoundNoneStillGetsTheService) {
  Tune();
  DigitalGraphDouble graph(&m_app, 1);
  m_app.m_slots[0] = &graph;
  glbSettings->LastPIP = 1;
  testing_support::TraceCapture trace;
  auto cam = std::make_shared<platform::VirtualCam>();
  OpenDialog(cam);  // the slot is empty
  glbSettings->SetStateFlags(STATE_CI_OPEN, 0, TRUE);  // as the main window's tune leaves it
  // A tune asks for the service while no module is there: the thread finds none and pauses.
  CCamDlg::StartDescramblingThread();
  ASSERT_TRUE(ProcessUntil([&] { return m_dlg->IsRunning() != FALSE; }));
  CCamDlg::StartDescramblingThread();
  ASSERT_TRUE(ProcessUntil([&] { return trace.Contains("CCamDlg::Run: CAM not ready or insert"); }));
  // The module gets ready during the pause and asks for the service again: after the pause the
  // thread hands it over instead of going idle.
  cam->Insert();
  ASSERT_TRUE(ProcessUntil([&] { return !m_cam->CaPmts().empty(); }));
  EXPECT_EQ(m_cam->CaPmts().back().programNumber, 1);
  glbSettings->SetStateFlags(STATE_CI_OPEN, 0, FALSE);
  EXPECT_TRUE(glbSettings->CloseCI());
  m_app.m_slots[0] = nullptr;
}

}  // namespace
}  // namespace camdlg_test
