#include "settings/pages/CfgRemoteSelectionDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/pages/CfgPrompt.h"

namespace {

struct Model {
  int type;
  UINT button;
  UINT mark;
};
// Type 8 is never offered; type 7 only with the internal switch.
const Model kModels[7] = {{1, IDC_CFG_RC1, 1423}, {2, IDC_CFG_RC2, 1424}, {3, IDC_CFG_RC3, 1425},
                          {4, IDC_CFG_RC4, 1426}, {7, IDC_CFG_RC7, 1427}, {5, IDC_CFG_RC5, 1428},
                          {6, IDC_CFG_RC6, 1429}};

}  // namespace

CCfgRemoteSelectionDlg::CCfgRemoteSelectionDlg(QWidget* parent)
    : QDialog(parent), m_controls(this) {
  setWindowTitle("Remote control");
  auto* grid = new QGridLayout;
  for (int i = 0; i < 7; ++i) {
    const int type = kModels[i].type;
    m_buttons[size_t(i)] = new QPushButton(QString("Remote control %1").arg(type), this);
    m_buttons[size_t(i)]->setMinimumSize(120, 60);
    m_marks[size_t(i)] = new QCheckBox(this);
    m_marks[size_t(i)]->setEnabled(false);
    grid->addWidget(m_buttons[size_t(i)], 0, i);
    grid->addWidget(m_marks[size_t(i)], 1, i, Qt::AlignHCenter);
    m_controls.Add(kModels[i].button, m_buttons[size_t(i)]);
    m_controls.Add(kModels[i].mark, m_marks[size_t(i)]);
    connect(m_buttons[size_t(i)], &QPushButton::clicked, this, [this, type] { Choose(type); });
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
  if (answer == CFG_IDYES)
    QDialog::accept();
  else
    QDialog::reject();
}
