/*
 * Models one selectable video input. Serialize stores the kind behind the base data, and
 * SelChanged hands that kind to the analog graph when the item is selected.
 */
#include "channels/InputItem.h"

#include "foundation/Trace.h"
#include "seams/GraphKinds.h"

CInputItem::CInputItem() {
  m_nImage = BMP_VIDEO_INPUT;
  SetMedia(TRUE, TRUE);
}

CInputItem::CInputItem(int image, const char* name, int kind) : m_nInputKind(kind) {
  m_nImage = image;
  SetName(name);
  SetMedia(TRUE, TRUE);
}

// The kind follows the base fields, so this order is the archive layout.
BOOL CInputItem::Serialize(platform::Archive& ar) {
  if (!CTreeItem::Serialize(ar)) return FALSE;
  ar.Exchange(m_nInputKind);
  return ar.IsOk();
}

BOOL CInputItem::SelChanged(CFilterGraph* given) {
  CFilterGraph* graph = GraphToTune(given, "TRACE: Ich habe keinen Graph");
  if (!graph) return FALSE;
  TraceInfo("CInputItem::SelChanged");
  auto* analog = dynamic_cast<IAnalogGraphControl*>(graph);
  const BOOL routed = analog ? analog->ChangeVideoInput(m_nInputKind) : FALSE;
  // The media flags are set even when routing failed or the graph is not analog; only the result
  // tells.
  graph->SetHasVideoAudio(m_bHasVideo, m_bHasAudio);
  return routed;
}

void CInputItem::ItemDlg(QWidget*) { TraceErr("Failed Input Item Dlg"); }

void CInputItem::SearchDlg(QWidget*) { TraceErr("Failed Input Item Search Dlg"); }
