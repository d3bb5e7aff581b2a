// The LNB settings dialog: the oscillator frequencies of one LNB record in MHz, its 22 kHz
// switch and whether the LNB has a single oscillator (C band). The LNB test dialog opens it: it
// copies its record into m_Lnb before the dialog runs and takes m_Lnb back after OK. The dialog
// changes nothing else.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "settings/Lnb.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CLnbConfigDlg : public QDialog {
 public:
  explicit CLnbConfigDlg(QWidget* parent = nullptr);

  // Shows the record's values and remembers them (m_LnbSaved); the constructor leaves the
  // controls empty, so call this after m_Lnb was filled. exec() calls it once when nobody has.
  void OnInitDialog();
  int exec() override;

  // The single-oscillator check box: C band shows the one oscillator list in place of the
  // three edits; back to two oscillators shows the values the dialog started with.
  void OnBnClickedSingleOsc();
  // A universal LNB: 9750 / 11700 / 10600 MHz and the 22 kHz tone. The C band state stays.
  void OnBnClickedDefault();
  // OK: the controls into m_Lnb, then the dialog ends with Accepted.
  void accept() override;

  // The controls by id, for the localiser and for tests.
  const platform::ControlTable& Controls() const { return m_controls; }

  CLnb m_Lnb;       // the edited record
  CLnb m_LnbSaved;  // copy made by OnInitDialog

 private:
  void BuildControls();
  void StoreValues();

  QLineEdit* m_pLof1 = nullptr;      // 1128
  QLineEdit* m_pSwitch = nullptr;    // 1129
  QLineEdit* m_pLof2 = nullptr;      // 1130
  QComboBox* m_pSingleLof = nullptr; // 1453
  QCheckBox* m_p22kHz = nullptr;     // 1235
  QCheckBox* m_pCBand = nullptr;     // 1236
  QLabel* m_pSwitchLabel = nullptr;  // 1256
  QLabel* m_pLof2Label = nullptr;    // 1255
  QLabel* m_pSwitchMHz = nullptr;    // 1251
  QLabel* m_pLof2MHz = nullptr;      // 1252
  bool m_bInitialised = false;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};

// The leading signed decimal number of a text as MHz (blanks before it skipped, anything else
// ends it; no number gives 0), in kHz: times 1000, computed in 64 bits and kept within the
// int32 range.
int MHzTextToKHz(const std::string& text);
