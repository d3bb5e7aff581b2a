// The pages' pictures: the remote-control models of "Restore Default", the guide page's filter
// buttons and the layout page's flag, each checked against the picture it must show, with a
// screenshot to look at.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <fstream>
#include <utility>

#include "platform/ui/ToolTipControl.h"
#include "resources/pictures/Pictures.h"
#include "settings/pages/CfgEpg.h"
#include "settings/pages/CfgLayoutDlg.h"
#include "settings/pages/CfgRemoteDlg.h"
#include "settings/pages/CfgRemoteSelectionDlg.h"
#include "tests/settings/CfgTestSupport.h"

namespace cfg_test {
namespace {

// Icons are compared pixel by pixel, so both sides have to be drawn at the same size.
const QSize kRemoteSize(64, 160);

// Renders an icon to pixels in one fixed format. Images in different formats do not compare equal,
// even when they look the same.
QImage Drawn(const QIcon& icon, const QSize& size, QIcon::Mode mode = QIcon::Normal) {
  return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The reference image for a picture id, drawn through the same steps as the icon under test.
QImage Picture(unsigned id, const QSize& size) { return Drawn(LoadPicture(id), size); }

class CfgPicturesTest : public CfgTest {};

TEST_F(CfgPicturesTest, EveryPictureIsShippedAndDrawn) {
  for (unsigned id : {300u, 301u, 302u, 303u, 304u, 305u, 370u, 371u, 331u, 332u, 333u, 429u,
                      430u, 461u, 470u}) {
    const QImage picture = Picture(id, QSize(48, 48));
    EXPECT_FALSE(picture.isNull()) << id;
    // More than two colours rules out a blank or single-coloured result, which a non-null image
    // alone would not.
    EXPECT_GT(ColourCount(picture), 2) << id;
  }
  // An unknown id gives an empty icon, so callers can test for it with isNull().
  EXPECT_TRUE(LoadPicture(999).isNull());
}

TEST_F(CfgPicturesTest, RemoteModelsArePictureButtonsAndOnlyTheyChangeTheChoice) {
  glbSettings->RCType = 4;
  glbSettings->Visible = 0;
  glbSettings->ColorToolTip = 0x0080FF;  // 0x00BBGGRR: orange
  CCfgRemoteSelectionDlg dialog;
  // Pairs each model type with its picture id. The numbers do not run in parallel, so the table
  // cannot be replaced by an offset.
  const std::pair<int, unsigned> models[] = {{1, 333}, {2, 332}, {3, 331}, {4, 429},
                                             {7, 430}, {5, 461}, {6, 470}};
  std::vector<QImage> seen;
  for (auto [type, bitmap] : models) {
    SCOPED_TRACE(type);
    QToolButton* button = dialog.Button(type);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    const QImage shown = Drawn(button->icon(), kRemoteSize);
    EXPECT_EQ(shown, Picture(bitmap, kRemoteSize));
    for (const QImage& other : seen) EXPECT_NE(shown, other) << "each model looks different";
    seen.push_back(shown);
    // The buttons carry no text, which leaves the tooltip as the place where the model is named.
    EXPECT_EQ(platform::ToolTipControl::GetToolText(button),
              "Remote control model " + std::to_string(type));
    EXPECT_EQ(dialog.Mark(type)->isChecked(), type == 4);
    EXPECT_FALSE(dialog.Mark(type)->isEnabled()) << "only the pictures choose";
  }
  // Types outside the known range give null instead of some other model's button.
  EXPECT_EQ(dialog.Button(8), nullptr);
  EXPECT_FALSE(dialog.Button(7)->isVisibleTo(&dialog)) << "internal model";
  EXPECT_FALSE(dialog.Mark(7)->isVisibleTo(&dialog));
  // The lowest byte is red: 0x0080FF splits into red 0xFF = 255, green 0x80 = 128 and blue 0.
  // Reading it as RRGGBB would swap red and blue.
  EXPECT_NE(dialog.styleSheet().indexOf("rgb(255, 128, 0)"), -1) << "tooltip colour";

  dialog.Button(5)->click();
  EXPECT_EQ(dialog.m_nRCType, 5);
  EXPECT_TRUE(dialog.Mark(5)->isChecked());
  EXPECT_FALSE(dialog.Mark(4)->isChecked());
  EXPECT_EQ(glbSettings->RCType, 4) << "the choice counts only after OK";

  // Set before the second dialog is built, which then offers model 7 as well.
  glbSettings->Visible = 1;
  CCfgRemoteSelectionDlg internal;
  EXPECT_TRUE(internal.Button(7)->isVisibleTo(&internal));
  SaveScreenshot(internal, "cfg-remote-selection");
}

TEST_F(CfgPicturesTest, RestoreDefaultLoadsTheMapOfThePictureChosen) {
  glbSettings->RCType = 2;
  CCfgRemoteDlg page(glbSettings->ProgramServices(), CCfgRemoteDlg::MODE_REMOTE, nullptr);
  page.OnInitDialog();
  // The refusal comes first, so the second round starts from a page that has already been turned
  // down once.
  for (int answer : {CFG_IDNO, CFG_IDYES}) {
    SCOPED_TRACE(answer);
    m_answer = answer;
    SetCfgDialogHook([](QDialog* d) {
      auto* selection = dynamic_cast<CCfgRemoteSelectionDlg*>(d);
      // A dialog of another kind is dismissed, so the test cannot hang on an unexpected window.
      if (!selection) return int(QDialog::Rejected);
      selection->Button(6)->click();
      selection->accept();  // asks once more
      // Whether accept() goes through depends on m_answer, so the dialog's own result is returned
      // and not a fixed "accepted".
      return selection->result();
    });
    page.OnRestoreDefault();
  }
  EXPECT_EQ(glbSettings->RCType, 6);
  // Holds the model whose default map was built, which must be the picture clicked and not the
  // stored model 2.
  EXPECT_EQ(m_remote.m_defaultsBuilt, 6);
  // One question for each round, whichever answer was given.
  EXPECT_EQ(m_messages.size(), 2u);
}

TEST_F(CfgPicturesTest, GuideFiltersShowTheirStateAsPictures) {
  glbSettings->ShowTV = 1;
  glbSettings->ShowRadio = 0;
  glbSettings->ShowHeart = 0;
  glbSettings->ShowKey = -1;  // not chosen yet: not shown
  FakeTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  CCfgEpg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  struct Filter {
    UINT id;
    int index;
    unsigned shown, hidden;
  };
  const Filter filters[] = {{IDC_CFG_EPG_TV, CCfgEpg::FILTER_TV, 304, 305},
                            {IDC_CFG_EPG_RADIO, CCfgEpg::FILTER_RADIO, 302, 303},
                            {IDC_CFG_EPG_HEART, CCfgEpg::FILTER_HEART, 370, 371},
                            {IDC_CFG_EPG_KEY, CCfgEpg::FILTER_KEY, 300, 301}};
  const QSize size(24, 24);
  // The ASSERT inside leaves only this lambda, not the test, so the calling loop goes on with the
  // next filter.
  auto expectPictures = [&](const Filter& f, bool on) {
    auto* button = qobject_cast<QToolButton*>(page.Control(f.id));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(Drawn(button->icon(), size), Picture(on ? f.shown : f.hidden, size));
    EXPECT_EQ(Drawn(button->icon(), size, QIcon::Active), Picture(on ? f.hidden : f.shown, size))
        << "hovered or pressed, the button shows the other picture";
  };
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.id);
    const bool on = page.m_filters[size_t(f.index)] == 1;
    // Only the TV filter starts switched on; the key filter's -1 counts as off, just like 0.
    EXPECT_EQ(on, f.index == CCfgEpg::FILTER_TV);
    expectPictures(f, on);
  }
  SaveScreenshot(page, "cfg-guide-filters");
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.id);
    // Read before the click, since the click changes it and the new state must be its opposite.
    const bool on = page.m_filters[size_t(f.index)] == 1;
    qobject_cast<QToolButton*>(page.Control(f.id))->click();
    EXPECT_EQ(page.m_filters[size_t(f.index)] == 1, !on);
    expectPictures(f, !on);
  }
  EXPECT_EQ(glbSettings->ShowTV, 1) << "the filters change only the page's list";
  for (UINT hidden : {1419u, 1457u, 1458u, 3052u, 3053u})
    EXPECT_FALSE(page.Control(hidden)->isVisibleTo(&page)) << hidden;
  glbSettings->ProgramServices().m_pTreeView = nullptr;
}

TEST_F(CfgPicturesTest, LayoutPageShowsTheFlagOfTheChosenLanguage) {
  // The shipped master names the shipped flag.
  std::ifstream shipped(std::string(LUMIVOX_PROGRAM_DIR) + "/telvana.lngmm.ini");
  std::string master((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  // Checks the wording of the real file, because the test below writes its own master and would
  // not notice a change there.
  ASSERT_NE(master.find("[Icons]\n1=flg_01.svg"), std::string::npos);

  // A program folder with two languages; the second names a flag that is missing.
  const std::string folder = Folder("program");
  for (const char* name : {"telvana.rsc.ini", "telvana.english.ini", "flg_01.svg"}) {
    // Opened as binary so that the copies match the shipped files byte for byte.
    std::ifstream in(std::string(LUMIVOX_PROGRAM_DIR) + "/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << name;
    WriteFile(folder + "/" + name, bytes);
  }
  WriteFile(folder + "/telvana.lngmm.ini",
            "[Languages]\n1=English#telvana.english.ini\n2=Second#telvana.english.ini\n"
            "Current=1\n[Icons]\n1=flg_01.svg\n2=flg_02.svg\n");
  // The return value is the number of languages found in the master file.
  ASSERT_EQ(glbLangMaster.InitWithFolder(folder, "telvana"), 2);

  CCfgLayoutDlg page;
  page.OnInitDialog();
  ASSERT_TRUE(page.LanguageList()->isVisibleTo(&page));
  // The icon size depends on the platform's style, so the expected picture is drawn at whatever
  // size that style gives.
  const int iconSize = page.style()->pixelMetric(QStyle::PM_LargeIconSize);
  const QPixmap flag = page.FlagIcon()->pixmap();
  ASSERT_FALSE(flag.isNull());
  EXPECT_EQ(flag.size(), QSize(iconSize, iconSize));
  EXPECT_EQ(flag.toImage().convertToFormat(QImage::Format_ARGB32),
            Drawn(QIcon(QString::fromStdString(folder + "/flg_01.svg")),
                  QSize(iconSize, iconSize)));
  SaveScreenshot(page, "cfg-layout-flag");

  // The second language names flg_02.svg, which was not copied into the folder. Switching must
  // clear the first flag instead of leaving it beside the wrong language.
  page.LanguageList()->setCurrentIndex(1);
  EXPECT_TRUE(page.FlagIcon()->pixmap().isNull()) << "a missing flag leaves the icon empty";
  // Going back loads the first flag again, so a missing picture does not disturb later choices.
  page.LanguageList()->setCurrentIndex(0);
  EXPECT_FALSE(page.FlagIcon()->pixmap().isNull());
}

}  // namespace
}  // namespace cfg_test
