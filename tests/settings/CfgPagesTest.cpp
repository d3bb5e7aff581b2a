// The pages' own behaviour: learning a remote key pressed on a virtual receiver, keyboard
// conflicts, guide favourites, loading a channel list, the folder browser's rule, and a
// screenshot of every page.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "driver/BdaApi.h"
#include "driver/CardServices.h"
#include "driver/RemoteControl.h"
#include "platform/devices/InfraredSocket.h"
#include "seams/CardIRInput.h"
#include "settings/pages/CfgDlg.h"
#include "settings/pages/CfgEpg.h"
#include "settings/pages/CfgFolderDialog.h"
#include "settings/pages/CfgInternalDlg.h"
#include "settings/pages/CfgRecordOptionsDlg.h"
#include "settings/pages/CfgRemoteDlg.h"
#include "settings/BDASettings.h"
#include "settings/pages/DriveKind.h"
#include "settings/pages/RemoteKeyEvent.h"
#include "settings/pages/XTabCtrl.h"
#include "tests/platform/devices/TsBuilder.h"
#include "tests/settings/CfgTestSupport.h"
#include "tests/settings/SettingsDoubles.h"

namespace cfg_test {
namespace {

// The main window's side of the infrared input while the settings dialog is open: keys go to
// the remote page's window as events.
class PageTarget : public IRemoteMessageTarget {
 public:
  // The page is borrowed and must outlive this target, as events are posted to it by pointer.
  explicit PageTarget(QWidget* page) : m_page(page) {}
  bool PostRemoteMessage(uint8_t repeat, uint32_t key) override {
    // postEvent may be called from any thread and takes ownership of the event, which is why it is
    // created with new and not deleted here. The page sees the key only when its thread processes
    // events.
    QCoreApplication::postEvent(m_page, new CRemoteKeyEvent(repeat, key));
    return true;
  }
  void SetHasRemoteControl() override {}
  QWidget* m_page;
};

using CfgPagesTest = CfgTest;

TEST_F(CfgPagesTest, RemoteKeyPressedOnTheVirtualReceiverIsLearnedAndAppliedOnOk) {
  // Borrows another test fixture as a plain object. The using declarations make its setup and
  // cleanup callable from here, and the empty TestBody supplies the body that an instance needs.
  struct Receivers : tsb::ReceiversFixture {
    using tsb::ReceiversFixture::TearDown;
    using tsb::ReceiversFixture::UseReceivers;
    void TestBody() override {}
  } receivers;
  receivers.UseReceivers("[receiver p]\nfamily = 1\n");
  // The factory is global, so it is reset to null further down, before the test can end.
  SetCardIrFactory(&CRemoteControl::Create);
  m_remote.AddKey(1, 0x3010, 134, "Old");
  // Set before the dialog is built, because the test relies on the remote page being present after
  // OnInitDialog.
  glbSettings->HasRemoteControl = 1;
  CCfgDlg dialog(glbSettings->ProgramServices());
  dialog.OnInitDialog();
  CCfgRemoteDlg* page = dialog.m_pRemoteDlg;
  ASSERT_NE(page, nullptr);
  // A key press travels from the virtual receiver through the driver's callback into the infrared
  // input, then to this target, and from there as a posted event to the page.
  PageTarget target(page);
  CCardIRInput input(&target);
  BDAAPI_HANDLE h = bdaapiOpen(1, 0);
  ASSERT_EQ(bdaapiOpenIR(h, &CCardIRInput::CardIRCallback, &input), BDAAPI_OK);
  std::string reply;
  ASSERT_TRUE(platform::SendInfraredCommand("p", "press 0x3025", &reply)) << reply;
  // Waits up to 200 times 10 ms, about two seconds, and stops as soon as a key arrives. The call
  // to processEvents is needed, as the posted event would otherwise stay in the queue.
  for (int i = 0; i < 200 && page->GetCurrentKey() == 0; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Closed before the next ASSERT, because a failing ASSERT leaves the test at once and would skip
  // the cleanup. The callback also holds a pointer to the local input, so it must be stopped while
  // that still exists.
  bdaapiCloseIR(h);
  bdaapiClose(h);
  SetCardIrFactory(nullptr);
  receivers.TearDown();
  ASSERT_EQ(page->GetCurrentKey(), 0x3025u);
  EXPECT_EQ(page->KeyCodeEdit()->text(), "0x00003025");
  EXPECT_EQ(page->KeyNameEdit()->text(), "Key_00003025") << "an unknown key";
  // The first argument is the repeat count; a value of 1 marks a key being held, and the page
  // keeps the key it learned first.
  page->OnRemoteKey(1, 0x3010);  // a held key changes nothing
  EXPECT_EQ(page->GetCurrentKey(), 0x3025u);

  ASSERT_TRUE(page->SelectCommand(4, 133));
  // The blanks show the order of the steps. The first 19 characters are two blanks and "Volume
  // plus key o", which remains after trimming. Trimming first would have kept "Volume plus key
  // on".
  page->KeyNameEdit()->setText("  Volume plus key on remote  ");
  page->OnAccept();
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(m_remote.Keys(1).count(0x3025), 0u) << "only the working copy so far";
  // Accepting the dialog is what writes the page's working copy into the key maps checked below.
  dialog.accept();
  // The old key keeps its command in map 1. Map 2 receives just the new key, as the old one was
  // added to map 1 alone.
  EXPECT_EQ(m_remote.Keys(1), (std::map<DWORD, WORD>{{0x3010, 134}, {0x3025, 133}}));
  EXPECT_EQ(m_remote.Keys(2), (std::map<DWORD, WORD>{{0x3025, 133}}))
      << "the command gets the key in every context that offers it";
  EXPECT_EQ(m_remote.m_keys[1]->m_mapCommandos[0x3025]->m_strKeyName, "Volume plus key o")
      << "19 characters, then trimmed";
}

TEST_F(CfgPagesTest, TheRemotePageTakesTheRemoteKeysOnlyOnceItHasBeenOpened) {
  settings_test::FakeMainFrame frame;
  // The fake frame notes which page has claimed the keys, with one slot for the remote control and
  // one for the keyboard.
  glbSettings->ProgramServices().m_pMainFrame = &frame;
  glbSettings->HasRemoteControl = 1;
  {
    CCfgDlg dialog(glbSettings->ProgramServices());
    dialog.OnInitDialog();
    ASSERT_NE(dialog.m_pRemoteDlg, nullptr);
    dialog.show();
    // Another page is in front: the remote control still works the program and this dialog.
    EXPECT_EQ(frame.m_keyPages[IMainFrame::KEYPAGE_REMOTE], nullptr);
    dialog.TabCtrl()->SelectTab(dialog.m_pRemoteDlg);
    EXPECT_EQ(frame.m_keyPages[IMainFrame::KEYPAGE_REMOTE], dialog.m_pRemoteDlg);
    // Opening the remote page claims the remote slot alone; keyboard input stays with the program.
    EXPECT_EQ(frame.m_keyPages[IMainFrame::KEYPAGE_KEYBOARD], nullptr);
    // Once opened, the page keeps the keys while the dialog lasts.
    dialog.TabCtrl()->SelectTab(dialog.m_pKeyboardDlg);
    EXPECT_EQ(frame.m_keyPages[IMainFrame::KEYPAGE_REMOTE], dialog.m_pRemoteDlg);
  }
  // Both slots are empty once the dialog is gone. A page left registered would leave the frame
  // with a pointer to a destroyed window.
  EXPECT_EQ(frame.m_keyPages[IMainFrame::KEYPAGE_REMOTE], nullptr);
  EXPECT_EQ(frame.m_keyPages[IMainFrame::KEYPAGE_KEYBOARD], nullptr);
  // The frame is a local of this test, so the settings must let go of it before it goes out of
  // scope.
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
}

TEST_F(CfgPagesTest, KeyboardConflictsAskAndCancelKeepsBoth) {
  m_keyboard.AddKey(1, 0x41, 134);  // A: volume down
  m_keyboard.AddKey(1, 0x42, 133);  // B: volume up
  // The same page class serves the keyboard; the mode decides which key map it edits and that keys
  // are picked from a list.
  CCfgRemoteDlg page(glbSettings->ProgramServices(), CCfgRemoteDlg::MODE_KEYBOARD, nullptr);
  page.OnInitDialog();
  EXPECT_EQ(page.KeyList()->count(), 156);
  EXPECT_EQ(page.KeyList()->itemText(0), "VK_0 (0x30)");
  // Each item carries its key code as data, so entries are found by code and not by position.
  EXPECT_EQ(page.KeyList()->itemText(page.KeyList()->findData(0x70)), "VK_F1 (0x70)");

  page.KeyList()->setCurrentIndex(page.KeyList()->findData(0x41));
  // Raised by hand because setCurrentIndex does not emit it. The second page below does without
  // it, and OnAccept still takes the key chosen in the list.
  page.KeyList()->activated(page.KeyList()->currentIndex());
  ASSERT_TRUE(page.SelectCommand(4, 133));
  // The answer the test's message box will give. It has to be set before OnAccept, which asks
  // about the conflict.
  m_answer = CFG_IDCANCEL;
  page.OnAccept();
  ASSERT_EQ(m_messages.size(), 1u);
  // The question names the command that holds the key now: A belongs to 134, volume down.
  EXPECT_NE(m_messages[0].find("Volume down"), std::string::npos) << m_messages[0];
  page.ApplyKeyMap();
  EXPECT_EQ(m_keyboard.Keys(1), (std::map<DWORD, WORD>{{0x41, 134}, {0x42, 133}}));

  // A fresh page starts from the unchanged map, so the refused attempt has no effect on this one.
  CCfgRemoteDlg again(glbSettings->ProgramServices(), CCfgRemoteDlg::MODE_KEYBOARD, nullptr);
  again.OnInitDialog();
  again.KeyList()->setCurrentIndex(again.KeyList()->findData(0x41));
  ASSERT_TRUE(again.SelectCommand(4, 133));
  m_answer = CFG_IDOK;
  again.OnAccept();
  again.ApplyKeyMap();
  // Agreeing costs two old entries: 134 loses A, and 133 gives up B because it moves to A. One
  // entry remains out of two.
  EXPECT_EQ(m_keyboard.Keys(1), (std::map<DWORD, WORD>{{0x41, 133}}))
      << "the key moved to the command, which left its old key";

  CCfgRemoteDlg group(glbSettings->ProgramServices(), CCfgRemoteDlg::MODE_KEYBOARD, nullptr);
  group.OnInitDialog();
  // Index -1 means that no key is chosen in the list.
  group.KeyList()->setCurrentIndex(-1);
  group.OnDeleteCommandos();  // no key chosen: nothing deleted
  group.ApplyKeyMap();
  EXPECT_EQ(m_keyboard.Keys(1).size(), 1u);
}

TEST_F(CfgPagesTest, GuideFavouritesKeepKeysTheTreeLacksAndCancelRemarks) {
  // KEY_Gone stands for a favourite whose channel the tree does not contain.
  glbSettings->m_arrEpgFavorites = {"KEY_Beta", "KEY_Gone", "KEY_Alpha"};
  {
    CCfgEpg page(glbSettings->ProgramServices());
    page.OnInitDialog();  // without a tree: empty lists, favourites untouched
    // Applying a page that could not find any channels must not be taken as "no favourites", or
    // opening the dialog without a tree would erase the list.
    page.ApplyFavorites();
    EXPECT_EQ(glbSettings->m_arrEpgFavorites.size(), 3u);
  }
  FakeTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  CCfgEpg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  // Two of the three stored favourites are found in the tree; the third is kept aside and not
  // displayed.
  ASSERT_EQ(page.FavoriteList()->topLevelItemCount(), 2);
  EXPECT_EQ(page.ChannelList()->topLevelItemCount(), 2) << "favourites are not offered";
  page.ChannelList()->topLevelItem(1)->setSelected(true);  // Gamma (sorted: Delta, Gamma)
  page.FavoriteList()->topLevelItem(0)->setSelected(true);  // one favourite: insert there
  page.OnAdd();
  page.ApplyFavorites();
  // Gamma goes in front of the selected Beta. The key without a channel survives but moves to the
  // end, because it has no place among the displayed ones.
  EXPECT_EQ(glbSettings->m_arrEpgFavorites,
            (std::vector<std::string>{"KEY_Gamma", "KEY_Beta", "KEY_Alpha", "KEY_Gone"}));
  // Clears whatever OnAdd left selected, so that OnRemove acts on Gamma alone.
  page.FavoriteList()->clearSelection();
  page.FavoriteList()->topLevelItem(0)->setSelected(true);
  page.OnRemove();
  // Removing takes the mark off the tree's item straight away, before anything is applied, which
  // is why cancelling has to put it back.
  EXPECT_EQ(tree.m_items[2]->m_favorite, 0);
  page.RestoreFavoriteMarks();  // what Cancel does
  // Gamma was no favourite when the page opened, so getting its mark back shows that restoring
  // goes by the favourites applied last.
  EXPECT_EQ(tree.m_items[2]->m_favorite, 1);
  glbSettings->ProgramServices().m_pTreeView = nullptr;
}

TEST_F(CfgPagesTest, LoadListReplacesTheTreesOnlyWithAListReadWhole) {
  FakeTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  glbSettings->ListPath = "/old/List.bda";
  CCfgInternalDlg page(glbSettings->ProgramServices());
  page.OnInitDialog();
  // The path the test's file dialog will return; the fake tree refuses this one.
  m_file = "/tmp/broken.bda";
  page.OnBnClickedLoadList();
  // After a failed load the tree and the stored path both stay as they were, and the single
  // message names the file.
  EXPECT_EQ(tree.m_loaded, "");
  EXPECT_EQ(glbSettings->ListPath, "/old/List.bda");
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].find("/tmp/broken.bda"), std::string::npos);
  // The same page is used again, so a failed attempt does not block a later one.
  m_file = "/tmp/good.bda";
  page.OnBnClickedLoadList();
  EXPECT_EQ(tree.m_loaded, "/tmp/good.bda");
  EXPECT_EQ(glbSettings->ListPath, "/tmp/good.bda");
  glbSettings->ProgramServices().m_pTreeView = nullptr;
}

TEST_F(CfgPagesTest, FolderBrowserTakesOnlyDiscsWithMoreThan50MBFree) {
  DWORD free = 50;
  int kind = DRIVE_FIXED;
  // The probe captures both locals by reference, so changing them steers the following checks. It
  // must be reset before they go out of scope, which happens further down in this test.
  CCfgFolderDialog::SetDriveProbe({[&](const std::string&) { return kind; },
                                   [&](const std::string&) { return free; }});
  CCfgFolderDialog dialog(nullptr, "Choose", "/");
  // The first two rows mark the limit: 50 MB is refused and 51 MB accepted. Removable and unknown
  // drives are refused however much room they have.
  const struct {
    int kind;
    DWORD free;
    bool acceptable;
  } cases[] = {{DRIVE_FIXED, 50, false}, {DRIVE_FIXED, 51, true}, {DRIVE_NETWORK, 51, true},
               {DRIVE_REMOVABLE, 9000, false}, {DRIVE_UNKNOWN, 9000, false}};
  for (const auto& c : cases) {
    kind = c.kind;
    free = c.free;
    // The verdict is worked out when the current folder changes, so the same path is reported
    // again after each change of the probe's values.
    dialog.OnCurrentChanged("/srv/recordings/with/a/rather/long/path");
    EXPECT_EQ(dialog.IsAcceptable(), c.acceptable) << c.kind << " " << c.free;
  }
  kind = DRIVE_FIXED;
  free = 51;
  dialog.OnCurrentChanged("/srv/recordings/with/a/rather/long/path");
  // A long path is shortened at the front: "/srv/recordings" gives way to "/...", so the folder
  // being chosen stays readable.
  EXPECT_EQ(dialog.StatusText(), "/.../with/a/rather/long/path (51 MB free)");
  CCfgFolderDialog::SetDriveProbe({});

  EXPECT_EQ(CCfgRecordOptionsDlg::FreeSpaceText(1000), "(1000 MB free)");
  // Above 1000 MB the text changes to GB, divided by 1024: 1001 / 1024 is 0.977, shown as 0.98.
  EXPECT_EQ(CCfgRecordOptionsDlg::FreeSpaceText(1001), "(0.98 GB free)");
}

TEST_F(CfgPagesTest, BrowsedFolderGetsItsSlash) {
  CCfgRecordOptionsDlg page;
  page.OnInitDialog();
  const std::string folder = Folder("rec");
  // The hook runs in place of the modal dialog and decides its result. The cast relies on the file
  // dialog being the one that BrowseFolder opens.
  SetCfgDialogHook([&](QDialog* d) {
    static_cast<QFileDialog*>(d)->selectFile(QString::fromStdString(folder));
    return int(QDialog::Accepted);
  });
  page.BrowseFolder(CCfgRecordOptionsDlg::FOLDER_AUDIO);
  // Index 1 is the audio folder. The slash lets file names be appended directly.
  EXPECT_EQ(page.m_strFolders[1], folder + "/");
}

TEST(CfgDriveKind, MountsAreClassifiedByTypeAndDevice) {
  // Text in the format of Linux's mountinfo. It writes a blank in a path as \040, and the doubled
  // backslash passes exactly those characters to the parser. The last line has to be skipped
  // without spoiling the rest.
  const std::string mountinfo =
      "22 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
      "30 22 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
      "31 22 0:41 / /tmp rw - tmpfs tmpfs rw\n"
      "32 22 8:17 / /media/My\\040Stick rw - vfat /dev/sdb1 rw\n"
      "garbage line\n";
  // The root is a prefix of all these paths, so the longest matching mount point has to win.
  // "/mnt/shared" shows that a match must end at a whole folder name: "/mnt/share" is a prefix of
  // the text but not its parent.
  const struct {
    const char* path;
    const char* mountPoint;
    bool removable;
    int kind;
  } cases[] = {{"/home/user/Videos", "/", false, DRIVE_FIXED},
               {"/mnt/share/rec", "/mnt/share", false, DRIVE_NETWORK},
               {"/mnt/shared", "/", false, DRIVE_FIXED},
               {"/tmp/x", "/tmp", false, DRIVE_UNKNOWN},
               {"/media/My Stick/rec", "/media/My Stick", true, DRIVE_REMOVABLE}};
  for (const auto& c : cases) {
    MountEntry mount;
    ASSERT_TRUE(FindMount(mountinfo, c.path, mount)) << c.path;
    EXPECT_EQ(mount.mountPoint, c.mountPoint);
    // Whether the device is removable is passed in, so the classification needs no real hardware.
    EXPECT_EQ(ClassifyMount(mount, c.removable), c.kind) << c.path;
  }
  MountEntry mount;
  EXPECT_FALSE(FindMount("not mountinfo", "/x", mount));
  // A folder that does not exist counts as having no space, not as an error of its own.
  EXPECT_EQ(GetFreeDiskSpaceMB("/no/such/folder"), 0u);
  EXPECT_GT(GetFreeDiskSpaceMB("/"), 0u);
}

// One picture per page and of the whole dialog, to be looked at.
TEST_F(CfgPagesTest, Screenshots) {
  // Set before the dialog is built, so that the pages depending on these settings are included in
  // the pictures.
  glbSettings->HasRemoteControl = 1;
  glbSettings->Visible = 1;
  FakeTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  glbSettings->m_arrEpgFavorites = {"KEY_Beta"};
  CCfgDlg dialog(glbSettings->ProgramServices());
  dialog.OnInitDialog();
  dialog.show();
  // Lets the pending layout and paint events run first, so the picture shows the finished window.
  QApplication::processEvents();
  testing_support::SaveScreenshot(dialog, "cfg-dialog");
  CXTabCtrl* tabs = dialog.TabCtrl();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    QApplication::processEvents();
    // The file name comes from the tab's title: a title such as "Key Map" would give
    // "cfg-key-map". Tabs with equal titles would overwrite each other's picture.
    std::string name = tabs->tabText(i).toLower().toStdString();
    for (char& c : name)
      if (c == ' ') c = '-';
    testing_support::SaveScreenshot(*tabs->widget(i), "cfg-" + name);
  }
  glbSettings->ProgramServices().m_pTreeView = nullptr;
}

}  // namespace
}  // namespace cfg_test
