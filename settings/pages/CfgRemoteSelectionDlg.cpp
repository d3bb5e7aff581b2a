/*
 * Shows one column per row of kModels, a picture button above a check box, and keeps the chosen
 * type in m_nRCType. A click reaches Choose, which stores the type and has MarkChoice redraw the
 * check boxes from it, so the boxes only display the choice and never hold it. The caller reads
 * m_nRCType once the dialog has closed as accepted, which takes OK and then a Yes to the question
 * that accept() asks.
 */
#include "settings/pages/CfgRemoteSelectionDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "resources/pictures/Pictures.h"
#include "settings/BDASettings.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/PageControls.h"

namespace {

// One column of the dialog: button and mark are the ids under which its two widgets are entered in
// m_controls, and bitmap is the number handed to LoadPicture.
struct Model {
  int type;
  UINT button;
  UINT mark;
  unsigned bitmap;
};
// Type 8 is never offered; type 7 only with the internal switch.
const Model kModels[7] = {
    {1, IDC_CFG_RC1, 1423, 333}, {2, IDC_CFG_RC2, 1424, 332}, {3, IDC_CFG_RC3, 1425, 331},
    {4, IDC_CFG_RC4, 1426, 429}, {7, IDC_CFG_RC7, 1427, 430}, {5, IDC_CFG_RC5, 1428, 461},
    {6, IDC_CFG_RC6, 1429, 470}};
// The row of the model of the type; -1 for a type not offered.
int RowOf(int type) {
  // The row has to be searched because the table is not in type order: type 7 is in row 4, while
  // types 5 and 6 are in rows 5 and 6.
  for (int i = 0; i < 7; ++i)
    if (kModels[i].type == type) return i;
  return -1;
}
// The pictures' own size: the remote controls side by side, each as tall as it is drawn.
const QSize kPictureSize(64, 160);

}  // namespace

CCfgRemoteSelectionDlg::CCfgRemoteSelectionDlg(QWidget* parent)
    : QDialog(parent), m_controls(this) {
  setWindowTitle("Remote control");
  auto* grid = new QGridLayout;
  for (int i = 0; i < 7; ++i) {
    const int type = kModels[i].type;
    m_buttons[size_t(i)] = MakePictureButton(this, LoadPicture(kModels[i].bitmap), kPictureSize);
    m_marks[size_t(i)] = new QCheckBox(this);
    // Disabled, so the user cannot tick a box directly and make it disagree with m_nRCType.
    m_marks[size_t(i)]->setEnabled(false);
    grid->addWidget(m_buttons[size_t(i)], 0, i);
    grid->addWidget(m_marks[size_t(i)], 1, i, Qt::AlignHCenter);
    m_controls.Add(kModels[i].button, m_buttons[size_t(i)]);
    m_controls.Add(kModels[i].mark, m_marks[size_t(i)]);
    connect(m_buttons[size_t(i)], &QToolButton::clicked, this, [this, type] { Choose(type); });
    // The widgets of type 7 are created in either case and merely hidden, so both arrays stay full
    // and MarkChoice can go through all seven without null checks.
    const bool shown = type != 7 || (glbSettings && glbSettings->Visible != 0);
    m_buttons[size_t(i)]->setVisible(shown);
    m_marks[size_t(i)]->setVisible(shown);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  connect(ok, &QPushButton::clicked, this, &CCfgRemoteSelectionDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CCfgRemoteSelectionDlg::reject);
  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  SetToolTipColor(this);
  // The controls must all be in m_controls by now, as the table is what LocalizeDialog is given to
  // work on.
  glbLangMaster.LocalizeDialog("DLG_IDD_CFG_REMOTE_SEL_DLG", &m_controls, &m_toolTips);
  m_nRCType = glbSettings ? int(glbSettings->RCType) : 3;
  MarkChoice();
}

void CCfgRemoteSelectionDlg::MarkChoice() {
  for (int i = 0; i < 7; ++i) m_marks[size_t(i)]->setChecked(kModels[i].type == m_nRCType);
}

void CCfgRemoteSelectionDlg::Choose(int type) {
  m_nRCType = type;
  MarkChoice();
}

void CCfgRemoteSelectionDlg::accept() {
  const int answer = CfgMessageBox({this, glbLangMaster.LocalizeString("IDS_MBTEXT_RCDEFAULT"),
                                    glbLangMaster.LocalizeString("IDS_MB_QUESTION"),
                                    CfgButtons::YesNo, CfgIcon::Question});
  // No closes the whole dialog as rejected instead of returning to the choice. The base class is
  // named explicitly because a plain accept() would call this override again.
  if (answer == CFG_IDYES)
    QDialog::accept();
  else
    QDialog::reject();
}

QToolButton* CCfgRemoteSelectionDlg::Button(int type) const {
  const int row = RowOf(type);
  return row < 0 ? nullptr : m_buttons[size_t(row)];
}

QCheckBox* CCfgRemoteSelectionDlg::Mark(int type) const {
  const int row = RowOf(type);
  return row < 0 ? nullptr : m_marks[size_t(row)];
}
