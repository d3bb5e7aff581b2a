#include "channels/NetworkItem.h"

#include <QMessageBox>

#include "foundation/Trace.h"
#include "seams/GraphKinds.h"
#include "settings/BDASettings.h"

CNetworkItem::CNetworkItem() : CServiceItem(CBdaProgItem::DEVICE_KIND_NETWORK) {
  m_nImage = BMP_NETWORK;
}

CFilterGraph* CNetworkItem::NetworkGraph() const {
  CFilterGraph* graph = CurrentSlotGraph();
  return graph && graph->IsBuilt() && graph->GetTypeGraph() == GRAPH_NETWORK ? graph : nullptr;
}

BOOL CNetworkItem::SelChanged(ChannelInfo info) {
  if (!GraphToTune(info, "TRACE: Ich habe keinen Graph")) return FALSE;
  TraceInfo("CNetworkItem::SelChanged");
  if (CFilterGraph* network = NetworkGraph()) Tune(*network);
  return TRUE;
}

void CNetworkItem::ItemDlg(QWidget*) {
  if (IsFolder()) return;
  if (auto* control = dynamic_cast<INetworkGraphControl*>(NetworkGraph())) control->UpdateService();
}

void CNetworkItem::SearchDlg(QWidget* parent) {
  QMessageBox::warning(parent, QString::fromStdString(glbSettings->m_strProductName),
                       "Failed Network Item Search Dlg");
}

BOOL CNetworkItem::GetProgItem(CBdaProgItem** item) {
  if (item) *item = &m_ProgItem;
  return FALSE;
}
