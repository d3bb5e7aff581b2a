// The media library on real folders: categories, subfolders read when opened, playlists with
// relative, missing and comment lines, recordings added once, and the file kind of a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "channels/ChannelTree.h"
#include "channels/MediaLibrary.h"
#include "channels/PlayItem.h"
#include "foundation/LangMaster.h"
#include "settings/BDASettings.h"
#include "tests/channels/ChannelTestSupport.h"

namespace channels_test {
namespace {

namespace fs = std::filesystem;

// Creates the folders on the way as well. The tests go by name and place, so one byte of content
// will do.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Works on a hidden tree that holds everything and a visible one copied from it; the tests read
// both, since an item can be stored in one and shown differently in the other.
class MediaLibraryTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    m_tree.InitTreeCtrl();
    m_tree.NewDigitalRootHidden();
    m_tree.NewPlayRootHidden();
    m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
    // All folders start empty, so a scan finds just what the test itself sets.
    glbSettings->Video = glbSettings->Audio = glbSettings->Picture = glbSettings->Playlist = "";
    // Gives the categories their own nodes in the visible tree; with 0 their files appear right
    // under the play root.
    glbSettings->ShowNodesMedia = 1;
  }
  static std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }
  // The names of the hidden node's children, in order.
  std::vector<std::string> HiddenChildren(const std::string& name) const {
    // Stays empty both for a node without children and for a name that is not found.
    std::vector<std::string> names;
    CTreeNode* node = m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_PLAY), name);
    if (node)
      for (const auto& child : node->children) names.push_back(child->item->Name());
    return names;
  }
  // Reads through the model, so it sees the names as a view would show them.
  std::vector<std::string> VisibleChildren(const QModelIndex& index) {
    std::vector<std::string> names;
    for (int row = 0; row < m_tree.Visible().rowCount(index); ++row)
      names.push_back(m_tree.Visible().index(row, 0, index).data().toString().toStdString());
    return names;
  }

  CChannelTree m_tree{ProgramServices()};
  TestFolder m_folder{"media"};
};

// The scan lists one level: files with a known extension under their bare name, and subfolders as
// empty nodes.
TEST_F(MediaLibraryTest, AVideoFolderListsItsFilesAnyCaseAndItsSubfoldersUnread) {
  Touch(m_folder.Path() / "video/a.AVI");
  Touch(m_folder.Path() / "video/b.txt");
  Touch(m_folder.Path() / "video/Holiday/beach.mpg");
  // A home folder standing for the videos folder: its hidden folders and files are left out.
  Touch(m_folder.Path() / "video/.cache/gstreamer-1.0/registry.bin");
  Touch(m_folder.Path() / "video/.hidden.mpg");
  glbSettings->Video = (m_folder.Path() / "video").string();
  CMediaLibrary(&m_tree).ScanAll();

  // a.AVI is taken in spite of its capitals, b.txt is no media file, and the two names with a
  // leading dot are missing.
  EXPECT_EQ(HiddenChildren(Text("IDS_MY_VIDEO")), (std::vector<std::string>{"a", "Holiday"}));
  EXPECT_TRUE(HiddenChildren("Holiday").empty()) << "subfolders are read when they are opened";
  const QModelIndex video = m_tree.FindVisibleByName(m_tree.GetNodeVisible(ITEM_PLAY), Text("IDS_MY_VIDEO"));
  ASSERT_TRUE(video.isValid());
  EXPECT_EQ(VisibleChildren(video), (std::vector<std::string>{"a", "Holiday"}));
  auto* file = dynamic_cast<CPlayItem*>(m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_PLAY), "a")->item.get());
  EXPECT_EQ(file->GetPath(), (m_folder.Path() / "video/a.AVI").string());
  EXPECT_TRUE(file->HasVideo() && file->HasAudio());

  // Refreshing the category also reads the folders directly below it, so beach appears now in both
  // trees.
  CMediaLibrary(&m_tree).RefreshPlayFolder(Text("IDS_MY_VIDEO"));
  EXPECT_EQ(HiddenChildren("Holiday"), std::vector<std::string>{"beach"});
  EXPECT_EQ(VisibleChildren(m_tree.FindVisibleByName(video, "Holiday")), std::vector<std::string>{"beach"});
}

TEST_F(MediaLibraryTest, APlaylistHoldsItsExistingEntriesRelativeToItsOwnFolder) {
  Touch(m_folder.Path() / "lists/music/one.mp3");
  Touch(m_folder.Path() / "elsewhere/two.mp3");
  // The list mixes what real ones contain: both kinds of line end, comments, a blank line, a
  // missing file, and an absolute path with spaces around it. The last line comments out an
  // existing file, which would show up a second time if it were read.
  std::ofstream(m_folder.Path() / "lists/x.m3u")
      << "#EXTM3U\r\n#EXTINF:12,One\r\nmusic/one.mp3\r\n\r\nmissing.mp3\n   "
      << (m_folder.Path() / "elsewhere/two.mp3").string() << "  \n# music/one.mp3\n";
  glbSettings->Playlist = (m_folder.Path() / "lists").string();
  // The process's own folder plays no part.
  const fs::path before = fs::current_path();
  // This folder has no music/one.mp3, so the entry is found only if it is resolved against the
  // playlist's folder. The old folder is restored before the checks, because it belongs to the
  // whole process.
  fs::current_path(m_folder.Path() / "elsewhere");
  CMediaLibrary(&m_tree).ScanAll();
  fs::current_path(before);

  // The playlist folder's subfolder is listed too, as in every category.
  EXPECT_EQ(HiddenChildren(Text("IDS_MY_PLIST")), (std::vector<std::string>{"music", "x"}));
  EXPECT_EQ(HiddenChildren("x"), (std::vector<std::string>{"one", "two"}));
  auto* one = dynamic_cast<CPlayItem*>(m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_PLAY), "one")->item.get());
  EXPECT_EQ(one->GetPath(), (m_folder.Path() / "lists/music/one.mp3").string());
  EXPECT_FALSE(one->HasVideo());
}

// The audio folder does not exist and the others are empty texts; neither leaves an empty category
// behind.
TEST_F(MediaLibraryTest, EmptyOrMissingFoldersGiveNoCategory) {
  glbSettings->Audio = (m_folder.Path() / "nowhere").string();
  CMediaLibrary(&m_tree).ScanAll();
  EXPECT_TRUE(m_tree.GetNodeHidden(ITEM_PLAY)->children.empty());
}

TEST_F(MediaLibraryTest, ARecordingIsAddedOnceAndUnderThePlayRootWhenFoldersAreHidden) {
  glbSettings->ShowNodesMedia = 0;
  const std::string file = (m_folder.Path() / "News 2026-12-15.ts").string();
  CMediaLibrary library(&m_tree);
  // The file is never created: adding a recording goes by its path and does not need it on disk.
  // The second call meets the same path and returns false.
  EXPECT_TRUE(library.AddRecordedFile(file, Text("IDS_MY_VIDEO"), CMediaLibrary::KIND_FILE, TRUE, TRUE));
  EXPECT_FALSE(library.AddRecordedFile(file, Text("IDS_MY_VIDEO"), CMediaLibrary::KIND_FILE, TRUE, TRUE));
  EXPECT_EQ(HiddenChildren(Text("IDS_MY_VIDEO")), std::vector<std::string>{"News 2026-12-15"});
  // The hidden category shows its file under the visible play root, as a rebuild would.
  const QModelIndex play = m_tree.GetNodeVisible(ITEM_PLAY);
  EXPECT_EQ(VisibleChildren(play), std::vector<std::string>{"News 2026-12-15"});
  EXPECT_EQ(m_tree.Visible().rowCount(), 2) << "no node beside the roots";
  // A full rebuild must give the same picture as the single insertion above.
  m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  EXPECT_EQ(VisibleChildren(m_tree.GetNodeVisible(ITEM_PLAY)), std::vector<std::string>{"News 2026-12-15"});
}

TEST_F(MediaLibraryTest, WithoutATreeARecordingIsNotAdded) {
  EXPECT_FALSE(CMediaLibrary(nullptr).AddRecordedFile("/v/a.ts", "x", CMediaLibrary::KIND_FILE, TRUE, TRUE));
}

// The first flag is false for every path here; the second is true for the video and audio files. A
// dot in a folder's name does not count as an extension.
TEST(MediaLibraryFileKind, TheExtensionDecidesWhateverItsCase) {
  const struct {
    const char* path;
    BOOL second;
  } cases[] = {{"/v/clip.mpg", TRUE}, {"/v/clip.MPG", TRUE}, {"/a/song.mp3", TRUE},
               {"/a/Song.WAV", TRUE}, {"/p/photo.jpg", FALSE}, {"/v/noext", FALSE},
               {"/v.avi/file", FALSE}};
  for (const auto& c : cases) {
    // Both start with the opposite of what is expected, so a flag the function leaves unwritten
    // fails the check.
    BOOL first = TRUE, second = !c.second;
    CMediaLibrary::GetFileKind(c.path, &first, &second);
    EXPECT_FALSE(first) << c.path;
    EXPECT_EQ(second, c.second) << c.path;
  }
}

}  // namespace
}  // namespace channels_test
