// The DiSEqC settings page (first page of the settings dialog for a satellite receiver): how
// the receiver reaches its satellites. One LNB without switch, two LNBs behind a tone-burst
// switch, or up to four behind a DiSEqC committed switch; the satellite of each LNB row; how
// the switch is driven (the tuner's input range, or DiSEqC messages with a repeat count); and
// whether the antenna is shared. Each row's "..." button runs the LNB test dialog on the row's
// record.
//
// Constructing the page sets it up from the settings (the LNB map, DiseqcMode, DiseqcRepeat,
// UseSharedAntenna) and the satellite files, as creating a dialog window does. DiseqcMode and
// DiseqcRepeat change at once with their controls (the settings dialog's Cancel writes back
// m_nInitialMode and m_nInitialRepeat); the LNB map and UseSharedAntenna change only in
// ApplyLnbs, the page's part of the settings dialog's OK.
//
// GUI thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "seams/LnbTestDlgApi.h"
#include "settings/Lnb.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class CfgDiseqcDlg;
}

class CCfgDiseqcDlg : public QWidget {
 public:
  static constexpr int ROWS = 4;

  // `folder` holds the satellite files; empty: the folder of the receiver's network type.
  explicit CCfgDiseqcDlg(CProgramServices& services, QWidget* parent = nullptr,
                         const std::string& folder = {});
  ~CCfgDiseqcDlg() override;

  // The OK step: asks before an LNB that was set up is dropped or changes its satellite,
  // refuses two rows on one satellite (beep, focus on the later row) and a used row without
  // satellite; otherwise rebuilds the LNB map from the rows and stores UseSharedAntenna.
  // FALSE leaves the settings as they were and the settings dialog open.
  BOOL ApplyLnbs();

  // The maker of the LNB test dialog; without one the "..." buttons only beep.
  static void SetLnbTestDlgFactory(LnbTestDlgFactory factory);

  // The controls by id, for the localiser and for tests.
  const platform::ControlTable& Controls() const { return m_controls; }

  // DiseqcRepeat and DiseqcMode as the page found them.
  int m_nInitialRepeat = 0;
  int m_nInitialMode = 0;

 private:
  struct Row {
    QCheckBox* use;
    QLabel* name;
    QLabel* input;      // position/option label, DiSEqC mode
    QLabel* toneBurst;  // tone-burst label, tone-burst mode (rows 1 and 2 only)
    QComboBox* satellite;
    QPushButton* test;
  };

  void BindControls();
  void Connect();
  void OnInitDialog(const std::string& folder);
  void LoadLnbs();
  void FillSatellites(const std::string& folder, const std::string& mask);
  void AddSatellite(const std::string& name, WORD position);
  void SelectRowSatellites(QComboBox* from);
  void ShowMode();
  void ShowRows(int count);
  void EnableLnb(int row);
  void UpdateLnb(int row);
  BOOL CheckLnbs();
  bool ConfirmRowChanges();
  bool RowsOnDistinctSatellites();
  void TestLnb(int row);
  void OnModeChosen(int mode);
  void OnSendingOption(int mode);
  void OnRepeatChosen(int index);
  // Rows the mode uses: 1, 2 or 4.
  int RowsOfMode() const;
  bool RowUsed(int row) const;

  CProgramServices& m_services;  // handed to the LNB test dialog
  std::unique_ptr<Ui::CfgDiseqcDlg> m_ui;
  Row m_rows[ROWS] = {};
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;

  CLnb m_Lnb[ROWS];
  int m_nMode = 0;
  int m_bWasEnabled[ROWS] = {};
  int m_bEnabled[ROWS] = {};
  int m_nInitialSel[ROWS] = {};
  int m_bInitialising = 1;
  int m_bSharedAntenna = 0;
  std::string m_strFolder;
  std::string m_strMask;
};
