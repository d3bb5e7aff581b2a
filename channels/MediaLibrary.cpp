/*
 * Fills the play branch of the channel tree from media folders, playlists and single recordings.
 * ScanAll goes through ScanCategory to ScanFolder, which gathers paths in m_arrFound; InsertFiles
 * turns them into items and empties the list. That list is the hand-over between the methods, so
 * all paths in it at one call must share parent, kind and media flags. Each item goes into the
 * hidden tree first and, if the filter lets it pass, into the visible tree as the same shared
 * object. Parents are found by name, not by pointer.
 */
#include "channels/MediaLibrary.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "channels/ChannelTree.h"
#include "channels/PlayItem.h"
#include "foundation/IniFile.h"
#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "settings/BDASettings.h"

namespace {

// Entries need lower case and the leading dot, as they are compared with the result of
// LowerPathExtension.
const std::vector<std::string> kVideo = {".avi", ".mpg", ".mpeg", ".wmv", ".ts"};
const std::vector<std::string> kAudio = {".mp3", ".mp2", ".wav", ".wma"};
const std::vector<std::string> kPicture = {".jpg", ".bmp", ".gif"};
const std::vector<std::string> kPlaylist = {".m3u"};

struct CategoryKind {
  const std::vector<std::string>* extensions;
  const char* textKey;
  BOOL hasVideo;
  BOOL hasAudio;
};

// The category number is the index here and in the folder array of ScanAll, so both must keep the
// same order.
const CategoryKind kCategories[] = {
    {&kVideo, "IDS_MY_VIDEO", TRUE, TRUE},
    {&kAudio, "IDS_MY_AUDIO", FALSE, TRUE},
    {&kPicture, "IDS_MY_PICTURE", TRUE, FALSE},
    {&kPlaylist, "IDS_MY_PLIST", FALSE, TRUE},
};

// Gives null for a number outside the table, which the callers test before using the entry.
const CategoryKind* CategoryOf(int category) {
  return category >= 0 && category < int(std::size(kCategories)) ? &kCategories[category] : nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The fixed filter of the library's copies into the visible tree: files always, folders by
// "ShowNodesMedia".
TreeFilter LibraryFilter() {
  TreeFilter filter{};
  for (size_t index : {size_t(FILTER_TV), size_t(FILTER_RADIO), size_t(FILTER_SCRAMBLED),
                       size_t(FILTER_LNB1), size_t(FILTER_LNB1 + 1), size_t(FILTER_LNB1 + 2),
                       size_t(FILTER_LNB1 + 3), size_t(FILTER_PLAY)})
    filter[index] = 1;
  return filter;
}

// The last visible folder node at or below `root` whose name is the text; invalid when none.
QModelIndex FindVisibleFolder(CChannelTree& tree, const QModelIndex& root, const std::string& name) {
  QModelIndex found;
  // The walk does not stop at a match, so each later one replaces it. FindHiddenFolder picks by
  // the same rule.
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& index) {
    CTreeItem* item = CChannelTree::GetTreeItem(index);
    if (item && item->IsFolder() && item->Name() == name) found = index;
    for (int row = 0; row < tree.Visible().rowCount(index); ++row) walk(tree.Visible().index(row, 0, index));
  };
  if (root.isValid()) walk(root);
  return found;
}

}  // namespace

CMediaLibrary::CMediaLibrary(CChannelTree* tree) : m_pTree(tree) {}

void CMediaLibrary::LoadExtensions(int category) {
  const CategoryKind* kind = CategoryOf(category);
  // Replaces the former list; an unknown category leaves it empty, so no file matches.
  m_arrExtensions = kind ? *kind->extensions : std::vector<std::string>{};
}

bool CMediaLibrary::HasExtension(const std::string& path) const {
  return Contains(m_arrExtensions, LowerPathExtension(path));
}

void CMediaLibrary::ScanAll() {
  const std::string folders[] = {glbSettings->Video, glbSettings->Audio, glbSettings->Picture,
                                 glbSettings->Playlist};
  for (int category = CATEGORY_VIDEO; category <= CATEGORY_PLAYLIST; ++category) {
    if (folders[category].empty()) continue;
    ScanCategory(category, glbLangMaster.LocalizeString(kCategories[category].textKey), folders[category]);
  }
}

void CMediaLibrary::ScanCategory(int category, const std::string& nodeText, const std::string& folder) {
  const CategoryKind* kind = CategoryOf(category);
  if (!kind) return;
  // Must come before ScanFolder, whose HasExtension test reads the list loaded here.
  LoadExtensions(category);
  ScanFolder(folder, nodeText, kind->hasVideo, kind->hasAudio, 0);
}

void CMediaLibrary::ScanFolder(const std::string& folder, const std::string& nodeText, BOOL hasVideo,
                               BOOL hasAudio, int depth) {
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // A missing or unreadable folder gives an empty category.
  if (error) return;
  std::vector<std::filesystem::path> subfolders;
  // A run of files goes in with one call, so the parent nodes are looked up once per run, not
  // once per file. The run ends before a folder or playlist node, which a later look-up of the
  // node text could find.
  const auto insertRun = [&] {
    if (!m_arrFound.empty()) InsertFiles(nodeText, KIND_FILE, hasVideo, hasAudio);
  };
  for (const auto& entry : entries) {
    const std::string path = entry.path().string();
    // Hidden entries (".cache", ".config" in a home folder that stands for the videos folder)
    // are no media and would show as nameless folders, their title being empty.
    if (entry.path().filename().string().front() == '.') continue;
    // Taking an error code keeps an unreadable entry from throwing. It then counts as no folder
    // and is judged by its extension.
    std::error_code kindError;
    if (entry.is_directory(kindError)) {
      // The waiting files have to go in before the folder joins the list, as InsertFiles applies
      // one kind to everything in it and would make folders of them.
      insertRun();
      m_arrFound.push_back(path);
      InsertFiles(nodeText, KIND_FOLDER, hasVideo, hasAudio);
      if (depth + 1 < 1) subfolders.push_back(entry.path());
      continue;
    }
    if (!HasExtension(path)) continue;
    // Reached only while the loaded extensions include ".m3u"; in a video or audio scan the test
    // above drops playlists.
    if (LowerPathExtension(path) == ".m3u") {
      insertRun();
      ReadPlaylist(glbLangMaster.LocalizeString("IDS_MY_PLIST"), path, hasVideo, hasAudio);
    } else {
      m_arrFound.push_back(path);
    }
  }
  // Inserts the files left over since the last folder or playlist.
  insertRun();
  for (const auto& subfolder : subfolders) {
    std::string title;
    GetPathFileTitle(subfolder.string().c_str(), title);
    ScanFolder(subfolder.string(), title, hasVideo, hasAudio, depth + 1);
  }
  // Repaints and animations, but no command on the half-filled tree.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CMediaLibrary::ReadPlaylist(const std::string& nodeText, const std::string& path, BOOL hasVideo,
                                 BOOL hasAudio) {
  std::ifstream file(path);
  if (!file) return;
  std::string title;
  GetPathFileTitle(path.c_str(), title);
  // The playlist becomes a folder node under its title, and its entries are then inserted by that
  // title. The node must therefore exist before the first line is read.
  m_arrFound.push_back(title);
  InsertFiles(nodeText, KIND_FOLDER, hasVideo, hasAudio);
  const std::filesystem::path base = std::filesystem::path(path).parent_path();
  std::string line;
  while (std::getline(file, line)) {
    const std::string entry(CIniFile::Trim(line));
    // In M3U files a line starting with "#" is a comment or directive, not an entry.
    if (entry.empty() || entry.front() == '#') continue;
    std::filesystem::path target(entry);
    // Relative entries count from the playlist's folder, not the working directory: "../b.mp3" in
    // /m/lists/a.m3u becomes /m/b.mp3 after normalising.
    if (target.is_relative()) target = base / target;
    // Entries that name no existing file are left out, and so are stream addresses.
    if (!platform::IsFile(target.string())) continue;
    m_arrFound.push_back(target.lexically_normal().string());
    InsertFiles(title, KIND_FILE, hasVideo, hasAudio);
  }
}

CTreeNode* CMediaLibrary::FindHiddenFolder(const std::string& name) const {
  CTreeNode* root = m_pTree->GetNodeHidden(ITEM_PLAY);
  if (!root) return nullptr;
  // WalkBelow visits only the descendants, so the root itself is compared first.
  CTreeNode* found = root->item && root->item->Name() == name ? root : nullptr;
  m_pTree->Hidden().WalkBelow(root, [&](CTreeNode* node) {
    if (node->item && node->item->IsFolder() && node->item->Name() == name) found = node;
    return true;
  });
  return found;
}

// Consumes m_arrFound: it is empty on every return, also when there is no tree or root, so no path
// leaks into the next call. An empty node text puts the items right under the play root.
void CMediaLibrary::InsertFiles(const std::string& nodeText, int kind, BOOL hasVideo, BOOL hasAudio) {
  if (!m_pTree) {
    m_arrFound.clear();
    return;
  }
  CTreeNode* hiddenRoot = m_pTree->NewPlayRootHidden();
  if (!hiddenRoot) {
    m_arrFound.clear();
    return;
  }
  QModelIndex visibleRoot = m_pTree->GetNodeVisible(ITEM_PLAY);
  if (!visibleRoot.isValid())
    visibleRoot = m_pTree->InsertVisible(QModelIndex(), hiddenRoot->item, hiddenRoot->item->Name());

  const TreeFilter filter = LibraryFilter();
  CTreeNode* hiddenParent = hiddenRoot;
  QModelIndex visibleParent = visibleRoot;
  if (!nodeText.empty()) {
    hiddenParent = FindHiddenFolder(nodeText);
    // A missing category is made only in the hidden tree here; whether it also shows is decided by
    // the filter below.
    if (!hiddenParent) {
      auto category = std::make_shared<CPlayItem>(BMP_FOLDER, nodeText.c_str(), nullptr, TRUE, TRUE);
      hiddenParent = m_pTree->InsertHidden(hiddenRoot, category);
    }
    visibleParent = FindVisibleFolder(*m_pTree, visibleRoot, nodeText);
    if (!visibleParent.isValid()) {
      // A category the filter hides: its nodes go under the play root, as the rebuild puts them.
      visibleParent = visibleRoot;
      if (hiddenParent && PassesTreeFilter(*hiddenParent->item, filter, false))
        visibleParent = m_pTree->InsertVisible(visibleRoot, hiddenParent->item, hiddenParent->item->Name());
    }
  }
  for (const std::string& path : m_arrFound) {
    std::string title;
    GetPathFileTitle(path.c_str(), title);
    const bool folder = kind == KIND_FOLDER;
    auto item = std::make_shared<CPlayItem>(folder ? BMP_FOLDER : BMP_PLAY_FILE, title.c_str(),
                                            folder ? nullptr : path.c_str(), hasVideo, hasAudio);
    // For a folder on disk this is its full path, which RefreshPlayFolder later scans; for a
    // playlist it is just the title.
    if (folder) item->SetFolderPath(path);
    // An item the hidden tree did not take is not shown either, so the visible tree holds nothing
    // that the hidden one lacks.
    if (!hiddenParent || !m_pTree->InsertHidden(hiddenParent, item)) continue;
    if (PassesTreeFilter(*item, filter, false)) m_pTree->InsertVisible(visibleParent, item, title);
  }
  m_arrFound.clear();
}

BOOL CMediaLibrary::AddRecordedFile(const std::string& path, const std::string& nodeText, int kind,
                                    BOOL hasVideo, BOOL hasAudio) {
  if (!m_pTree) {
    TraceErr("Error: Make a Copy to visible Tree");
    return FALSE;
  }
  CTreeNode* root = m_pTree->GetNodeHidden(ITEM_PLAY);
  bool known = false;
  if (root) {
    m_pTree->Hidden().WalkBelow(root, [&](CTreeNode* node) {
      // Once a match is found, the visitor returns false and ends the walk.
      known = known || (node->item && node->item->IsEqualKey(path.c_str()));
      return !known;
    });
  }
  // A path already in the play branch is not added twice; FALSE tells the caller so.
  if (known) return FALSE;
  m_arrFound.push_back(path);
  InsertFiles(nodeText, kind, hasVideo, hasAudio);
  return TRUE;
}

void CMediaLibrary::RefreshPlayFolder(const std::string& name) {
  if (!m_pTree) return;
  const QModelIndex node = FindVisibleFolder(*m_pTree, m_pTree->GetNodeVisible(ITEM_PLAY), name);
  if (!node.isValid()) return;
  // The items first: the scans insert below the children, so the rows stay, but the list is
  // not walked while the model changes.
  std::vector<CTreeItem*> children;
  for (int row = 0; row < m_pTree->Visible().rowCount(node); ++row) {
    const QModelIndex child = m_pTree->Visible().index(row, 0, node);
    if (m_pTree->Visible().rowCount(child) > 0) break;
    children.push_back(CChannelTree::GetTreeItem(child));
  }
  for (CTreeItem* child : children) {
    auto* folder = dynamic_cast<CPlayItem*>(child);
    if (!folder || !folder->IsFolder()) continue;
    // Playlist nodes carry their title there, no folder: nothing relative is read.
    const std::filesystem::path path(folder->GetFolderPath());
    if (path.empty() || path.is_relative()) continue;
    // The folder's own name is the node text, so InsertFiles looks up this node by name and puts
    // the files below it.
    ScanCategory(folder->HasVideo() ? CATEGORY_VIDEO : CATEGORY_AUDIO, folder->Name(), path.string());
  }
}

void CMediaLibrary::GetFileKind(const std::string& path, BOOL* first, BOOL* second) {
  // Either pointer may be null. Those given are cleared before the extension is examined, so the
  // caller need not initialise them.
  if (first) *first = FALSE;
  if (second) *second = FALSE;
  const std::string extension = LowerPathExtension(path);
  if ((Contains(kVideo, extension) || Contains(kAudio, extension)) && second) *second = TRUE;
}
