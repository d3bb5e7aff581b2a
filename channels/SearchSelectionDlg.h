// The choice between the analog and the digital channel scan, for a receiver that has both
// (CSearchSelectionDlg), and the main window's channel search that asks it. GUI thread only.
#pragma once

#include <QDialog>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class QRadioButton;

class CSearchSelectionDlg : public QDialog {
 public:
  enum Choice : int { CHOICE_DIGITAL = 1, CHOICE_ANALOG = 2 };

  explicit CSearchSelectionDlg(QWidget* parent = nullptr);

  int DoModal();
  // After OK: CHOICE_DIGITAL or CHOICE_ANALOG.
  int GetChoice() const { return m_nChoice; }
  const platform::ControlTable& Controls() const { return m_controls; }

 protected:
  // The window's close box only beeps.
  void closeEvent(QCloseEvent* event) override;

 private:
  int m_nChoice = CHOICE_DIGITAL;
  QRadioButton* m_pAnalog = nullptr;
  QRadioButton* m_pDigital = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
