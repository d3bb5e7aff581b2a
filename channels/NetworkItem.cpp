/*
 * Selecting a network item tunes the graph that GraphToTune yields, while ItemDlg only lets the
 * current slot's network graph take its stream parameters again.
 */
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

BOOL CNetworkItem::SelChanged(CFilterGraph* given) {
  CFilterGraph* graph = GraphToTune(given, "TRACE: Ich habe keinen Graph");
  if (!graph) return FALSE;
  TraceInfo("CNetworkItem::SelChanged");
  // A network graph that could not be built takes no stream yet.
  if (graph->IsBuilt()) Tune(*graph);
  // An unbuilt graph still counts as success; FALSE means there was no graph at all.
  return TRUE;
}

void CNetworkItem::ItemDlg(QWidget*) {
  if (IsFolder()) return;
  // A null graph casts to null, so without a built network graph nothing happens.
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
