/*
 * Implements what all tree items share: storing and copying the common fields, building favourite
 * labels, and the checks that come before tuning or opening a dialog.
 */
#include "channels/TreeItem.h"

#include <cstdio>

#include "channels/ChannelDialogs.h"
#include "channels/ItemDialogs.h"
#include "foundation/Trace.h"
#include "si/ServiceKey.h"

ItemDialogs& GetItemDialogs() {
  static ItemDialogs dialogs;
  return dialogs;
}

// The order of these calls is the layout in the file, so changing it makes existing lists
// unreadable. Media flags and the EPG mark are not stored.
BOOL CTreeItem::Serialize(platform::Archive& ar) {
  ar.ExchangeString(m_strName);
  ar.Exchange(m_nImage);
  ar.Exchange(m_nExpandState);
  ar.Exchange(m_nFavoriteID);
  return ar.IsOk();
}

BOOL CTreeItem::IsEqualKey(const char* key) const { return key && GetKey() == key; }

void CTreeItem::Copy(const CTreeItem& other) {
  m_nImage = other.m_nImage;
  m_strName = other.m_strName;
  m_nExpandState = other.m_nExpandState;
  m_nFavoriteID = other.m_nFavoriteID;
}

void CTreeItem::GenerateFavoriteName(std::string& text, int id) const {
  // Replaced before the range test, so an item whose own id is 1 or 2 gets the plain name.
  if (id == FAVORITE_OWN) id = m_nFavoriteID;
  if (id < FAVORITE_FIRST) {
    text = m_strName;
    TraceMsg("CTreeItem::GenerateFavoriteName() Invalid FavoriteID for %s!!!", m_strName.c_str());
    return;
  }
  char number[16];
  // Id 7 gives "004 " before the name.
  std::snprintf(number, sizeof number, "%03i ", id - FAVORITE_OWN);
  text = number + m_strName;
}

CFilterGraph* CTreeItem::CurrentSlotGraph() const {
  return m_pServices ? ::CurrentSlotGraph(*m_pServices) : nullptr;
}

CFilterGraph* CTreeItem::GraphToTune(CFilterGraph* graph, const char* missing) const {
  if (!graph) {
    TraceMsg("%s", missing);
    return nullptr;
  }
  return graph->GetTypeGraph() == GetGraphType() && !IsFolder() ? graph : nullptr;
}

BOOL CTreeItem::RunDialog(const ItemDialogs::Dialog& dialog, QWidget* parent) {
  if (!dialog || !m_pServices) return FALSE;
  dialog(parent, *m_pServices, *this);
  return TRUE;
}

std::string MakeServiceKey(DWORD onid, DWORD tsid, DWORD sid, DWORD fourth, DWORD orbitalPos) {
  return GenerateServiceKey(onid, tsid, sid, fourth, orbitalPos);
}
