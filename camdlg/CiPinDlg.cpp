/*
 * Asks for the PIN and passes the outcome to the CAM dialog that owns it. The constructor builds
 * and localizes the controls; after that the dialog ends through accept, reject or Dismiss. Each
 * of these empties the edit field first, so that the PIN does not stay in the control. The first
 * two tell the owner before the base class closes the dialog, while Dismiss tells it nothing.
 */
#include "camdlg/CiPinDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "camdlg/CamDlg.h"
#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"

namespace {
constexpr int kMaxAnswer = 255;
}

CCiPinDlg::CCiPinDlg(CCamDlg* owner, bool blind, int expectedLength)
    : QDialog(owner), m_pOwner(owner), m_controls(this) {
  setWindowTitle("PIN entry");
  auto* text = new QLabel("The module asks for your PIN:", this);
  m_pEdit = new QLineEdit(this);
  // An expected length of 4 allows 4 characters; zero, negative values and 255 or more give 255.
  m_pEdit->setMaxLength(expectedLength > 0 && expectedLength < kMaxAnswer ? expectedLength
                                                                           : kMaxAnswer);
  m_pEdit->setEchoMode(blind ? QLineEdit::Password : QLineEdit::Normal);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(m_pEdit);
  layout->addWidget(buttons);

  // The table has to be filled before LocalizeDialog, which gets the controls through it.
  m_controls.Add(IDC_CIPIN_TEXT, text);
  m_controls.Add(IDC_CIPIN_EDIT, m_pEdit);
  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  setMinimumWidth(300);
  setStyleSheet("QToolTip { background-color: #FFFFE0; }");
  glbLangMaster.LocalizeDialog("DLG_IDD_CIPIN", &m_controls, &m_toolTips);
  m_pEdit->setFocus();
}

// The field's maximum length also cuts text set from code, so surplus digits are dropped.
void CCiPinDlg::AppendText(const std::string& text) {
  m_pEdit->setText(m_pEdit->text() + QString::fromStdString(text));
}

std::string CCiPinDlg::GetText() const { return m_pEdit->text().toStdString(); }

void CCiPinDlg::accept() {
  // Taken before the field is cleared, or the module would get an empty answer.
  std::string text = GetText();
  m_pEdit->clear();
  if (m_pOwner) m_pOwner->CI_InputReply(text);
  QDialog::accept();
}

// Escape and the window's close button end up here too, and so cancel the enquiry.
void CCiPinDlg::reject() {
  m_pEdit->clear();
  if (m_pOwner) m_pOwner->CI_CancelInput();
  QDialog::reject();
}

void CCiPinDlg::Dismiss() {
  m_pEdit->clear();
  // Calls done directly, because the overridden reject would send a cancel to the module.
  QDialog::done(QDialog::Rejected);
}
