// The question before a file is deleted: its texts, OK and cancel, the box that stops it.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ui/AskDialog.h"
#include "tests/app/AppTestSupport.h"

namespace app_test {
namespace {

class AskDialogTest : public AppTest {
 protected:
  // Runs the dialog; the user clicks the box `ticks` times, then the button of the id.
  int Ask(CAskDialog& dialog, int ticks, UINT button) {
    SetCfgDialogHook([=](QDialog* shown) {
      auto* ask = static_cast<CAskDialog*>(shown);
      for (int i = 0; i < ticks; ++i) ask->NeverAgainBox()->click();
      static_cast<QPushButton*>(ask->Controls().Find(button))->click();
      return shown->result();
    });
    return dialog.DoModal();
  }
};

TEST_F(AskDialogTest, TextsComeFromTheLanguageFile) {
  CAskDialog dialog;
  EXPECT_EQ(dialog.Question()->text().toStdString(), Text("IDS_ASK_FILE_REMOVE"));
  EXPECT_EQ(dialog.NeverAgainBox()->text().toStdString(), Text("IDS_SHOW_DIALOG_NEVER"));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Delete file");
  EXPECT_EQ(dialog.m_nNeverAgain, 0);
}

TEST_F(AskDialogTest, TheBoxDecidesTheFlag) {
  struct Case {
    int ticks;
    UINT button;
    int result;
    int neverAgain;
  };
  // Ticking and unticking before OK leaves the flag 0.
  for (const Case& c : {Case{0, IDOK, 1, 0}, Case{1, IDOK, 1, 1}, Case{2, IDOK, 1, 0},
                        Case{1, IDCANCEL, 2, 1}}) {
    SCOPED_TRACE(c.ticks);
    CAskDialog dialog;
    EXPECT_EQ(Ask(dialog, c.ticks, c.button), c.result);
    EXPECT_EQ(dialog.m_nNeverAgain, c.neverAgain);
  }
}

TEST_F(AskDialogTest, Screenshot) {
  CAskDialog dialog;
  SaveScreenshot(dialog, "ask-dialog");
}

}  // namespace
}  // namespace app_test
