// The main window: placement, panes and video windows, the worker's start, the close with and
// without a recording or a cancelled question, and a picture of the window playing a demo
// service.
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "app/LeftBar.h"
#include "foundation/system/MailboxWriter.h"
#include "app/TelvanaView.h"
#include "channels/ChannelTree.h"
#include "channels/InputItemList.h"
#include "channels/PlayItem.h"
#include "app/WindowBar.h"
#include "seams/CommandCodes.h"
#include "ui/WinXPButton.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"

namespace shell_test {
namespace {

using Answer = CTelvanaDoc::Answer;

struct PlaceCase {
  WindowRect saved;
  bool kept;
};

TEST_F(ShellTest, SavedRectangleIsUsedOnlyWhenOnScreen) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const PlaceCase cases[] = {
      {{30, 40, 530, 440}, true},
      {{-5, 40, 495, 440}, false},
      {{screen.width() - 50, 40, screen.width() + 450, 440}, false},
      {{30, screen.height() - 50, 530, screen.height() + 350}, false},
  };
  for (const PlaceCase& c : cases) {
    glbSettings->MainRect = c.saved;
    MakeFrame();
    const QRect got = m_main->geometry();
    if (c.kept) {
      EXPECT_EQ(got, QRect(30, 40, 500, 400));
    } else {
      EXPECT_EQ(got.topLeft(), QPoint(10, 10)) << c.saved.left;
      EXPECT_EQ(got.width(), std::min(screen.width() - 10, 1000));
      EXPECT_EQ(got.height(), std::min(screen.height() - 10, 720));
    }
    m_main.reset();
  }
}

TEST_F(ShellTest, FrameHasItsPanesBarsAndVideoWindows) {
  glbSettings->InfoMain = 0;
  glbSettings->ShowRadio = 7;
  MakeFrame();
  EXPECT_EQ(glbSettings->ProgramServices().m_pMainFrame.load(), static_cast<IMainFrame*>(m_main.get()));
  EXPECT_NE(m_main->GetTelvanaView(), nullptr);
  EXPECT_NE(m_main->LeftBar(), nullptr);
  EXPECT_NE(m_main->WindowBar(), nullptr);
  EXPECT_EQ(m_main->VideoWnd(0)->GetMode(), CVideoWnd::MODE_DOCKED);
  for (int pip = 1; pip <= 4; ++pip) {
    EXPECT_EQ(m_main->VideoWnd(pip)->GetMode(), CVideoWnd::MODE_PIP);
    EXPECT_EQ(m_main->VideoWnd(pip)->parentWidget(), m_main->VideoWnd(0));
  }
  EXPECT_EQ(glbSettings->InfoMain, 0);
  EXPECT_EQ(glbSettings->ShowRadio, 0) << "a filter setting other than 1 becomes 0";
  EXPECT_EQ(m_main->GetDisplayMode(), 1);
  EXPECT_TRUE(m_main->IsDockSlotDocked(0));
  EXPECT_EQ(m_main->DockSlotWindow(0), m_main->VideoWnd(0));
  m_main.reset();
  EXPECT_EQ(glbSettings->ProgramServices().m_pMainFrame.load(), nullptr);
}

TEST_F(ShellTest, WorkerStartsAfterInitAndKeepsTheSize) {
  MakeFrame();
  m_main->show();
  const QSize size = m_main->size();
  // It waits in the start-up state until the application has started.
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return m_main->Checks().GetWorkerState() == CPeriodicChecks::WORKER_STARTUP; }));
  m_slots->m_bInitDone = 1;
  ASSERT_TRUE(
      graph_test::WaitUntil([&] { return m_main->Checks().GetWorkerState() >= CPeriodicChecks::WORKER_A; }));
  QApplication::processEvents();
  EXPECT_EQ(m_main->size(), size);
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty()) << "1030 is taken without action";
}

TEST_F(ShellTest, UnknownMessagesWaitAndUnknownCommandsAreRefused) {
  MakeFrame();
  // A message no handler knows waits in the queue, in order of arrival.
  constexpr UINT kStrangeMessage = 0xBEEF;
  ASSERT_TRUE(m_main->PostFrameMessage(kStrangeMessage, 1, 2));
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty()) << "posted, not yet handled";
  QApplication::processEvents();
  EXPECT_EQ(m_main->Commands().PendingCommands(), std::vector<UINT>({kStrangeMessage}));
  // A command code no handler knows is refused and kept nowhere.
  EXPECT_EQ(m_main->Commands().DispatchCommand(1037), -1);
  EXPECT_EQ(m_main->Commands().PendingCommands(), std::vector<UINT>({kStrangeMessage}));
  m_main->ExecCommand(CMD_TREEOFF);
  EXPECT_EQ(glbSettings->TreeMain, 0);
}

TEST_F(ShellTest, TheParameterCommandOpensOneDialogBesideTheWindow) {
  MakeFrame();
  // The user picks the entry of the main window's menu, as its tray icon shows it.
  auto choose = [this] {
    std::unique_ptr<QMenu> menu = m_main->BuildTrayMenu();
    for (QAction* action : menu->actions())
      if (action->text().toStdString() == Text("IDS_MENU_PARAMETERS"))
        m_main->OnTrayMenuChoice(action->data().toInt());
  };
  choose();
  IParameterDlg* dialog = glbSettings->ProgramServices().m_pParamDlg.load();
  ASSERT_NE(dialog, nullptr);
  choose();  // open already: shown again, not made twice
  EXPECT_EQ(glbSettings->ProgramServices().m_pParamDlg.load(), dialog);
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty());
  auto* widget = dynamic_cast<QWidget*>(dialog);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());
  testing_support::SaveScreenshot(*widget, "telvana_parameter_dialog_from_menu");
  widget->close();
  ASSERT_TRUE(graph_test::WaitUntil([] { return glbSettings->ProgramServices().m_pParamDlg.load() == nullptr; }));
}

// Without a tray icon (the video in the main window, or a desktop without a tray) the dialog
// is reached by a right click on the picture, as the user does it.
TEST_F(ShellTest, ARightClickOnTheDockedPictureOpensTheParameterDialog) {
  MakeFrame();
  m_main->show();
  QWidget* picture = m_main->VideoWnd(0);
  ASSERT_TRUE(picture->isVisible());
  bool picked = false;
  QTimer pick;
  pick.setInterval(20);
  QObject::connect(&pick, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    pick.stop();
    testing_support::SaveScreenshot(*menu, "telvana_picture_menu");
    for (QAction* action : menu->actions()) {
      if (action->text().toStdString() != Text("IDS_MENU_PARAMETERS")) continue;
      const QPoint at = menu->actionGeometry(action).center();
      Mouse(menu, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
      Mouse(menu, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
      Mouse(menu, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
      picked = true;
    }
    if (!picked) menu->close();
  });
  pick.start();
  Click(picture, Qt::RightButton);
  ASSERT_TRUE(picked) << "the picture's menu has no parameter entry";
  IParameterDlg* dialog = glbSettings->ProgramServices().m_pParamDlg.load();
  ASSERT_NE(dialog, nullptr);
  auto* widget = dynamic_cast<QWidget*>(dialog);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());
  EXPECT_EQ(m_main->GetVideoWndMode(), 0) << "the picture stays docked";
  widget->close();
  ASSERT_TRUE(graph_test::WaitUntil(
      [] { return glbSettings->ProgramServices().m_pParamDlg.load() == nullptr; }));
}

class CloseTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddReceiver(1);
    AddReceiver(1);
    m_list = glbSettings->m_strListFile;
    WriteFile(m_list, "old list");
    glbSettings->m_bStartupPhase = 0;
    MakeFrame();
    m_doc->SetSaveQuestion([this] {
      ++m_asked;
      return m_answer;
    });
    ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
    ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
    m_main->show();
    QApplication::processEvents();
  }
  bool Running() {
    return m_slots->GetPipGraph(1) && m_slots->GetPipGraph(2) && m_main->Checks().IsWorkerRunning() &&
           !glbSettings->m_bClosing && m_main->isVisible();
  }

  std::string m_list;
  Answer m_answer = Answer::Save;
  int m_asked = 0;
};

TEST_F(CloseTest, RecordingGraphKeepsTheWindowOpen) {
  Demo(2)->MarkRecordStarted("/tmp/recording.ts");
  testing_support::TraceCapture trace;
  EXPECT_FALSE(m_main->close());
  EXPECT_TRUE(trace.Contains("Info: Don't close app while recording!"));
  EXPECT_TRUE(Running());
  EXPECT_EQ(m_asked, 0);
  EXPECT_EQ(m_tree.m_saves, 0);
  Demo(2)->MarkRecordStopped();
}

TEST_F(CloseTest, ACloseDuringACommandWaitsUntilTheCommandHasReturned) {
  auto* graph = dynamic_cast<SlotGraph*>(glbSettings->ProgramServices().GetCurrentGraph(FALSE));
  ASSERT_NE(graph, nullptr);
  graph->MarkRecordStarted("/tmp/recording.ts");
  // The recording has stopped and the graph is still being set going again when a close
  // request comes in (the command's waits let it in): the graph must outlive the command.
  bool closedInside = true;
  graph->m_afterRecordSwitch = [&] {
    closedInside = m_main->close();
    EXPECT_TRUE(Running());
  };
  m_main->ExecCommand(CMD_RECORDSTOP);
  EXPECT_FALSE(closedInside);
  EXPECT_FALSE(graph->IsRecording());
  ASSERT_TRUE(graph_test::WaitUntil([&] {
    QApplication::processEvents();
    return m_main->IsClosed();
  }));
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
}

TEST_F(CloseTest, CancelledQuestionKeepsEverythingRunning) {
  glbSettings->SaveListAllways = 0;
  m_answer = Answer::Cancel;
  EXPECT_FALSE(m_main->close());
  EXPECT_EQ(m_asked, 1);
  EXPECT_TRUE(Running());
  EXPECT_EQ(glbSettings->m_bStartupPhase, 0);
  EXPECT_EQ(m_tree.m_saves, 0);
  EXPECT_EQ(ReadText(m_list), "old list");
  // A later close that goes ahead still saves what the tree holds.
  m_answer = Answer::Save;
  EXPECT_TRUE(m_main->close());
  EXPECT_EQ(ReadText(m_list), "new list");
}

TEST_F(CloseTest, AcceptedCloseStopsFreesAndSaves) {
  glbSettings->SaveListAllways = 1;
  EXPECT_TRUE(m_main->close());
  EXPECT_EQ(m_asked, 0) << "the list is always saved";
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
  EXPECT_EQ(m_slots->GetPipGraph(2), nullptr);
  EXPECT_FALSE(m_main->Checks().IsWorkerRunning());
  EXPECT_EQ(glbSettings->m_bClosing, 1);
  EXPECT_EQ(glbSettings->m_bStartupPhase, 1);
  EXPECT_EQ(ReadText(m_list), "new list");
  EXPECT_EQ(ReadText(m_list + ".bak"), "old list");
}

TEST_F(CloseTest, DiscardedListIsNotWritten) {
  glbSettings->SaveListAllways = 0;
  m_answer = Answer::Discard;
  EXPECT_TRUE(m_main->close());
  EXPECT_EQ(m_tree.m_saves, 0);
  EXPECT_EQ(ReadText(m_list), "old list");
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr);
}

TEST_F(CloseTest, MailboxReaderTakesJobsUntilTheClose) {
  CCmdLineParams job("010100");  // receiver family 1, index 0
  job.m_strProductKey = "_BDA";
  job.m_strServiceKey = "00010002000300000130";
  ASSERT_EQ(PostMailboxJob(job), MailboxWrite::Written);
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return m_main->Jobs().CurrentJob().m_strServiceKey == job.m_strServiceKey; }));
  EXPECT_TRUE(m_main->Jobs().IsMailboxReaderRunning());
  EXPECT_TRUE(m_main->close());
  EXPECT_FALSE(m_main->Jobs().IsMailboxReaderRunning()) << "a later job stays in the mailbox";
}

// The channel list the frame's own tree reads at start and writes at the close: the receiver's
// default list stands in for the user's.
class ListSaveTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddReceiver(1);
    glbSettings->SaveListAllways = 1;
    m_list = glbSettings->m_strListFile;
    m_good = ReadText(std::string(LUMIVOX_PROGRAM_DIR) + "/TreeList-t.BDA");
    ASSERT_GT(m_good.size(), 100u);
    MakeFrame();
    m_channels = dynamic_cast<CChannelTree*>(m_main->GetBDATreeView());
    ASSERT_NE(m_channels, nullptr);
    glbSettings->ProgramServices().m_pTreeView = m_main->GetBDATreeView();
  }
  void TearDown() override {
    glbSettings->TakeDamagedLists();
    ShellTest::TearDown();
  }
  // The services of the hidden digital root (providers and their services).
  static size_t Services(const CChannelTree& tree) {
    const CTreeNode* digital = tree.GetNodeHidden(ITEM_DIGITAL);
    size_t count = 0;
    if (digital)
      for (const auto& provider : digital->children) count += 1 + provider->children.size();
    return count;
  }
  static size_t Children(const CChannelTree& tree, int type) {
    const CTreeNode* root = tree.GetNodeHidden(type);
    return root ? root->children.size() : 0;
  }

  std::string m_list;
  std::string m_good;
  CChannelTree* m_channels = nullptr;
};

TEST_F(ListSaveTest, TheCloseKeepsTheServicesAndLeavesInputsAndFilesOut) {
  WriteFile(m_list, m_good);
  ASSERT_TRUE(m_doc->OnOpenDocument(m_list));
  const size_t services = Services(*m_channels);
  ASSERT_GT(services, 1u);
  // What the start adds: the video inputs and a recording of the media folder.
  m_channels->NewInputRootHidden();
  CInputItemList(*m_channels).AddInputItems();
  m_channels->InsertHidden(m_channels->NewPlayRootHidden(),
                           std::make_shared<CPlayItem>(BMP_PLAY_FILE, "Clip", "/v/clip.ts", TRUE,
                                                       TRUE));
  ASSERT_EQ(Children(*m_channels, ITEM_PLAY), 1u);
  m_main->show();
  ASSERT_TRUE(m_main->close());

  CChannelTree read{glbSettings->ProgramServices()};
  ASSERT_TRUE(read.LoadListFile(m_list));
  EXPECT_EQ(Services(read), services);
  EXPECT_NE(read.GetNodeHidden(ITEM_PLAY), nullptr) << "the roots stay";
  EXPECT_EQ(Children(read, ITEM_PLAY), 0u) << "found again at the next start";
  EXPECT_EQ(Children(read, ITEM_INPUT), 0u);
  EXPECT_EQ(ReadText(m_list + ".bak"), m_good);
}

TEST_F(ListSaveTest, AListThatCannotBeReadWholeOutlivesTheSavesAfterIt) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t servicesRead;  // what the tree keeps of it
  };
  std::string unknown = m_good;
  unknown[20] = 7;  // the first node's item type
  const Case cases[] = {
      // The default list is Digital TV with a provider node of three services: the cut takes
      // the last service.
      {"cut by seven bytes", m_good.substr(0, m_good.size() - 7), 3},
      {"an unknown item type first", unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a backup to take its place, the part read stays.
    for (const char* suffix : {".damaged", ".bak"}) std::filesystem::remove(m_list + suffix);
    WriteFile(m_list, c.bytes);
    EXPECT_FALSE(m_doc->OnOpenDocument(m_list));
    EXPECT_EQ(Services(*m_channels), c.servicesRead);
    const std::vector<CBDASettings::KeptList> kept = glbSettings->TakeDamagedLists();
    ASSERT_EQ(kept.size(), 1u) << "the user is told of it";
    EXPECT_EQ(kept[0].copy, m_list + ".damaged");
    EXPECT_EQ(kept[0].standIn, CBDASettings::ListStandIn::PartRead);
    // Two saves later, the file is still there as it was, and never became the backup.
    EXPECT_TRUE(m_doc->SaveModified());
    EXPECT_FALSE(std::filesystem::exists(m_list + ".bak"));
    EXPECT_TRUE(m_doc->SaveModified());
    EXPECT_EQ(ReadText(m_list + ".damaged"), c.bytes);
    EXPECT_NE(ReadText(m_list + ".bak"), c.bytes);
    // The same damage read again is not kept or told twice.
    std::filesystem::remove(m_list + ".bak");
    WriteFile(m_list, c.bytes);
    EXPECT_FALSE(m_doc->OnOpenDocument(m_list));
    EXPECT_TRUE(glbSettings->TakeDamagedLists().empty());
    EXPECT_FALSE(std::filesystem::exists(m_list + ".damaged.1"));
  }
}

TEST_F(ShellTest, MainWindowPlayingADemoService) {
  AddReceiver(1);
  glbSettings->MainRect = {20, 20, 1020, 740};
  MakeFrame();
  m_main->show();
  QApplication::processEvents();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  graph_test::DemoGraph* graph = Demo(1);
  ASSERT_TRUE(graph_test::WaitUntil([&] { return graph->Frames() > 25; }));
  // The picture check measures the ratio and fits the docked window to it.
  graph->GetPreferredAspectRatio(nullptr, TRUE);
  ASSERT_TRUE(graph_test::WaitUntil([&] {
    return glbSettings->m_nAspectX > 1 && graph->Frames() > 50;
  }));
  QApplication::processEvents();
  const QImage picture = m_main->grab().toImage();
  testing_support::SavePicture(picture, QSize(1000, 720), "telvana_main_window");
  // The picture sits in the video view, centred at its ratio.
  auto* view = static_cast<CTelvanaView*>(m_main->GetTelvanaView());
  const QRect window = m_main->VideoWnd(0)->geometry();
  EXPECT_LE(std::abs(window.center().x() - view->rect().center().x()), 1);
  EXPECT_LE(std::abs(window.center().y() - view->rect().center().y()), 1);
  EXPECT_TRUE(window.width() == view->width() || window.height() == view->height());
}

}  // namespace
}  // namespace shell_test
