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
#include <functional>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CCfgAnalogDigitalDlg;
class CCfgAudioDlg;
class CCfgDDrawDlg;
class CCfgDecoderDlg;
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
  // The first page, by the receiver's network type: the DiSEqC page (1, satellite) or the
  // region page (2 cable, 3 terrestrial). Those pages live with the LNB and region code; the
  // program installs how to make them and their OK and Cancel steps.
  struct NetworkPageHooks {
    // A new page as a child of the tab control, or null.
    std::function<QWidget*(QWidget* parent, int networkType)> create;
    // Its OK step (ApplyLnbs, ApplyRegion); FALSE keeps the dialog open and changes nothing
    // further.
    std::function<BOOL(QWidget* page, int networkType)> apply;
    // Cancel: the DiSEqC page gives back the repeat and mode it noted when it opened.
    std::function<void(QWidget* page, int networkType)> cancel;
    // Its tab caption's language key.
    std::function<const char*(int networkType)> captionKey;
  };
  static void SetNetworkPageHooks(NetworkPageHooks hooks);

  explicit CCfgDlg(QWidget* parent = nullptr);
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

  // The pages; null when not made.
  QWidget* m_pNetworkTypePage = nullptr;  // DiSEqC or region page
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
