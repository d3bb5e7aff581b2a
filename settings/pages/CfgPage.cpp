/*
 * Gives the settings pages their shared helpers: translating registered controls and tooltips, and
 * moving values between members and widgets. Derived pages fill m_controls in their constructors
 * before they call Localize.
 */
#include "settings/pages/CfgPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/pages/PageControls.h"

CCfgPage::CCfgPage(int templateId, QWidget* parent)
    : QWidget(parent), m_controls(this), m_nTemplateId(templateId) {}

void CCfgPage::Localize(const char* section) {
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(section, &m_controls, &m_toolTips);
}

void CCfgPage::SetRestartNote(const char* key) {
  // The cast yields null when the page has no label under this id, and the call then does nothing.
  if (auto* note = qobject_cast<QLabel*>(Control(IDC_CFG_RESTART_NOTE)))
    note->setText(QString::fromStdString(glbLangMaster.LocalizeString(key)));
}

int CCfgPage::SelectByData(QComboBox* combo, int value) {
  int index = combo->findData(value);
  combo->setCurrentIndex(index);
  return index;
}

int CCfgPage::SelectedData(const QComboBox* combo, int none) {
  return combo->currentIndex() < 0 ? none : combo->currentData().toInt();
}

void CCfgPage::SetChecked(QAbstractButton* button, BOOL checked) {
  if (button) button->setChecked(checked != 0);
}
