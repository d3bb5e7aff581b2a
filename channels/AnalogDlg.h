// The analog channel dialog: shows an analog item's channel number and tunes the analog graph
// of the current slot live while the number changes; OK writes channel, input and favourite
// mark back to the item. It does not open while the current graph records or runs in time
// shift; after it tuned, Cancel tunes the item's stored channel again, so that picture, tree and
// info agree.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "channels/AnalogItem.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CProgramServices;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

class CAnalogDlg : public QDialog {
 public:
  // The channel range until the tuner reports its own.
  static constexpr int kDefaultLowest = 0;
  static constexpr int kDefaultHighest = 999;

  // The working copy of the item tunes through the services.
  CAnalogDlg(CProgramServices& services, CAnalogItem* item, QWidget* parent = nullptr);

  // Refused (Rejected) while the current graph records; otherwise sets up and runs the dialog.
  int DoModal();
  // Set-up: texts, input, the tuner set up for the item's input (its range), number, favourite.
  void OnInitDialog();
  // The events of the controls.
  void OnStep(int step);
  void OnTune();
  void OnFavorite(bool checked);
  void accept() override;
  void reject() override;

  const platform::ControlTable& Controls() const { return m_controls; }
  const CAnalogItem& Working() const { return m_working; }
  int Lowest() const { return m_nLowest; }
  int Highest() const { return m_nHighest; }
  bool HasTuned() const { return m_bTuned; }

 private:
  void BuildControls();
  // The number clamped to the range, into the edit field.
  int ShowChannel(int channel);
  void TuneChannel(int channel);
  int EditNumber() const;

  CAnalogItem m_working;
  CAnalogItem* m_pItem;
  int m_nLowest = kDefaultLowest;
  int m_nHighest = kDefaultHighest;
  bool m_bTuned = false;
  bool m_bInitialised = false;

  QLineEdit* m_pChannel = nullptr;
  QToolButton* m_pUp = nullptr;
  QToolButton* m_pDown = nullptr;
  QRadioButton* m_pCable = nullptr;
  QRadioButton* m_pAntenna = nullptr;
  QCheckBox* m_pFavorite = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
