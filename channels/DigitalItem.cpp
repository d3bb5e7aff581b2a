/*
 * Carries the record of a digital service, derives its media flags from its picture, and passes
 * tuning and dialogs on to inherited helpers.
 */
#include "channels/DigitalItem.h"

#include "channels/ItemDialogs.h"
#include "foundation/Trace.h"

CDigitalItem::CDigitalItem() : CServiceItem(CBdaProgItem::DEVICE_KIND_CARD) {
  m_nImage = BMP_DIGITAL_NEW;
  SetMedia(TRUE, TRUE);
}

CDigitalItem::CDigitalItem(int image, const CBdaProgItem& record)
    : CServiceItem(CBdaProgItem::DEVICE_KIND_CARD) {
  m_ProgItem.Copy(record);
  m_nImage = image;
  SetMedia(image == BMP_DIGITAL_TV, image == BMP_DIGITAL_TV || image == BMP_DIGITAL_RADIO);
}

BOOL CDigitalItem::SelChanged(CFilterGraph* given) {
  // Without a graph the selection ends here with FALSE, since Tune takes a reference.
  CFilterGraph* graph = GraphToTune(given, "CDigitalItem: Ich habe keinen Graph");
  if (!graph) return FALSE;
  TraceInfo("CDigitalItem::SelChanged");
  Tune(*graph);
  return TRUE;
}

void CDigitalItem::ItemDlg(QWidget* parent) {
  if (IsFolder()) return;
  if (!RunDialog(GetItemDialogs().parameterDlg, parent))
    TraceErr("CDigitalItem::ItemDlg() no parameter dialog");
}

// Unlike ItemDlg this has no folder test, so a provider or root node can open the scan too.
void CDigitalItem::SearchDlg(QWidget* parent) {
  if (!RunDialog(GetItemDialogs().digitalSearch, parent))
    TraceErr("CDigitalItem::SearchDlg() no scan dialog");
}

BOOL CDigitalItem::GetProgItem(CBdaProgItem** item) {
  // Hands out the member itself, not a copy: writes through it change this item.
  if (item) *item = &m_ProgItem;
  return TRUE;
}

void CDigitalItem::UpdateFromScan(int image, const CBdaProgItem& record, const std::string& name) {
  m_ProgItem.Copy(record);
  m_nImage = image;
  SetName(name.c_str());
  // Must follow the new picture: a service going from TV to radio changes from TRUE, TRUE to
  // FALSE, TRUE.
  SetMedia(image == BMP_DIGITAL_TV, image == BMP_DIGITAL_TV || image == BMP_DIGITAL_RADIO);
}
