// The channel parameter dialog: the tuning values and PIDs of a digital or network service with
// the signal of the current graph, and the PIDs, audio track, favourite and conditional-access
// marks and tuning values changed and applied.
//
// Two forms: modal for one tree item (DoModal), working on a copy of the item's record that OK
// writes back; and modeless beside the main window (Create; ShowParameterDlg keeps the one
// instance in the program services), which the tree's selection refills and whose record is an
// empty one that reaches no graph. Neither opens its graph-changing form while the current
// graph records or runs in time shift.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <vector>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "seams/MainFrameApi.h"
#include "si/BdaProgItem.h"

class CProgramServices;
class CTreeItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CParameterDlg : public QDialog, public IParameterDlg {
 public:
  // With an item its record is copied into the working record; without one (the modeless form)
  // the working record is an empty one.
  CParameterDlg(CProgramServices& services, CTreeItem* item, QWidget* parent);
  ~CParameterDlg() override;

  // The modal form: refused (Rejected) while the current graph records.
  int DoModal();
  // The modeless form: set up without asking for a graph; deletes itself when it closes.
  BOOL Create();
  void OnInitDialog();
  void UpdateDVBParam(int networkType, ITreeItem* item, CBdaProgItem* record) override;

  // The events of the controls and of the timer (id 1000, every 500 ms).
  void OnTune();
  void OnSet();
  void OnTimer();
  void OnAudioMode();
  void OnAC3Mode();
  void OnAudioChosen(int entry);
  void OnAC3Chosen(int entry);
  void OnFavorite();
  void OnCommonAccess();
  void accept() override;
  void reject() override;

  const platform::ControlTable& Controls() const { return m_controls; }
  const CBdaProgItem& Record() const { return m_ProgItem; }
  int AC3Mode() const { return m_nAC3Mode; }
  bool IsTimerActive() const { return m_timer.isActive(); }

 protected:
  void done(int result) override;

 private:
  void BuildControls();
  void SetUpForm(bool modeless);
  void ShowNetworkControls(int networkType);
  void ReadTuningValues(DVBParam& block);
  // Service id and PIDs from the edits into the working record and to its graph.
  // onlyWithAC3PID: the AC-3 mode counts only when the AC-3 PID is above 0 (Set).
  void ApplyPIDs(bool onlyWithAC3PID);
  void FillTracks(const CBdaProgItem& record);
  void SetAudioMode(bool ac3);

  CBdaProgItem m_ProgItem;
  CProgramServices& m_services;
  CTreeItem* m_pItem;
  int m_nFavorite = 1;  // favourite id OK gives the item
  int m_nCommonAccess = 0;
  int m_nAC3Mode = 0;
  bool m_bModeless = false;
  QTimer m_timer;

  QLineEdit* m_pName = nullptr;
  QLineEdit* m_pServiceId = nullptr;
  QLineEdit* m_pFrequency = nullptr;
  QLineEdit* m_pSymbolRate = nullptr;
  QComboBox* m_pModulation = nullptr;
  QComboBox* m_pInversion = nullptr;
  QComboBox* m_pPolarisation = nullptr;
  QComboBox* m_pBandwidth = nullptr;
  QLineEdit* m_pOrbital = nullptr;
  QLineEdit* m_pLofLow = nullptr;
  QLineEdit* m_pLofHigh = nullptr;
  QLineEdit* m_pLnbSwitch = nullptr;
  QComboBox* m_pService = nullptr;
  QLineEdit* m_pVideo = nullptr;
  QLineEdit* m_pH264 = nullptr;
  QLineEdit* m_pAudio = nullptr;
  QLineEdit* m_pAC3 = nullptr;
  QLineEdit* m_pTeletext = nullptr;
  QComboBox* m_pAudioList = nullptr;
  QComboBox* m_pAC3List = nullptr;
  QRadioButton* m_pAudioMode = nullptr;
  QRadioButton* m_pAC3ModeButton = nullptr;
  QCheckBox* m_pFavorite = nullptr;
  QCheckBox* m_pCommonAccess = nullptr;
  QProgressBar* m_pStrength = nullptr;
  QProgressBar* m_pQuality = nullptr;
  QProgressBar* m_pLock = nullptr;
  QPushButton* m_pEnterAll = nullptr;
  QPushButton* m_pSettings = nullptr;
  // Controls shown for one network type, and those each audio mode enables.
  std::vector<QWidget*> m_dvbsControls;
  std::vector<QWidget*> m_bandwidthControls;
  std::vector<QWidget*> m_audioControls;
  std::vector<QWidget*> m_ac3Controls;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
