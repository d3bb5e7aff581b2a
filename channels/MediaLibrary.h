// The media library: the user's recordings and files below the play root of the channel tree.
// Four category nodes, one per media folder of the settings ("Video", "Audio", "Picture",
// "Playlist"), hold the files of their folder as play items and its subfolders as folder nodes,
// whose files are read when the user opens them; playlists (".m3u") become folder nodes holding
// their entries. Every node goes into the hidden tree and, through a fixed display filter, into
// the visible tree too: file nodes always show, folder nodes only with "ShowNodesMedia".
//
// A plain object made for one job. GUI thread only: between folders it handles the pending
// events other than user input, so that windows repaint and animations run during a long scan
// while no command can start on the half-filled tree.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"

class CChannelTree;
struct CTreeNode;

class CMediaLibrary {
 public:
  enum Category : int { CATEGORY_VIDEO = 0, CATEGORY_AUDIO = 1, CATEGORY_PICTURE = 2, CATEGORY_PLAYLIST = 3 };
  // What InsertFiles makes of the found paths.
  enum InsertKind : int { KIND_FILE = 0, KIND_FOLDER = 1 };

  // The tree to fill; with null nothing is filled.
  explicit CMediaLibrary(CChannelTree* tree);

  // Every category whose folder setting is not empty, in the order video, audio, picture,
  // playlist, into its category node.
  void ScanAll();
  // One category (0 to 3; others do nothing): its folder into the node with the text.
  void ScanCategory(int category, const std::string& nodeText, const std::string& folder);
  // The files of the folder that carry an extension of the current category, and its
  // subfolders, into the node with the text. Subfolders are listed, not read (depth 0).
  void ScanFolder(const std::string& folder, const std::string& nodeText, BOOL hasVideo,
                  BOOL hasAudio, int depth);
  // A playlist: a folder node named by its title below the node with the text, holding a file
  // node for each entry that names an existing file. Entries are trimmed; empty lines and lines
  // beginning with "#" are passed over; a relative entry is taken from the playlist's folder.
  void ReadPlaylist(const std::string& nodeText, const std::string& path, BOOL hasVideo,
                    BOOL hasAudio);
  // Inserts every found path (InsertKind) below the node with the text, made as a category
  // node under the play root when there is none, then empties the found list.
  void InsertFiles(const std::string& nodeText, int kind, BOOL hasVideo, BOOL hasAudio);
  // A recording that starts: inserted as by InsertFiles unless a node below the play root has
  // the path as its key already. FALSE without a tree or when nothing was added.
  BOOL AddRecordedFile(const std::string& path, const std::string& nodeText, int kind,
                       BOOL hasVideo, BOOL hasAudio);
  // A play folder opens: the children of the last node below the visible play root with the
  // name are read from disk, in order, until a child that has children of its own.
  void RefreshPlayFolder(const std::string& name);

  // Both flags FALSE, then the second TRUE when the extension (any case) is a video or audio
  // extension of the library. The play command shows its picture by the second flag.
  static void GetFileKind(const std::string& path, BOOL* first, BOOL* second);

  const std::vector<std::string>& FoundPaths() const { return m_arrFound; }

 private:
  void LoadExtensions(int category);
  bool HasExtension(const std::string& path) const;
  // The hidden folder node with the name at or below the hidden play root, or null.
  CTreeNode* FindHiddenFolder(const std::string& name) const;

  CChannelTree* m_pTree;
  std::vector<std::string> m_arrFound;
  std::vector<std::string> m_arrExtensions;
};
