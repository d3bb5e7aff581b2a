#include "channels/ServiceItem.h"

#include <cstring>

#include "settings/BDASettings.h"
#include "si/ServiceKey.h"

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

BOOL CServiceItem::IsEqualKey(const char* key) const {
  if (!key || std::strlen(key) != SERVICE_KEY_LENGTH) return FALSE;
  // GenerateKey writes the service id as the third of its five "%04X" groups.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const unsigned serviceId = m_ProgItem.m_wServiceID;
  for (int i = 0; i < 4; ++i) {
    if (key[8 + i] != kDigits[serviceId >> (12 - 4 * i) & 0xF]) return FALSE;
  }
  return CTreeItem::IsEqualKey(key);
}
