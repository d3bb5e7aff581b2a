// The LNB test dialog: tries an LNB record of the DiSEqC settings page on a transponder of the
// record's satellite list, or on a frequency, symbol rate and polarisation the user types, with
// the signal strength, quality and lock of the current digital graph once a second. The record
// is copied into the settings' LNB map entry CLnb::DUMMY_KEY, through which the digital graph
// tunes a block of orbital position 0. "LNB Settings" edits the record (CLnbConfigDlg); the page
// takes it back after OK.
//
// The dialog does not open while the current graph records or runs in time shift. After it
// tuned, the selected tree item is tuned again when it closes.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "seams/LnbTestDlgApi.h"
#include "settings/Lnb.h"

class CGradientProgressCtrl;
class CProgramServices;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

class CLnbTestDlg : public QDialog, public ILnbTestDlg {
 public:
  // `satFolder` holds the satellite transponder files; empty: the installed folder.
  explicit CLnbTestDlg(CProgramServices& services, QWidget* parent = nullptr,
                       std::string satFolder = {});
  ~CLnbTestDlg() override;

  CLnb& Lnb() override { return m_Lnb; }
  void SetName(const std::string& name) override { m_strName = name; }
  // Refused (Rejected) while the current graph records; otherwise sets up and runs the dialog.
  int DoModal() override;

  // Set-up: a digital graph for the current slot, the bars, the texts, the record in the map
  // entry, the transponder list, the first transponder tuned and the timer (without a digital or
  // network graph only the first steps).
  void OnInitDialog();
  // The events of the controls and of the timer (id 3, every second).
  void OnSelchangeTransponder();
  void OnTextEdited();
  void OnPolarisation(LONG polarisation);
  void OnLnbSettings();
  void OnTimer();
  void accept() override;

  const platform::ControlTable& Controls() const { return m_controls; }
  double FrequencyMHz() const { return m_dFrequency; }
  double SymbolRate() const { return m_dSymbolRate; }
  LONG Polarisation() const { return m_lPolarisation; }
  int Countdown() const { return m_nCountdown; }
  bool IsTimerActive() const { return m_timer.isActive(); }
  bool HasTuned() const { return m_bTuned; }

 private:
  void BuildControls();
  void SetUpBars();
  void CopyToDummyLnb();
  void FillTransponders();
  void ApplyTransponder();
  // Reads the edits (checked: against the ranges, with a warning) and tunes.
  void CheckedTune(bool check);
  void Tune();
  void ShowSignal(LONG strength, LONG quality, BOOL locked);
  void ShowValues();
  std::string TransponderFile() const;

  CProgramServices& m_services;
  CLnb m_Lnb;
  std::string m_strName;
  std::string m_strSatFolder;
  double m_dFrequency = 0;   // MHz
  double m_dSymbolRate = 0;  // kS/s
  LONG m_lPolarisation = 1;  // 1 horizontal, 2 vertical
  int m_nCountdown = 0;      // seconds since a typed change; 0 idle
  LONG m_lStrength = 0;
  LONG m_lQuality = 0;
  BOOL m_bLocked = FALSE;
  bool m_bTuned = false;
  bool m_bInitialised = false;
  QTimer m_timer;

  QComboBox* m_pTransponders = nullptr;
  QLineEdit* m_pFrequency = nullptr;
  QLineEdit* m_pSymbolRate = nullptr;
  QRadioButton* m_pHorizontal = nullptr;
  QRadioButton* m_pVertical = nullptr;
  CGradientProgressCtrl* m_pStrength = nullptr;
  CGradientProgressCtrl* m_pQuality = nullptr;
  QProgressBar* m_pLock = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
