// A file to play, a folder of files, a file category, or the root of the play files.
#pragma once

#include "channels/TreeItem.h"

class CPlayItem : public CTreeItem {
 public:
  CPlayItem();
  // Null name or path leave the empty text.
  CPlayItem(int image, const char* name, const char* path, BOOL hasVideo, BOOL hasAudio);

  BOOL Serialize(platform::Archive& ar) override;
  int GetItemType() const override { return ITEM_PLAY; }
  int GetGraphType() const override { return GRAPH_PLAY; }
  // Puts the path into the current slot's receiver record, which the tuning then has a new play
  // graph built from; FALSE for a folder, a file that is not there or a path too long for the
  // record.
  BOOL PrepareSelection(const CFilterGraph* current) override;
  // Hands the play graph the item's video and audio flags.
  BOOL SelChanged(CFilterGraph* graph) override;
  BOOL IsFolder() const override { return m_strPath.empty(); }
  int IsScrambled() const override { return 0; }
  // The path.
  std::string GetKey() const override { return m_strPath; }
  void ItemDlg(QWidget* parent) override;
  void SearchDlg(QWidget* parent) override;
  BOOL GetProgItem(CBdaProgItem**) override { return FALSE; }
  int GetFavoriteID() const override { return 0; }

  const std::string& GetPath() const { return m_strPath; }
  // After the file was renamed.
  void SetPath(const std::string& path) { m_strPath = path; }
  // The full path of a folder node of the media library; not stored.
  const std::string& GetFolderPath() const { return m_strFolderPath; }
  void SetFolderPath(const std::string& path) { m_strFolderPath = path; }
  // The sound track the track menu chose for a transport-stream file (0: the file's own);
  // not stored.
  LONG GetAudioPID() const { return m_lAudioPID; }
  void SetAudioPID(LONG pid) { m_lAudioPID = pid; }

 private:
  std::string m_strPath;
  std::string m_strFolderPath;
  LONG m_lAudioPID = 0;
};
