/*
 * Fills a two-column list once per OnInitDialog from the language texts, the settings of device 1
 * and the system queries. Values pass through AddRow, which replaces an empty one by a localized
 * text, so a fact that cannot be found still gets its row.
 */
#include "settings/pages/CfgInfoDlg.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "foundation/system/SystemInfo.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace {

// The digital type counts first and the analog one only when the digital is 0: digital 0 with
// analog 2 gives "DVB Cable". Other numbers give an empty text, which AddRow then replaces.
std::string NetworkTypeText(const CParamDevice& device) {
  int type = device.m_Digital.nNetworkType;
  if (type == 0) type = device.m_Analog.nNetworkType;
  switch (type) {
    case 1: return "DVB Satellite";
    case 2: return "DVB Cable";
    case 3: return "DVB Terrestrial";
    default: return {};
  }
}

}  // namespace

CCfgInfoDlg::CCfgInfoDlg(QWidget* parent) : CCfgPage(IDD_CFG_INFO_DLG, parent) {
  auto* frame = new QGroupBox(this);
  m_pList = new QTreeWidget(frame);
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->setColumnCount(2);
  m_pList->header()->hide();
  m_pList->setColumnWidth(0, 140);
  m_pList->setColumnWidth(1, 270);
  (new QVBoxLayout(frame))->addWidget(m_pList);
  (new QVBoxLayout(this))->addWidget(frame);
  m_controls.Add(IDC_CFG_INFO_FRAME, frame);
  m_controls.Add(IDC_CFG_INFO_LIST, m_pList);
}

void CCfgInfoDlg::AddRow(const char* labelKey, const std::string& value) {
  const std::string text = value.empty() ? glbLangMaster.LocalizeString("IDS_UNKNOW") : value;
  // Giving the list as parent appends the row and hands it over to the list, so the call order in
  // OnInitDialog is the order on screen.
  auto* row = new QTreeWidgetItem(m_pList);
  row->setText(0, QString::fromStdString(glbLangMaster.LocalizeString(labelKey)));
  row->setText(1, QString::fromStdString(text));
}

BOOL CCfgInfoDlg::OnInitDialog() {
  Localize("DLG_IDD_CFG_INFO_DLG");
  m_pList->clear();
  AddRow("IDS_DESC_SOFTWARE", glbLangMaster.LocalizeString("IDS_SOFTWARE_VERSION"));
  // Without settings or without this device the three receiver rows get empty values, so the
  // number of rows stays the same.
  CParamDevice* device = glbSettings ? glbSettings->GetDevicePtr(1) : nullptr;
  AddRow("IDS_DESC_TUNER", device ? NetworkTypeText(*device) : std::string());
  AddRow("IDS_DESC_MACADRESSE", device ? FieldText(device->m_Digital.szMacAddress) : "");
  AddRow("IDS_DESC_SUBDEVID", device ? FieldText(device->m_Digital.szDeviceIds) : "");
  double number = 0;
  std::string media;
  // Both results are filled by the call, but only the text is shown.
  GetDirectXVersion(number, media);
  AddRow("IDS_DESC_DXVERSION", media);
  std::string display, adapter;
  GetDisplayInfo(display, adapter);
  AddRow("IDS_DESC_DISPLAYDEVNAME", adapter);
  AddRow("IDS_DESC_DISPLAYINFO", display);
  return TRUE;
}

// Reads the texts back from the widget, so the result holds the localized labels and the
// replacement for empty values.
std::vector<std::pair<std::string, std::string>> CCfgInfoDlg::Rows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = m_pList->topLevelItem(i);
    rows.emplace_back(row->text(0).toStdString(), row->text(1).toStdString());
  }
  return rows;
}
