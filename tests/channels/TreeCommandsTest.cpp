// The tree's mouse commands offscreen: context menu entries and their commands, favourites,
// renaming (with the file), deleting play files, opening and closing branches, drag and drop.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "channels/AnalogItem.h"
#include "channels/BDATreeView.h"
#include "channels/PlayItem.h"
#include "foundation/LangMaster.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "ui/AskDialog.h"
#include "tests/channels/DialogTestSupport.h"
#include "tests/common/Screenshot.h"

namespace channels_test {
namespace {

namespace fs = std::filesystem;

// The main window's PID switch, remembered.
class PidFrame : public RecordingFrame {
 public:
  // Only notes the call. The item pointer is kept for comparison and not owned, so it is good only
  // while the fixture's items live.
  void ChangeItemPIDs(int kind, ITreeItem* item, BOOL ac3) override {
    m_changes.push_back({kind, item, ac3});
  }
  struct Change {
    int kind;
    ITreeItem* item;
    BOOL ac3;
  };
  std::vector<Change> m_changes;
};

// Also makes the analog folders: with BMP_FOLDER as image and channel 0 the same class serves as a
// branch.
std::shared_ptr<CAnalogItem> AnalogNode(const char* name, int channel, int image = BMP_ANALOG) {
  auto item = std::make_shared<CAnalogItem>();
  item->SetName(name);
  item->SetChannel(channel);
  item->SetImage(image);
  return item;
}

// Every test starts from the same tree: three favourite services under one provider, two analog
// folders with a channel each, and a play root with a video and an audio folder and one real file.
// Tests change the hidden tree or the settings and then call Rebuild to bring the visible tree up
// to date.
class TreeCommandsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Set after the base SetUp so that it replaces the frame installed there. The base's m_frame
    // still exists, which is why the drag test looks at the commands of both.
    glbSettings->ProgramServices().m_pMainFrame = &m_pidFrame;
    AddReceiver(true);
    glbSettings->SortList = 1;
    glbSettings->ShowHeart = 0;
    glbSettings->ExpandedMenu = 1;
    glbSettings->RenameFileDirect = 1;
    // Despite the name, 1 means deleting without a question and 0 means asking first. Tests of the
    // question set it to 0.
    glbSettings->ShowFileRemoveDlg = 1;
    m_view = std::make_unique<CBDATreeView>(ProgramServices());
    m_view->resize(300, 420);
    m_view->InitTreeCtrl();
    // Takes the place of running the menu, which would wait for a user. The entries are copied to
    // text at once because the menu is only lent for the call, and m_choice is returned as if that
    // entry had been clicked.
    m_view->m_runMenu = [this](QMenu& menu, const QPoint&) {
      m_menus.push_back(Entries(menu));
      if (!m_menuShot.empty()) testing_support::SaveScreenshot(menu, m_menuShot, {60, 40});
      return m_choice;
    };
    CTreeNode* digital = m_view->NewDigitalRootHidden();
    CTreeNode* provider = m_view->InsertHidden(digital, MakeService({"Provider", BMP_FOLDER, 0}));
    // The last number is the favourite ID. News, Sport and Radio start with 4, 5 and 6, and the
    // drag tests count on exactly these values and this order.
    m_news = MakeService({"News", BMP_DIGITAL_TV, 1, 1, 11836000, 1, 0, 0, 4});
    m_sport = MakeService({"Sport", BMP_DIGITAL_TV, 2, 1, 11836000, 1, 0, 0, 5});
    m_radio = MakeService({"Radio", BMP_DIGITAL_RADIO, 3, 1, 11836000, 1, 0, 0, 6});
    for (const auto& service : {m_news, m_sport, m_radio}) m_view->InsertHidden(provider, service);
    CTreeNode* analog = m_view->NewAnalogRootHidden();
    for (const char* name : {"Cable", "Antenna"}) {
      CTreeNode* folder = m_view->InsertHidden(analog, AnalogNode(name, 0, BMP_FOLDER));
      m_view->InsertHidden(folder, AnalogNode((std::string(name) + " 5").c_str(), 5));
    }
    CTreeNode* play = m_view->NewPlayRootHidden();
    m_videoFolder = m_view->InsertHidden(
        play, std::make_shared<CPlayItem>(BMP_FOLDER, Text("IDS_MY_VIDEO").c_str(), nullptr, TRUE, TRUE));
    m_audioFolder = m_view->InsertHidden(
        play, std::make_shared<CPlayItem>(BMP_FOLDER, Text("IDS_MY_AUDIO").c_str(), nullptr, FALSE, TRUE));
    m_file = m_files->File("Holiday.ts");
    // The file has to exist on disk because renaming and deleting act on it. The temporary stream
    // closes at the end of the statement, so the content is written before the tests start.
    std::ofstream(m_file) << "ts";
    AddFile(m_videoFolder, "Holiday", m_file);
    // State 2 is open and 1 is closed. It must be set before Rebuild, which carries it over to the
    // visible nodes. Cable, Antenna and the audio folder are not in the list and stay closed.
    for (CTreeNode* node : {digital, provider, analog, play, m_videoFolder}) node->item->SetExpandState(2);
    Rebuild();
    // The mouse tests need real item rectangles, so the view has to be shown and laid out.
    m_view->show();
  }
  void TearDown() override {
    // The view was built on the services of the base fixture, so it goes first.
    m_view.reset();
    DialogTest::TearDown();
  }
  static std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }
  // Adds to the hidden tree only; the node can be seen and clicked after the next Rebuild.
  void AddFile(CTreeNode* parent, const char* name, const std::string& path) {
    m_view->InsertHidden(parent, std::make_shared<CPlayItem>(BMP_PLAY_FILE, name, path.c_str(), TRUE, TRUE));
  }
  void Rebuild() { m_view->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE); }
  // Finds a node by its item's name even when the favourites view labels it "001 News". Look the
  // node up again after each Rebuild, since an index from before it no longer holds.
  QModelIndex Node(const std::string& name) { return m_view->FindVisibleByName(m_view->GetRootNode(), name); }
  // "id text" of every entry, "-" for separators, "[text]" opening a submenu; "!" marks a
  // disabled entry and "*" a checked one.
  static std::vector<std::string> Entries(QMenu& menu) {
    // Submenus are read recursively and each level is indented by two blanks, so the second audio
    // entry of a submenu reads "  23 Audio 3". An entry that only opens a submenu carries no
    // command and shows the ID 0.
    std::vector<std::string> lines;
    for (QAction* action : menu.actions()) {
      std::string line = action->isSeparator() ? "-" : std::to_string(action->data().toInt()) + " " +
                                                           action->text().toStdString();
      if (!action->isEnabled()) line += " !";
      if (action->isChecked()) line += " *";
      lines.push_back(line);
      if (action->menu())
        for (const std::string& entry : Entries(*action->menu())) lines.push_back("  " + entry);
    }
    return lines;
  }
  void RightClick(const QModelIndex& index, Qt::KeyboardModifiers modifiers = {}) {
    // An item in a closed branch has no rectangle to click on, so all its parents are opened
    // first, then the item is scrolled into view and the pending layout is processed.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) m_view->expand(up);
    m_view->scrollTo(index);
    QApplication::processEvents();
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
    // without the click.
    ASSERT_TRUE(m_view->visualRect(index).isValid());
    m_view->OnRightClick(m_view->visualRect(index).center(), modifiers);
  }

  PidFrame m_pidFrame;
  std::unique_ptr<CBDATreeView> m_view;
  // These are the same objects the tree nodes hold, so a change to a record here is at once a
  // change to the node's service.
  std::shared_ptr<CDigitalItem> m_news, m_sport, m_radio;
  CTreeNode* m_videoFolder = nullptr;
  CTreeNode* m_audioFolder = nullptr;
  std::string m_file;
  std::vector<std::vector<std::string>> m_menus;
  // 0 is no command, as if the menu had been closed without a choice.
  int m_choice = 0;
  std::string m_menuShot;  // a picture of the next menus under this name
  std::unique_ptr<TestFolder> m_files = std::make_unique<TestFolder>("treecmds");
};

TEST_F(TreeCommandsTest, RightClickOnARootWithoutMenuOpensOrClosesAllItsFolders) {
  const QModelIndex root = m_view->GetNodeVisible(ITEM_ANALOG);
  const QModelIndex cable = Node("Cable");
  const QModelIndex antenna = Node("Antenna");
  // Starts from a mixed state, with Cable open and Antenna closed, to show that the click follows
  // the root's state and not that of the single folders.
  m_view->expand(cable);
  RightClick(root);
  EXPECT_TRUE(m_menus.empty()) << "no menu for a root";
  // The root was open: every open folder closes, the root with it.
  EXPECT_FALSE(m_view->isExpanded(root));
  EXPECT_FALSE(m_view->isExpanded(cable));
  EXPECT_EQ(CChannelTree::GetTreeItem(cable)->GetExpandState(), 1);
  // Now the root is closed, so the same click opens everything, including Antenna, which was
  // closed from the start.
  RightClick(root);
  for (const QModelIndex& index : {root, cable, antenna}) {
    EXPECT_TRUE(m_view->isExpanded(index));
    EXPECT_EQ(CChannelTree::GetTreeItem(index)->GetExpandState(), 2);
  }
  EXPECT_TRUE(m_view->isExpanded(m_view->GetNodeVisible(ITEM_DIGITAL))) << "other roots stay";
}

TEST_F(TreeCommandsTest, TheMenuOffersWhatTheItemAllows) {
  // A PID of 0 puts an empty slot into the audio list, as for a missing track. The menu must skip
  // it without renumbering the tracks behind it.
  auto tracks = [](CDigitalItem& item, std::vector<WORD> audio, std::vector<WORD> ac3) {
    CBdaProgItem& record = item.GetRecord();
    record.m_pAudioTracks.clear();
    for (WORD pid : audio) {
      record.m_pAudioTracks.push_back(pid ? std::make_unique<CTypeAudio>() : nullptr);
      if (pid) record.m_pAudioTracks.back()->m_wPID = pid;
    }
    for (WORD pid : ac3) {
      record.m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
      record.m_pAC3Tracks.back()->m_wPID = pid;
    }
  };
  tracks(*m_news, {0x102, 0, 0x103}, {0x104});
  tracks(*m_sport, {}, {});
  // For News the audio slots are track 1, an empty one and track 3. The entry IDs run on without a
  // gap, 22 and 23, while the texts keep the slot numbers. The separator uses up ID 24, so the
  // AC-3 track gets 25, and its text counts on from the three audio slots to 4. The other rows
  // cover a service without tracks, the favourites view, where renaming is disabled, and the
  // reduced menu, where a file has none but the audio folder still offers Favorite.
  const struct {
    const char* node;
    int showHeart;
    int expandedMenu;
    std::vector<std::string> entries;  // empty: no menu
  } cases[] = {
      {"News", 0, 1, {"16 Favorite *", "15 Rename", "0 Audio language", "  22 Audio 1 *", "  23 Audio 3",
                      "  -", "  25 Dolby Digital 4"}},
      {"News", 1, 1, {"16 Favorite *", "15 Rename !", "0 Audio language", "  22 Audio 1 *", "  23 Audio 3",
                      "  -", "  25 Dolby Digital 4"}},
      {"Sport", 0, 1, {"16 Favorite *", "15 Rename", "0 Audio language !"}},
      {"Cable 5", 0, 1, {"16 Favorite", "15 Rename", "0 Audio language !"}},
      {"Holiday", 0, 1, {"15 Rename", "-", "18 File information", "19 Delete file"}},
      {"Holiday", 0, 0, {}},
      {"Provider", 0, 1, {}},
      {"My Audio", 0, 0, {"16 Favorite"}},
  };
  for (const auto& c : cases) {
    m_menus.clear();
    glbSettings->ShowHeart = c.showHeart;
    glbSettings->ExpandedMenu = c.expandedMenu;
    // Both settings change from case to case, so the visible tree is made anew before the node is
    // looked up.
    Rebuild();
    // The folder is named in the current language, so the table's "My Audio" is only a marker for
    // the localized text.
    const QModelIndex node = Node(c.node == std::string("My Audio") ? Text("IDS_MY_AUDIO") : c.node);
    ASSERT_TRUE(node.isValid()) << c.node;
    // Comparing addresses picks the first case, the one with the fullest menu, for the picture.
    m_menuShot = &c == &cases[0] ? "tree_context_menu" : "";
    // Called directly and not through RightClick, so the node need not be on screen; Cable 5 lies
    // in a closed folder.
    m_view->KontextMenu(node, {});
    if (c.entries.empty()) {
      EXPECT_TRUE(m_menus.empty()) << c.node;
    } else {
      ASSERT_EQ(m_menus.size(), 1u) << c.node;
      EXPECT_EQ(m_menus[0], c.entries) << c.node << " favourites-only " << c.showHeart;
    }
  }
}

// For a channel the favourite is kept in the item and shown in bold. For the audio folder it is
// also written to the settings.
TEST_F(TreeCommandsTest, FavouriteToggleMarksTheNodeAndTheFolderSettings) {
  m_choice = CBDATreeView::MENU_FAVORITE;
  // The index serves both clicks, so the toggle has to change the node in place and must not
  // rebuild the tree.
  const QModelIndex cable5 = Node("Cable 5");
  RightClick(cable5);
  EXPECT_EQ(CChannelTree::GetTreeItem(cable5)->GetFavoriteID(), FAVORITE_PLAIN);
  EXPECT_TRUE(cable5.data(Qt::FontRole).value<QFont>().bold());
  RightClick(cable5);
  EXPECT_EQ(CChannelTree::GetTreeItem(cable5)->GetFavoriteID(), FAVORITE_NONE);
  EXPECT_FALSE(cable5.data(Qt::FontRole).value<QFont>().bold());

  glbSettings->FavoriteNodeAudio = 0;
  RightClick(Node(Text("IDS_MY_AUDIO")));
  EXPECT_EQ(glbSettings->FavoriteNodeAudio, 1);
  EXPECT_TRUE(m_audioFolder->item->IsFavorite());
}

TEST_F(TreeCommandsTest, ATrackChoiceSwitchesTheGraphOnlyForTheServiceItPlays) {
  CBdaProgItem& record = m_news->GetRecord();
  // With two audio tracks and one AC-3 track the choices are MENU_FIRST_TRACK for 0x102, +1 for
  // 0x103, +2 for the separator and +3 for 0x104.
  for (WORD pid : {0x102, 0x103}) {
    record.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
    record.m_pAudioTracks.back()->m_wPID = pid;
  }
  record.m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
  record.m_pAC3Tracks.back()->m_wPID = 0x104;
  // The graph plays Sport.
  ChannelInfo playing{};
  const std::string sportKey = m_sport->GetKey();
  // The graph tells what it plays by the service key, and this is compared with the key of the
  // clicked item. snprintf cuts the text to the buffer and always ends it with a zero.
  std::snprintf(playing.szKey, sizeof playing.szKey, "%s", sportKey.c_str());
  Graph().SetChannelInfo(playing);

  m_choice = CBDATreeView::MENU_FIRST_TRACK + 1;
  RightClick(Node("News"));
  // The choice is stored in the record even though News is not playing, so it is there when the
  // service is tuned later. Only the switch in the running graph is left out.
  EXPECT_EQ(record.m_wAudioPID, 0x103);
  EXPECT_TRUE(m_pidFrame.m_changes.empty()) << "News is not playing";

  const std::string newsKey = m_news->GetKey();
  std::snprintf(playing.szKey, sizeof playing.szKey, "%s", newsKey.c_str());
  Graph().SetChannelInfo(playing);
  m_choice = CBDATreeView::MENU_FIRST_TRACK + 3;  // after the separator: the AC-3 track
  RightClick(Node("News"));
  EXPECT_EQ(record.m_wAC3PID, 0x104);
  // Choosing AC-3 sets its own PID and leaves the earlier audio choice as it was.
  EXPECT_EQ(record.m_wAudioPID, 0x103);
  ASSERT_EQ(m_pidFrame.m_changes.size(), 1u);
  EXPECT_EQ(m_pidFrame.m_changes[0].kind, 2);
  EXPECT_EQ(m_pidFrame.m_changes[0].item, m_news.get());
  EXPECT_TRUE(m_pidFrame.m_changes[0].ac3);

  // One track and no AC-3 track: nothing to choose.
  CBdaProgItem& sport = m_sport->GetRecord();
  sport.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
  sport.m_pAudioTracks.back()->m_wPID = 0x200;
  m_choice = CBDATreeView::MENU_FIRST_TRACK;
  // The test's menu returns m_choice whether or not such an entry can be clicked, so the command
  // itself has to ignore it. The record keeps 0x102 and does not take the track's 0x200, and the
  // number of switches stays at the one made for News.
  RightClick(Node("Sport"));
  EXPECT_EQ(sport.m_wAudioPID, 0x102);
  EXPECT_EQ(m_pidFrame.m_changes.size(), 1u);
}

TEST_F(TreeCommandsTest, RenamingAPlayFileMovesItWithinItsFolderNeverOverAnother) {
  const QModelIndex node = Node("Holiday");
  auto* item = dynamic_cast<CPlayItem*>(CChannelTree::GetTreeItem(node));
  std::ofstream(m_files->File("Taken.ts")) << "other";
  // The titles cover an empty name, the two dot names, relative and absolute paths that would
  // leave the folder, a control character and a name already in use. "Taken" is refused because
  // the file's extension is kept, which leads to the existing Taken.ts.
  const char* refused[] = {"", ".", "..", "../Holiday", "a/b", "/tmp/x", "tab\there", "Taken"};
  for (const char* title : refused) {
    // Hands over the title as the editor would, so that each refusal can be checked without
    // opening an editor.
    m_view->OnEndLabelEdit(node, QString::fromUtf8(title));
    EXPECT_EQ(node.data().toString(), "Holiday") << title;
    EXPECT_EQ(item->Name(), "Holiday") << title;
    EXPECT_EQ(item->GetPath(), m_file) << title;
    EXPECT_TRUE(fs::exists(m_file)) << title;
  }
  std::string other;
  // Reading the content matters here: a file that had been overwritten by the rename would still
  // exist.
  std::getline(std::ifstream(m_files->File("Taken.ts")), other);
  EXPECT_EQ(other, "other") << "the existing file was not replaced";

  // Through the editor, as the user does it.
  m_choice = CBDATreeView::MENU_RENAME;
  RightClick(node);
  // Qt puts an item's editor into the viewport as a child widget, so it can be found there once
  // the rename command has opened it.
  auto* editor = m_view->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText("Summer 2026");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits queued
  EXPECT_EQ(node.data().toString(), "Summer 2026");
  EXPECT_EQ(item->Name(), "Summer 2026");
  // The user typed no extension; .ts is taken over from the old file, and the item's path has to
  // follow the file.
  EXPECT_EQ(item->GetPath(), m_files->File("Summer 2026.ts"));
  EXPECT_TRUE(fs::exists(m_files->File("Summer 2026.ts")));
  EXPECT_FALSE(fs::exists(m_file));
  // The item may be edited only while the rename runs. Afterwards it is locked again, so that no
  // other way opens an editor on it.
  EXPECT_FALSE(m_view->Visible().itemFromIndex(node)->isEditable());
}

TEST_F(TreeCommandsTest, APlayedFileIsNeitherRenamedNorDeleted) {
  // Naming the file as the play file of device 1 is enough for the tree to treat it as being
  // played.
  std::snprintf(glbSettings->GetDevicePtr(1)->m_szPlayFile, sizeof glbSettings->GetDevicePtr(1)->m_szPlayFile, "%s", m_file.c_str());
  for (int choice : {int(CBDATreeView::MENU_RENAME), int(CBDATreeView::MENU_FILEDELETE)}) {
    m_choice = choice;
    RightClick(Node("Holiday"));
  }
  // One message for each of the two refused commands, with the same text.
  EXPECT_EQ(m_boxes, std::vector<std::string>(2, Text("IDS_CANNOT_REMOVE_FILE")));
  EXPECT_EQ(m_view->viewport()->findChild<QLineEdit*>(), nullptr);
  EXPECT_TRUE(fs::exists(m_file));
  EXPECT_TRUE(Node("Holiday").isValid());
}

TEST_F(TreeCommandsTest, DeletingAFileRemovesEveryNodeOfItInBothTrees) {
  // The same file in a playlist too.
  CTreeNode* list = m_view->InsertHidden(m_view->GetNodeHidden(ITEM_PLAY),
                                         std::make_shared<CPlayItem>(BMP_FOLDER, "Trips", nullptr, TRUE, TRUE));
  // The node differs but the path is the same, and the path is the key that ties the nodes of a
  // file together.
  AddFile(list, "Holiday", m_file);
  // other.ts is never created on disk. Its node must survive all the same, because nodes are
  // removed by the path of the deleted file and not because their file is absent.
  AddFile(list, "Other", m_files->File("other.ts"));
  Rebuild();
  glbSettings->ShowFileRemoveDlg = 0;
  int asked = 0;
  m_dialogAnswer = [&](QDialog* dialog) {
    ++asked;
    auto* ask = dynamic_cast<CAskDialog*>(dialog);
    if (!ask) return int(QDialog::Rejected);
    // Sets what the check box in the dialog would set. After acceptance it has to arrive in
    // ShowFileRemoveDlg as 1. A dialog of another kind is rejected, so an unexpected one could not
    // lead to a deletion.
    ask->m_nNeverAgain = 1;
    return int(QDialog::Accepted);
  };
  m_choice = CBDATreeView::MENU_FILEDELETE;
  RightClick(Node("Holiday"));
  // One question for the file, though two nodes show it.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(glbSettings->ShowFileRemoveDlg, 1) << "the box asked not to ask again";
  EXPECT_FALSE(fs::exists(m_file));
  // The search covers the whole visible tree, so this fails if either of the two nodes is left.
  EXPECT_FALSE(Node("Holiday").isValid());
  EXPECT_EQ(m_view->FindHiddenNodeByKey(m_file), nullptr);
  EXPECT_TRUE(Node("Other").isValid());
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TreeCommandsTest, AFailedOrCancelledDeletionKeepsFileAndNodes) {
  // A folder with something in it cannot be removed like a file.
  const std::string folder = m_files->File("Clips.ts");
  // Removing a directory fails while it has an entry, which gives a reliable error without
  // touching file permissions.
  fs::create_directories(fs::path(folder) / "inside");
  AddFile(m_videoFolder, "Clips", folder);
  Rebuild();
  m_choice = CBDATreeView::MENU_FILEDELETE;
  // No question comes up here, since the fixture's setting deletes at once. The nodes may go only
  // after the file is really gone, so the failure has to leave them in both trees.
  RightClick(Node("Clips"));
  EXPECT_EQ(m_boxes, std::vector<std::string>{Text("IDS_CANNOT_REMOVE_FILE")});
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_TRUE(Node("Clips").isValid());
  EXPECT_NE(m_view->FindHiddenNodeByKey(folder), nullptr);

  glbSettings->ShowFileRemoveDlg = 0;  // the question is answered Cancel
  RightClick(Node("Holiday"));
  EXPECT_TRUE(fs::exists(m_file));
  EXPECT_TRUE(Node("Holiday").isValid());
}

TEST_F(TreeCommandsTest, DraggingAFavouriteBeforeAnotherRenumbersThemInTheNewOrder) {
  // In the favourites view the services stand directly below the digital root, sorted by favourite
  // ID and labelled with their place.
  glbSettings->ShowHeart = 1;
  Rebuild();
  QApplication::processEvents();
  const QModelIndex radio = Node("Radio");
  ASSERT_TRUE(radio.isValid());
  // Radio is made the current item first, so the test can tell that the drop does not move this
  // mark.
  m_view->Select(radio);
  m_view->SetCurrItem();
  QWidget* port = m_view->viewport();
  const QPoint from = m_view->visualRect(radio).center();
  const QPoint to = m_view->visualRect(Node("News")).center();
  QTest::mousePress(port, Qt::LeftButton, {}, from);
  // In a move event the button that caused it is none and the left one is listed as held, which is
  // how a drag looks to the view. The release below must come at the same point, since it decides
  // where the node is dropped.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), port->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(port, &move);
  ASSERT_TRUE(m_view->IsDragging());
  // The mark sits on the node the dragged one will be put before, and the labels keep their old
  // numbers until the drop.
  EXPECT_EQ(m_view->InsertMark().data().toString(), "001 News");
  EXPECT_EQ(port->cursor().shape(), Qt::DragMoveCursor);
  ASSERT_NE(m_view->DragPicture(), nullptr);
  testing_support::SaveScreenshot(*m_view->DragPicture(), "tree_drag_picture", {40, 8});
  testing_support::SaveScreenshot(*m_view, "tree_drag_insert_mark");
  QTest::mouseRelease(port, Qt::LeftButton, {}, to);

  EXPECT_FALSE(m_view->IsDragging());
  // The rows have moved, so the root is looked up again and the labels are read afresh.
  const QModelIndex root = m_view->GetNodeVisible(ITEM_DIGITAL);
  std::vector<std::string> labels;
  for (int row = 0; row < m_view->Visible().rowCount(root); ++row)
    labels.push_back(m_view->Visible().index(row, 0, root).data().toString().toStdString());
  EXPECT_EQ(labels, (std::vector<std::string>{"001 Radio", "002 News", "003 Sport"}));
  // The three IDs in use, 4, 5 and 6, are dealt out again in the new order: Radio goes from 6 to
  // 4, News from 4 to 5 and Sport from 5 to 6.
  EXPECT_EQ(m_radio->GetFavoriteID(), 4);
  EXPECT_EQ(m_news->GetFavoriteID(), 5);
  EXPECT_EQ(m_sport->GetFavoriteID(), 6);
  EXPECT_EQ(m_view->GetCurrTreeItem(), m_radio.get()) << "the playing item stays the current one";
  EXPECT_TRUE(m_frame.m_commands.empty() && m_pidFrame.m_commands.empty()) << "the drop tunes nothing";
}

TEST_F(TreeCommandsTest, OverAFolderOrItselfTheDropIsRefusedAndOutsideFavouritesADragBeeps) {
  glbSettings->ShowHeart = 1;
  Rebuild();
  QApplication::processEvents();
  QWidget* port = m_view->viewport();
  const QModelIndex news = Node("News");
  const QPoint from = m_view->visualRect(news).center();
  QTest::mousePress(port, Qt::LeftButton, {}, from);
  // The first move starts the drag; then back over the dragged node itself.
  for (const QModelIndex& over : {m_view->GetNodeVisible(ITEM_DIGITAL), news}) {
    const QPoint at = m_view->visualRect(over).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
    EXPECT_EQ(port->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_FALSE(m_view->InsertMark().isValid());
  }
  QTest::mouseRelease(port, Qt::LeftButton, {}, m_view->visualRect(m_view->GetNodeVisible(ITEM_DIGITAL)).center());
  // The release over the root must change neither the row nor the favourite ID.
  EXPECT_EQ(Node("News").row(), 0);
  EXPECT_EQ(m_news->GetFavoriteID(), 4);

  glbSettings->ShowHeart = 0;
  Rebuild();
  QApplication::processEvents();
  // The normal view has other rows, so the position is taken anew. Sport can be reached because
  // the digital root and its provider were opened in SetUp.
  const QPoint sport = m_view->visualRect(Node("Sport")).center();
  QTest::mousePress(port, Qt::LeftButton, {}, sport);
  // Three moves, 8, 16 and 24 pixels down, belong to one press. The single beep expected below
  // shows that the refusal is reported once per drag and not on each move.
  for (int step = 1; step <= 3; ++step) {
    const QPoint at = sport + QPoint(0, 8 * step);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), port->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
  }
  QTest::mouseRelease(port, Qt::LeftButton, {}, sport + QPoint(0, 24));
  EXPECT_EQ(m_beeps, 1);
  EXPECT_FALSE(m_view->IsDragging());
}

TEST_F(TreeCommandsTest, OpeningAPlayFolderReadsItsSubfolders) {
  const fs::path videos = m_files->Path() / "videos";
  fs::create_directories(videos / "Trip");
  std::ofstream(videos / "Trip" / "day1.mpg") << "x";
  auto* folder = dynamic_cast<CPlayItem*>(m_videoFolder->item.get());
  auto trip = std::make_shared<CPlayItem>(BMP_FOLDER, "Trip", nullptr, TRUE, TRUE);
  // The subfolder knows its directory but has no child nodes yet. day1.mpg exists only on disk
  // until the folder is read.
  trip->SetFolderPath((videos / "Trip").string());
  m_view->InsertHidden(m_videoFolder, trip);
  // The fixture left the folder open. It has to be closed before Rebuild, or the later expand
  // would change nothing.
  folder->SetExpandState(1);
  Rebuild();
  const QModelIndex video = Node(Text("IDS_MY_VIDEO"));
  // The tree's own expanding (rebuild, remote control) reads nothing.
  EXPECT_EQ(m_view->FindVisibleByName(video, "day1"), QModelIndex());
  // Opening the video folder reads the level below it: Trip is filled with its files before the
  // user opens it, and the new state is stored in the item.
  m_view->expand(video);
  EXPECT_TRUE(m_view->FindVisibleByName(video, "day1").isValid());
  EXPECT_EQ(folder->GetExpandState(), 2);
}

}  // namespace
}  // namespace channels_test
