/*
 * Builds the question dialog in code and runs it. The constructor creates the widgets, lays them
 * out and registers them by control id, and the language object then fills in their texts through
 * that table. DoModal runs the finished dialog and maps its result to the caller's codes, while
 * the tick box keeps m_nNeverAgain up to date by itself.
 */
#include "ui/AskDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "foundation/ui/CfgPrompt.h"
#include "foundation/ui/ColorRef.h"
#include "settings/ToolTipColor.h"

CAskDialog::CAskDialog(QWidget* parent) : QDialog(parent), m_controls(this) {
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  m_pText = new QLabel(this);
  m_pText->setWordWrap(true);
  m_pText->setMinimumWidth(280);
  m_pNeverAgain = new QCheckBox(this);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The signal comes from clicks, not from setChecked, so ticking the box in code leaves
  // m_nNeverAgain as it was. Cancel does not reset the value either.
  connect(m_pNeverAgain, &QCheckBox::clicked, this,
          [this](bool checked) { m_nNeverAgain = checked ? 1 : 0; });

  auto* question = new QHBoxLayout;
  question->addWidget(icon, 0, Qt::AlignTop);
  question->addWidget(m_pText, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(question);
  layout->addWidget(m_pNeverAgain);
  layout->addWidget(buttons);

  // The ids must be registered before LocalizeDialog and SetControlText, which reach the widgets
  // through this table.
  m_controls.Add(IDC_ASK_TEXT, m_pText);
  m_controls.Add(IDC_ASK_NEVER, m_pNeverAgain);
  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  SetToolTipColor(this, ToolTipColorRef());
  glbLangMaster.LocalizeDialog("DLG_IDD_DIALOG_ASK", &m_controls, &m_toolTips);
  m_controls.SetControlText(IDC_ASK_TEXT, glbLangMaster.LocalizeString("IDS_ASK_FILE_REMOVE"));
  m_controls.SetControlText(IDC_ASK_NEVER, glbLangMaster.LocalizeString("IDS_SHOW_DIALOG_NEVER"));
}

int CAskDialog::DoModal() {
  // Every result other than Accepted, such as closing with Escape, counts as cancel.
  return CfgRunDialog(this) == QDialog::Accepted ? CFG_IDOK : CFG_IDCANCEL;
}
