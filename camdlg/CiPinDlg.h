// The PIN dialog: the answer to a module's enquiry that expects two or more characters. The
// CAM dialog opens it window-modal on the GUI thread without waiting for it; OK sends the text
// to the module, Cancel cancels the enquiry, and the CAM dialog dismisses it without an answer
// when the enquiry goes away (module removed, MMI closed). GUI thread only.
#pragma once

#include <QDialog>
#include <string>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CCamDlg;
class QLineEdit;

class CCiPinDlg : public QDialog {
 public:
  // A blind enquiry hides what is typed; at most expectedLength characters (255) are taken.
  CCiPinDlg(CCamDlg* owner, bool blind, int expectedLength);

  // Appends to the typed text (the remote control's digit keys).
  void AppendText(const std::string& text);
  std::string GetText() const;
  // Closes without answering the module.
  void Dismiss();

  void accept() override;  // OK: the text goes to the module
  void reject() override;  // Cancel: the enquiry is cancelled

 private:
  CCamDlg* m_pOwner;
  QLineEdit* m_pEdit = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
