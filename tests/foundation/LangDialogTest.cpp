/*
 * Checks, with real Qt widgets, how CLangMaster puts the texts of a language file into a dialog.
 * SetUp writes a master file, a symbol map and two language files into the test folder and
 * initialises the language master from there. A TX or TT key names a symbol, the symbol map gives
 * its number, and the dialog's control table leads from that number to the widget whose text or
 * tooltip changes. The ids therefore have to agree between the enum, the table and the symbol map
 * text. One QApplication serves the whole suite, while the widgets are made anew in each test.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <memory>
#include <string>

#include "foundation/LangMaster.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "tests/common/Screenshot.h"
#include "tests/foundation/LangTestFolder.h"

namespace {

using platform::ToolTipControl;

// The symbol map written in SetUp repeats these numbers, with IDOK=1 and IDCANCEL=2 leading to
// IDC_OK and IDC_CANCEL. Changing one side alone leaves a control untranslated.
enum : UINT { IDC_LABEL = 1001, IDC_GROUP = 1002, IDC_CHECK = 1003, IDC_OK = 1, IDC_CANCEL = 2 };

// A small dialog that registers its controls by id, as every dialog does.
struct TestDialog {
  // Declared first, so it exists when the table takes its address and is destroyed after the other
  // members. The layouts make the widgets below its children, so it also deletes them.
  QDialog window;
  QLabel* label = new QLabel("Label");
  QGroupBox* group = new QGroupBox("Group");
  QCheckBox* check = new QCheckBox("Check");
  QPushButton* ok = new QPushButton("OK");
  QPushButton* cancel = new QPushButton("Cancel");
  platform::ControlTable table{&window};
  ToolTipControl toolTips;

  TestDialog() {
    window.setWindowTitle("Dialog");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(check);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    layout->addWidget(group);
    layout->addLayout(buttons);
    table.Add(IDC_LABEL, label);
    table.Add(IDC_GROUP, group);
    table.Add(IDC_CHECK, check);
    table.Add(IDC_OK, ok);
    table.Add(IDC_CANCEL, cancel);
    // Cancel alone starts with a tooltip, which lets the tests tell a removed tooltip from one
    // that was left alone.
    toolTips.AddTool(cancel, "resource tooltip");
  }
};

class LangDialogTest : public testing_support::LangTestFolder {
 protected:
  static void SetUpTestSuite() {
    // QApplication refers to argc and argv for as long as it lives, so they have to outlast this
    // function.
    static int argc = 1;
    static char name[] = "foundation_tests";
    static char* argv[] = {name, nullptr};
    s_app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { s_app.reset(); }

  void SetUp() override {
    LangTestFolder::SetUp();
    // Entries count from 1 in the file but from 0 in the calls: Current=1 selects index 0,
    // English.
    Put("telvana.lngmm.ini",
        "[Languages]\n1=English#english.ini\n2=Deutsch#german.ini\nCurrent=1\n");
    // IDC_NOT_IN_DIALOG has a number but no control in TestDialog, a different miss from a symbol
    // that the map lacks.
    Put("telvana.rsc.ini",
        "[SymbolMap]\nIDC_LABEL=1001\nIDC_GROUP=1002\nIDC_CHECK=1003\nIDOK=1\nIDCANCEL=2\n"
        "IDC_NOT_IN_DIALOG=1999\n");
    Put("english.ini",
        "[DLG_IDD_TEST]\n"
        "TITLE=Channel search\n"
        "tx_idc_label = Search for services on the selected receiver.\n"
        "TX_IDC_GROUP=Options\n"
        "TX_IDC_CHECK=&Encrypted services too\n"
        "TX_IDOK=&Start\n"
        "TT_IDOK=Starts the search\n"
        "TT_IDCANCEL=\n"
        "TX_IDC_UNKNOWN_SYMBOL=skipped\n"
        "TX_IDC_NOT_IN_DIALOG=skipped\n"
        "XX_IDCANCEL=other beginnings are ignored\n"
        "TX=too short\n");
    // The umlauts are UTF-8 bytes. A hex escape takes in every hex digit that follows it, so a
    // letter from a to f right after one would need a split literal; here h, n, s and t end the
    // escapes.
    Put("german.ini",
        "[DLG_IDD_TEST]\n"
        "TITLE=Sendersuche\n"
        "TX_IDC_LABEL=Sender auf dem gew\xC3\xA4hlten Empf\xC3\xA4nger suchen.\n"
        "TX_IDC_GROUP=Optionen\n"
        "TX_IDC_CHECK=&Verschl\xC3\xBCsselte Sender auch\n"
        "TX_IDOK=&Starten\n"
        "TX_IDCANCEL=Abbrechen\n"
        "TT_IDOK=Startet die Suche\n"
        "TT_IDCANCEL=Schlie\xC3\x9Ft den Dialog\n");
    // Both entries count as usable languages. A fatal failure here keeps gtest from running the
    // test body.
    ASSERT_EQ(m_lang.InitWithFolder(Folder(), "telvana"), 2);
  }

  static std::unique_ptr<QApplication> s_app;
  CLangMaster m_lang;
};
std::unique_ptr<QApplication> LangDialogTest::s_app;

TEST_F(LangDialogTest, DialogIsTranslatedByControlId) {
  TestDialog dialog;
  ASSERT_EQ(m_lang.LocalizeDialog("DLG_IDD_TEST", &dialog.table, &dialog.toolTips), TRUE);
  EXPECT_EQ(dialog.window.windowTitle(), "Channel search");
  EXPECT_EQ(dialog.label->text(), "Search for services on the selected receiver.");
  EXPECT_EQ(dialog.group->title(), "Options");
  // The ampersand has to arrive unchanged, since Qt reads it as the mark of the shortcut letter.
  EXPECT_EQ(dialog.check->text(), "&Encrypted services too");
  EXPECT_EQ(dialog.ok->text(), "&Start");
  EXPECT_EQ(dialog.cancel->text(), "Cancel") << "no TX line: the resource text stays";
  EXPECT_EQ(ToolTipControl::GetToolText(dialog.ok), "Starts the search");
  EXPECT_EQ(ToolTipControl::GetToolText(dialog.cancel), "") << "an empty TT line removes it";
  EXPECT_TRUE(dialog.toolTips.IsActive());
}

// The second pass works on widgets that already carry English texts, so it can't depend on the
// original wording. It also brings back the Cancel tooltip that the empty English line had
// removed.
TEST_F(LangDialogTest, SwitchingTheLanguageTranslatesAgain) {
  TestDialog dialog;
  ASSERT_EQ(m_lang.LocalizeDialog("DLG_IDD_TEST", &dialog.table, &dialog.toolTips), TRUE);
  ASSERT_EQ(m_lang.SetCurLanguage(1), TRUE);
  ASSERT_EQ(m_lang.LocalizeDialog("DLG_IDD_TEST", &dialog.table, &dialog.toolTips), TRUE);
  EXPECT_EQ(dialog.window.windowTitle(), "Sendersuche");
  EXPECT_EQ(dialog.label->text().toStdString(),
            "Sender auf dem gew\xC3\xA4hlten Empf\xC3\xA4nger suchen.");
  EXPECT_EQ(dialog.cancel->text(), "Abbrechen");
  EXPECT_EQ(ToolTipControl::GetToolText(dialog.cancel), "Schlie\xC3\x9Ft den Dialog");

  // The lead looks at this picture of the translated dialog.
  dialog.window.resize(dialog.window.sizeHint().expandedTo(QSize(380, 0)));
  testing_support::SaveScreenshot(dialog.window, "lang-dialog");
}

// The picture check fails a window with nothing on it and one too small to show anything.
TEST_F(LangDialogTest, ScreenshotsOfBlankOrNarrowWindowsFail) {
  QWidget blank;
  blank.resize(300, 200);
  // The macro passes only if the statement gives exactly one non-fatal failure whose message
  // contains the given text.
  EXPECT_NONFATAL_FAILURE(testing_support::SaveScreenshot(blank, "check-blank"), "is blank");
  QImage stripes(60, 200, QImage::Format_RGB32);  // plenty to see, but too narrow
  // Blocks three pixels wide swap colour on every row: x 0 to 2 is black at y=0 and white at y=1.
  // The picture is far from blank, so only its width can fail.
  for (int y = 0; y < stripes.height(); ++y)
    for (int x = 0; x < stripes.width(); ++x)
      stripes.setPixel(x, y, (x / 3 + y) % 2 ? 0xFFFFFF : 0);
  QLabel narrow;
  narrow.setPixmap(QPixmap::fromImage(stripes));
  narrow.resize(stripes.size());
  EXPECT_NONFATAL_FAILURE(testing_support::SaveScreenshot(narrow, "check-narrow"), "image.width()");
}

TEST_F(LangDialogTest, BarsCollectTheirTooltipsIntoAMap) {
  TestDialog dialog;
  // The entry 77 must be gone afterwards: the map is replaced, not added to.
  std::map<UINT, std::string> map{{77, "stale"}};
  ASSERT_EQ(m_lang.LocalizeDialogEx("dlg_idd_test", &dialog.table, nullptr, &map), TRUE);
  // An empty TT line still gives an entry, so the owner of the map can tell "no tooltip" from "not
  // mentioned".
  EXPECT_EQ(map, (std::map<UINT, std::string>{{IDC_OK, "Starts the search"}, {IDC_CANCEL, ""}}));
  EXPECT_EQ(ToolTipControl::GetToolText(dialog.ok), "") << "the map takes the texts instead";
  EXPECT_EQ(ToolTipControl::GetToolText(dialog.cancel), "resource tooltip");
  EXPECT_EQ(dialog.ok->text(), "&Start");
}

TEST_F(LangDialogTest, NothingChangesWithoutLanguagesSectionOrDialog) {
  TestDialog dialog;
  EXPECT_EQ(m_lang.LocalizeDialog("DLG_IDD_TEST", nullptr, &dialog.toolTips), FALSE);
  EXPECT_EQ(m_lang.GetCurLanguage(), 0) << "a missing dialog does not lose the choice";

  // A section missing from the language file is no error: the call returns TRUE and the texts
  // stay.
  EXPECT_EQ(m_lang.LocalizeDialog("DLG_IDD_MISSING", &dialog.table, &dialog.toolTips), TRUE);
  EXPECT_EQ(dialog.window.windowTitle(), "Dialog");

  // Never initialised, so it has no language to translate into and returns FALSE.
  CLangMaster none;
  EXPECT_EQ(none.LocalizeDialog("DLG_IDD_TEST", &dialog.table, &dialog.toolTips), FALSE);
  EXPECT_EQ(dialog.ok->text(), "OK");
  EXPECT_EQ(ToolTipControl::GetToolText(dialog.cancel), "resource tooltip");
}

}  // namespace
