// The settings dialog: up to thirteen pages in one tab control, made by the receiver and three
// settings, opened on the page the caller asks for. OK copies every page's values into the
// settings object in a fixed order and closes; Cancel keeps the settings, except what pages
// store at once (decoder and internal switches, key-map defaults). Nothing is written to the
// registry here; the settings save does that later.
//
// The caller sets m_nStartPageID, runs the dialog (exec) and reads m_bSortListChanged and
// m_bRecordPathChanged. The dialog owns its pages (Qt children of the tab control).
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CProgramServices;
class CCfgAnalogDigitalDlg;
class CCfgAudioDlg;
class CCfgDDrawDlg;
class CCfgDecoderDlg;
class CCfgDiseqcDlg;
class CCfgSelectRegionDlg;
class CCfgEpg;
class CCfgGeneralDlg;
class CCfgInfoDlg;
class CCfgInternalDlg;
class CCfgLayoutDlg;
class CCfgRecordOptionsDlg;
class CCfgRemoteDlg;
class CXTabCtrl;

class CCfgDlg : public QDialog {
 public:
  // The services reach the pages that use the live objects; they must outlive the dialog.
  explicit CCfgDlg(CProgramServices& services, QWidget* parent = nullptr);
  ~CCfgDlg() override;

  BOOL OnInitDialog();
  // Runs OnInitDialog on the first show, then the modal loop.
  int exec() override;
  void accept() override;  // OnOK
  void reject() override;  // OnBnClickedCancel

  CXTabCtrl* TabCtrl() const { return m_pTabCtrl; }

  int m_nStartPageID = 0;
  int m_bSortListChanged = 0;
  int m_bRecordPathChanged = 0;

  // The pages; null when not made. With a digital receiver the first page is the DiSEqC
  // page (network type 1, satellite) or the region page (2 cable, 3 terrestrial).
  CCfgDiseqcDlg* m_pDiseqcDlg = nullptr;
  CCfgSelectRegionDlg* m_pRegionDlg = nullptr;
  CCfgLayoutDlg* m_pLayoutDlg = nullptr;
  CCfgRecordOptionsDlg* m_pRecordDlg = nullptr;
  CCfgEpg* m_pEpgDlg = nullptr;
  CCfgAudioDlg* m_pAudioDlg = nullptr;
  CCfgDDrawDlg* m_pDDrawDlg = nullptr;
  CCfgGeneralDlg* m_pGeneralDlg = nullptr;
  CCfgAnalogDigitalDlg* m_pAnalogDlg = nullptr;
  CCfgRemoteDlg* m_pRemoteDlg = nullptr;
  CCfgRemoteDlg* m_pKeyboardDlg = nullptr;
  CCfgInfoDlg* m_pInfoDlg = nullptr;
  CCfgInternalDlg* m_pInternalDlg = nullptr;
  CCfgDecoderDlg* m_pDecoderDlg = nullptr;

 private:
  CProgramServices& m_services;  // the live objects (current graph, tree, main window)
  void CreateNetworkTypePage(QWidget*& selected);
  void CreatePages(QWidget*& selected);
  void AddPage(QWidget* page, const char* captionKey, bool startable, QWidget*& selected);
  BOOL ApplyNetworkTypePage();
  void ApplyLayout();
  void ApplyRecording();
  void ApplyVideoAndAnalog();

  CXTabCtrl* m_pTabCtrl;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
  bool m_bInitialized = false;
};
