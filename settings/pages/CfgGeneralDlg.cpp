/*
 * Keeps the switch in m_bBlockStandby and writes it to the settings only in ApplyGeneral, as 0 or
 * 1.
 */
#include "settings/pages/CfgGeneralDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"

CCfgGeneralDlg::CCfgGeneralDlg(QWidget* parent)
    : CCfgPage(IDD_CFG_GENERAL, parent),
      m_bBlockStandby(glbSettings ? int(glbSettings->DisablePS) : 0) {
  auto* frame = new QGroupBox(this);
  m_pBlock = new QCheckBox("Block Standby/Hibernate", frame);
  auto* note = new QLabel(frame);
  note->hide();
  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(m_pBlock);
  inner->addWidget(note);
  inner->addStretch();
  (new QVBoxLayout(this))->addWidget(frame);
  m_controls.Add(IDC_CFG_GENERAL_FRAME, frame);
  m_controls.Add(IDC_CFG_BLOCK_STANDBY, m_pBlock);
  m_controls.Add(IDC_CFG_RESTART_NOTE, note);
  // Flips the member without reading the box, so OnInitDialog must first have brought the two in
  // step. Qt does not emit clicked from setChecked, so setting the box in code does not flip the
  // member.
  connect(m_pBlock, &QCheckBox::clicked, this, [this] { m_bBlockStandby = !m_bBlockStandby; });
}

BOOL CCfgGeneralDlg::OnInitDialog() {
  Localize("DLG_IDD_CFG_GENERAL");
  SetChecked(m_pBlock, m_bBlockStandby);
  return TRUE;
}

void CCfgGeneralDlg::ApplyGeneral() {
  if (glbSettings) glbSettings->DisablePS = m_bBlockStandby ? 1 : 0;
}
