// The question asked before a play file is removed from the channel tree, with a box that stops
// the question from then on.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class QCheckBox;
class QLabel;

class CAskDialog : public QDialog {
 public:
  explicit CAskDialog(QWidget* parent = nullptr);

  // Runs the dialog modally (through the prompt module, which tests answer): 1 for OK, 2 for
  // cancel. Afterwards m_nNeverAgain tells whether the box was ticked.
  int DoModal();

  platform::ControlTable& Controls() { return m_controls; }
  QCheckBox* NeverAgainBox() const { return m_pNeverAgain; }
  QLabel* Question() const { return m_pText; }

  // 1 while the box "do not ask again" is ticked.
  int m_nNeverAgain = 0;

 private:
  QLabel* m_pText;
  QCheckBox* m_pNeverAgain;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
