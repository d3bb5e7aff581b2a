// The remote-control model choice of "Restore Default": one picture button per model that the
// receivers came with; OK asks once more before the built-in map replaces the user's keys.
// GUI thread only.
#pragma once

#include <QDialog>
#include <array>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class QCheckBox;
class QToolButton;

class CCfgRemoteSelectionDlg : public QDialog {
 public:
  explicit CCfgRemoteSelectionDlg(QWidget* parent = nullptr);

  // A picture button: the model of its row becomes the choice.
  void Choose(int type);
  void accept() override;

  // The picture button and the mark box of a model's type; null for a type not offered.
  QToolButton* Button(int type) const;
  QCheckBox* Mark(int type) const;

  int m_nRCType = 3;

 private:
  void MarkChoice();

  std::array<QToolButton*, 7> m_buttons{};
  std::array<QCheckBox*, 7> m_marks{};
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
