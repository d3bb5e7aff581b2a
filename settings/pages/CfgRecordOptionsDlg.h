// The recording page: the folders of recordings and other files (chosen only through the
// folder browser, with the free space of the video and audio folders), the recording format,
// the live picture while recording, and the split size. The settings dialog's OK reads its
// members. GUI thread only.
#pragma once

#include <array>
#include <string>

#include "settings/pages/CfgPage.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

class CCfgRecordOptionsDlg : public CCfgPage {
 public:
  enum Folder : int { FOLDER_VIDEO = 0, FOLDER_AUDIO = 1, FOLDER_PICTURE = 2, FOLDER_PLAYLIST = 3 };

  explicit CCfgRecordOptionsDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog();

  // Browses for a folder (CCfgFolderDialog through CfgRunDialog); a chosen folder is stored
  // with a trailing "/" and shown.
  void BrowseFolder(int folder);
  // "(%d MB %s)" up to 1000 MB, "(%.02f GB %s)" above.
  static std::string FreeSpaceText(DWORD freeMB);
  // The text of the split-size edit.
  std::string GetSplitSizeText() const;

  QComboBox* FormatList() const { return m_pFormat; }

  std::array<std::string, 4> m_strFolders;
  int m_nTVPicShowMode = 0;
  int m_nRecordFormat = 0;
  int m_nSplitSize = 0;

 private:
  void ShowFolder(int folder);

  QComboBox* m_pFormat;
  QLineEdit* m_pSplit;
  std::array<QRadioButton*, 3> m_modes{};  // modes 0, 1, 2
};
