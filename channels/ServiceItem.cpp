#include "channels/ServiceItem.h"

#include "settings/BDASettings.h"

BOOL CServiceItem::Serialize(platform::Archive& ar) {
  if (!CTreeItem::Serialize(ar)) return FALSE;
  if (ar.IsLoading()) {
    // Not stored: the picture tells what the service delivers.
    SetMedia(m_nImage == BMP_DIGITAL_TV, m_nImage == BMP_DIGITAL_TV || m_nImage == BMP_DIGITAL_RADIO);
  }
  return m_ProgItem.Serialize(ar);
}

void CServiceItem::Tune(CFilterGraph& graph) {
  m_ProgItem.ChangeParameters(&graph, &m_ProgItem.m_DVBParam);
  m_ProgItem.ChangePIDs(&graph, -1, -1, -1, -1, -1, glbSettings->RenderDolby);
  graph.SetHasVideoAudio(m_bHasVideo, m_bHasAudio);
}
