// The internal page (shown only with the internal switch): six internal switches that take
// effect at once, loading and saving the channel list file, and the text export of the channel
// list. Not translated. GUI thread only.
#pragma once

#include "settings/pages/CfgPage.h"

class CProgramServices;
class CCfgInternalDlg : public CCfgPage {
 public:
  enum : UINT {
    IDC_MOUSE = 1270,
    IDC_ENCODER = 1271,
    IDC_EXPANDED_MENU = 1276,
    IDC_RENAME_DIRECT = 1277,
    IDC_NODES_MEDIA = 1280,
    IDC_SCAN_STATE = 1279,
    IDC_LOAD_LIST = 1436,
    IDC_SAVE_LIST = 1437,
    IDC_EXPORT_LIST = 1439,
  };

  explicit CCfgInternalDlg(CProgramServices& services, QWidget* parent = nullptr);
  BOOL OnInitDialog();

  // The three list buttons, after their file dialog (CfgChooseFile).
  void OnBnClickedLoadList();
  void OnBnClickedSaveList();
  void OnBnClickedExportList();

 private:
  CProgramServices& m_services;  // the live objects (current graph, tree, main window)
  void OnSwitch(UINT id);
  // Remembers the list file as the channel list's ("ListPath" and the settings' list file).
  static void SetListFile(const std::string& path);
};
