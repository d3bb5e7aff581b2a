// The main window's parts around the panes: the sound mixer it opens, the about box it shows and
// the pane sizes it keeps in the settings.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "app/AboutDlg.h"
#include "app/SplitterFrame.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/CommandCodes.h"
#include "settings/SoundMixerApi.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"

namespace shell_test {
namespace {

// A mixer that records the window it is opened with and answers as the test says.
class RecordingMixer : public ISoundMixer {
 public:
  // Static because the settings build the mixer through Make, so a test never holds the object
  // itself. Both values outlive a single test: SetUp clears the list, and a test that changes
  // s_opens has to put it back.
  static inline std::vector<IMainFrame*> s_windows;
  static inline BOOL s_opens = TRUE;
  static std::unique_ptr<ISoundMixer> Make(CProgramServices&) { return std::make_unique<RecordingMixer>(); }

  // The window is noted before the answer is given, so an opening that fails is counted as well.
  BOOL Init(IMainFrame* window) override {
    s_windows.push_back(window);
    return s_opens;
  }
  void SetVolume(DWORD) override {}
  void GetVolume(BYTE& left, BYTE& right) override { left = right = 0; }
  BOOL GetMute() const override { return FALSE; }
  BOOL SetMute(BOOL) override { return TRUE; }
  MixerChange MatchControlChange(uint64_t, int64_t) const override { return MIXER_CHANGE_NONE; }
};

class MixerFrameTest : public ShellTest {
 protected:
  // The settings are remade after the base SetUp and before a test makes its frame, because the
  // frame asks for its mixer while it is being made. Clearing the list keeps windows of an earlier
  // test out of the count.
  void SetUp() override {
    ShellTest::SetUp();
    RemakeSettingsWithMixer(&RecordingMixer::Make);
    RecordingMixer::s_windows.clear();
  }
};

TEST_F(MixerFrameTest, FrameOpensTheMixerWithItselfAsWindow) {
  for (BOOL opens : {TRUE, FALSE}) {
    RecordingMixer::s_windows.clear();
    RecordingMixer::s_opens = opens;
    testing_support::TraceCapture trace;
    MakeFrame();
    ASSERT_EQ(RecordingMixer::s_windows.size(), 1u) << opens;
    // The cast gives the address of the interface part of the frame, which is what Init receives
    // and which can differ from the address of the whole object.
    EXPECT_EQ(RecordingMixer::s_windows[0], static_cast<IMainFrame*>(m_main.get()));
    // A machine without a mixer still gets its window.
    EXPECT_EQ(trace.Contains("the sound mixer does not open"), !opens);
    // The frame goes at the end of each pass, so that the next MakeFrame starts without one and
    // opens the mixer anew.
    m_main.reset();
  }
  // The last pass leaves FALSE in the static, which later tests in the same process would
  // otherwise inherit.
  RecordingMixer::s_opens = TRUE;
}

TEST_F(ShellTest, FrameWithoutMixerIsMade) {
  // The plain fixture comes without a mixer. This is checked first, as the test would prove
  // nothing if one were there.
  ASSERT_EQ(glbSettings->GetSoundMixer(), nullptr);
  MakeFrame();
  EXPECT_NE(m_main->GetTelvanaView(), nullptr);
}

TEST_F(ShellTest, AboutCommandShowsTheTranslatedAboutBoxModally) {
  MakeFrame();
  m_main->show();
  std::string caption, versionText, version, name;
  bool modal = false, logo = false;
  // ExecCommand does not return while the modal box is open, so the checks are queued before it
  // and run inside the box's own event loop. They copy what they see into locals, which are
  // compared once the box is closed.
  QTimer::singleShot(0, [&] {
    auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    modal = about->isModal();
    caption = about->windowTitle().toStdString();
    // The text is read as a Qt property by name, which works without knowing the widget class
    // behind the control id.
    versionText = about->Controls().Find(IDC_ABOUT_VERSION_TEXT)->property("text").toString()
                      .toStdString();
    version = about->VersionLabel()->text().toStdString();
    name = about->NameLabel()->text().toStdString();
    logo = !about->LogoLabel()->pixmap().isNull();
    testing_support::SaveScreenshot(*about, "telvana_about");
    // This ends the modal loop. Without it ExecCommand below would wait for a user.
    about->accept();
  });
  m_main->ExecCommand(CMainFrame::ID_APP_ABOUT);
  EXPECT_TRUE(modal);
  EXPECT_EQ(caption, "About Telvana") << "the caption comes from the language file";
  EXPECT_EQ(versionText, "Version");
  // The pattern is tied to the start only: "5.1" and "5.1.2" both match, while "v5.1" does not.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+").match(QString::fromStdString(version)).hasMatch())
      << version;
  EXPECT_EQ(name, "Telvana");
  EXPECT_TRUE(logo);
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty()) << "the about command has its handler";
}

// The mode handed to BuildDockMenu with the language key expected for the first entry. Mode 0
// offers to undock, modes 1 and 2 offer to dock again.
struct MenuCase {
  int mode;
  const char* dockKey;
};

TEST_F(ShellTest, DockMenuOffersTheOtherPlaceFullScreenThePicturesAndTheParameters) {
  // Two receivers, so that slots 1 and 2 can each hold a digital graph at the end of the test.
  AddReceiver(1);
  AddReceiver(1);
  MakeFrame();
  const MenuCase cases[] = {{0, "IDS_MENU_DOCK_OFF_WND"}, {1, "IDS_MENU_DOCK_ON_WND"},
                            {2, "IDS_MENU_DOCK_ON_WND"}};
  for (const MenuCase& c : cases) {
    std::unique_ptr<QMenu> menu = m_main->BuildDockMenu(c.mode);
    const QList<QAction*> items = menu->actions();
    // Separators count as actions: four entries and two separators make six, with the separators
    // at 2 and 4. The assertion also guards the indexing that follows.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0]->text().toStdString(), Text(c.dockKey)) << c.mode;
    EXPECT_EQ(items[1]->text().toStdString(), Text("IDS_MENU_FULLSCREEN"));
    EXPECT_TRUE(items[1]->isCheckable());
    EXPECT_FALSE(items[1]->isChecked()) << "no picture is in full screen";
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text().toStdString(), Text("IDS_SHOW_HIDE_PIP"));
    EXPECT_FALSE(items[3]->isEnabled()) << "no other picture to show";
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->text().toStdString(), Text("IDS_MENU_PARAMETERS"));
    EXPECT_TRUE(items[5]->isEnabled());
  }
  // A second picture beside the current one makes the entry available.
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  EXPECT_FALSE(m_main->BuildDockMenu(0)->actions()[3]->isEnabled()) << "slot 1 is the current";
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
  // The menu is a temporary that lives to the end of this statement, so the action has to be read
  // within it. A menu built earlier is no use here, as the entry's state is set when the menu is
  // built.
  EXPECT_TRUE(m_main->BuildDockMenu(0)->actions()[3]->isEnabled());
}

TEST_F(ShellTest, DockMenuChoicesRunTheirCommands) {
  AddReceiver(1);
  AddReceiver(1);
  MakeFrame();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
  // One command serves both directions: the first call takes the picture of slot 2 off, the second
  // one below brings it back.
  m_main->OnDockMenuChoice(CMainFrame::kMenuShowHidePip);
  EXPECT_FALSE(Demo(2)->IsVideoRendered()) << "the other picture goes off";
  m_main->OnDockMenuChoice(0);  // closed without a choice
  EXPECT_FALSE(Demo(2)->IsVideoRendered());
  m_main->OnDockMenuChoice(CMainFrame::kMenuShowHidePip);
  EXPECT_TRUE(Demo(2)->IsVideoRendered());
  EXPECT_TRUE(Demo(1)->IsVideoRendered()) << "the current picture stays";
}

TEST_F(ShellTest, RightClickOnTheDockedPictureOpensTheMenu) {
  MakeFrame();
  m_main->show();
  QApplication::processEvents();
  std::vector<std::string> texts;
  // The click below blocks while the popup is open, so the menu is read and answered from a timer
  // queued beforehand. If the timer found no menu, texts stays empty and the size check after the
  // click fails.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
    testing_support::SaveScreenshot(*menu, "telvana_dock_menu");
    // The user's choice: the first entry, taken with the Return key.
    menu->setActiveAction(menu->actions()[0]);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return triggers the active action and closes the popup, which lets the click return.
    QApplication::sendEvent(menu, &press);
  });
  Click(m_main->VideoWnd(0), Qt::RightButton);
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], Text("IDS_MENU_DOCK_OFF_WND"));
  EXPECT_EQ(texts[5], Text("IDS_MENU_PARAMETERS"));
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty()) << "the choice reached its handler";
}

class SplitTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The stored sizes are in place before MakeFrame, since the frame reads them while it starts.
    // Both panes are switched on so that both dividers have two visible sides.
    glbSettings->MainRect = {30, 40, 830, 640};
    glbSettings->LeftSplit = 480;
    glbSettings->TreeSplit = 230;
    glbSettings->DockSplit = 400;
    glbSettings->InfoSplit = 110;
    glbSettings->TreeMain = 1;
    glbSettings->InfoMain = 1;
    MakeFrame();
    m_main->show();
    // The layout settles only when the pending events have run; before that the splitters may
    // report sizes that do not hold.
    QApplication::processEvents();
  }
  // The outer splitter has the video side at 0 and the tree at 1, the inner one the video rows at
  // 0 and the info pane at 1.
  int Tree() const { return m_main->OuterSplitter()->sizes()[1]; }
  int Info() const { return m_main->InnerSplitter()->sizes()[1]; }
  int Video() const { return m_main->OuterSplitter()->sizes()[0]; }
  int VideoRows() const { return m_main->InnerSplitter()->sizes()[0]; }
};

TEST_F(SplitTest, StoredPaneSizesAreRestoredAtStart) {
  EXPECT_EQ(Tree(), 230);
  EXPECT_EQ(Info(), 110);
  // The video takes the rest, and that is what the settings hold.
  EXPECT_EQ(glbSettings->LeftSplit, Video());
  EXPECT_EQ(glbSettings->DockSplit, VideoRows());
  EXPECT_GT(Video(), 0);
}

TEST_F(SplitTest, SizingTheWindowKeepsThePaneSizes) {
  // Both sizes are applied to the same window, so the second pass also shows that what the first
  // one wrote back to the settings does not make the panes drift.
  for (QSize size : {QSize(1000, 700), QSize(700, 560)}) {
    m_main->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(Tree(), 230) << size.width();
    EXPECT_EQ(Info(), 110) << size.height();
    EXPECT_EQ(glbSettings->LeftSplit, Video());
    EXPECT_EQ(glbSettings->DockSplit, VideoRows());
  }
}

TEST_F(SplitTest, DraggedDividerIsStoredAndKept) {
  CSplitterFrame* outer = m_main->OuterSplitter();
  const int total = Video() + Tree();
  // The two sizes add up to the current total, because QSplitter would otherwise spread the
  // difference over the panes. With a total of 700 this gives 400 and 300.
  outer->setSizes({total - 300, 300});
  // setSizes moves the divider without a mouse, so the end of the drag is reported by hand before
  // the settings are compared.
  outer->StopTracking(TRUE);
  EXPECT_EQ(glbSettings->TreeSplit, 300);
  EXPECT_EQ(glbSettings->LeftSplit, total - 300);
  CSplitterFrame* inner = m_main->InnerSplitter();
  const int rows = VideoRows() + Info();
  inner->setSizes({rows - 150, 150});
  inner->StopTracking(TRUE);
  EXPECT_EQ(glbSettings->InfoSplit, 150);
  // The window grows in both directions after the drag; the extra room has to go to the video, not
  // to the panes just sized.
  m_main->resize(m_main->width() + 120, m_main->height() + 60);
  QApplication::processEvents();
  EXPECT_EQ(Tree(), 300);
  EXPECT_EQ(Info(), 150);
}

TEST_F(SplitTest, HiddenPaneKeepsItsSizeForWhenItShowsAgain) {
  m_main->ExecCommand(CMD_TREEOFF);
  m_main->ExecCommand(CMD_INFOOFF);
  // Sizing while both panes are off is the critical step: QSplitter reports 0 for a hidden widget,
  // and that 0 must not reach the stored 230 and 110.
  m_main->resize(m_main->width() + 80, m_main->height() + 40);
  QApplication::processEvents();
  EXPECT_EQ(glbSettings->TreeSplit, 230);
  EXPECT_EQ(glbSettings->InfoSplit, 110);
  m_main->ExecCommand(CMD_TREEON);
  m_main->ExecCommand(CMD_INFOON);
  QApplication::processEvents();
  EXPECT_EQ(Tree(), 230);
  EXPECT_EQ(Info(), 110);
}

}  // namespace
}  // namespace shell_test
