/*
 * Takes a play file from the channel tree to the player in two steps. PrepareSelection writes the
 * path into the current slot's receiver record, and SelChanged later gives the play graph the
 * item's video and audio flags. An empty path marks a folder, which both steps refuse. The path is
 * stored behind the base item's own fields, so loading and saving must keep that order.
 */
#include "channels/PlayItem.h"

#include <QMessageBox>

#include <cstring>
#include <filesystem>

#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace {

// The longest path a receiver record holds.
constexpr size_t kMaxPlayPath = 255;

bool IsExistingFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

CPlayItem::CPlayItem() { SetMedia(TRUE, TRUE); }

CPlayItem::CPlayItem(int image, const char* name, const char* path, BOOL hasVideo, BOOL hasAudio)
    : m_strPath(path ? path : "") {
  m_nImage = image;
  SetName(name);
  SetMedia(hasVideo, hasAudio);
}

BOOL CPlayItem::Serialize(platform::Archive& ar) {
  if (!CTreeItem::Serialize(ar)) return FALSE;
  ar.ExchangeString(m_strPath);
  return ar.IsOk();
}

BOOL CPlayItem::PrepareSelection(const CFilterGraph* current) {
  // A null graph is traced but does not stop the selection, since the path goes into the record
  // and not into this graph.
  if (!current) TraceMsg("TRACE: Ich habe keinen Graph");
  if (IsFolder() || !IsExistingFile(m_strPath)) return FALSE;
  TraceInfo("CPlayItem::SelChanged");
  if (m_strPath.size() > kMaxPlayPath) {
    TraceErr("CPlayItem::SelChanged() path too long: %s", m_strPath.c_str());
    return FALSE;
  }
  // The record the application builds the slot's play graph from.
  CParamDevice* device = glbSettings->GetDevicePtr(glbSettings->LastPIP);
  if (!device) {
    TraceErr("CPlayItem::SelChanged() no receiver record for the slot");
    return FALSE;
  }
  // The length check above leaves room for the terminator: a path of 255 characters copies 256
  // bytes.
  std::memcpy(device->m_szPlayFile, m_strPath.c_str(), m_strPath.size() + 1);
  return TRUE;
}

BOOL CPlayItem::SelChanged(CFilterGraph* graph) {
  if (IsFolder() || !graph || graph->GetTypeGraph() != GRAPH_PLAY) return FALSE;
  graph->SetHasVideoAudio(m_bHasVideo, m_bHasAudio);
  return TRUE;
}

void CPlayItem::ItemDlg(QWidget*) { TraceBeep(); }

void CPlayItem::SearchDlg(QWidget* parent) {
  QMessageBox::warning(parent, QString::fromStdString(glbSettings->m_strProductName),
                       "Failed Play Item Search Dlg");
}
