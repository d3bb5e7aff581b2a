/*
 * Connects the guide's menu commands to one guide window and to the EPG files. The window is held
 * by a QPointer, which turns null by itself when Qt deletes the window, so the state queries and
 * CmdEpgOn need no close notice. The callbacks the window uses go into a shared hook set through
 * SetLinks and are emptied when this object ends.
 */
#include "app/GuideCommands.h"

#include "app/CommandTable.h"
#include "app/LeftBar.h"
#include "app/FrameDisplay.h"
#include "channels/ChannelTree.h"
#include "channels/TreeItem.h"
#include "epg/EpgFiles.h"
#include "epg/EpgViewDlg.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/EpgHelperApi.h"
#include "settings/ProgramServices.h"

void CGuideCommands::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_EPG_GUID_ON, [this] { CmdEpgOn(CEpgViewDlg::TYPE_GUIDE); });
  table.Add(CMD_EPG_PAPER_ON, [this] { CmdEpgOn(CEpgViewDlg::TYPE_PAPER); });
  table.Add(CMD_EPGWRITEFILES, [] {
    if (IEpgHelper* epg = glbSettings->GetEpgHelper()) epg->StartWriteEPGFiles();
  });
  table.Add(CMD_EPGREFRESHITEM, [this](UINT, CFilterGraph* graph) { CmdEpgRefreshItem(graph); });
  table.Add(CMD_EPGCANCELUPDATE, [this] { CmdEpgCancelUpdate(); });
}

void CGuideCommands::SetLinks(Links links) {
  // The present hooks are read first so that any hook besides these four keeps its value.
  // ForgetLinks passes empty functions through the same path.
  EpgWindowHooks hooks = GetEpgWindowHooks();
  hooks.planRecording = std::move(links.planRecording);
  hooks.showSettings = std::move(links.showSettings);
  hooks.checkNextTimer = std::move(links.checkNextTimer);
  hooks.tuneService = std::move(links.tuneService);
  SetEpgWindowHooks(std::move(hooks));
}

void CGuideCommands::ForgetLinks() { SetLinks({}); }

CEpgViewDlg* CGuideCommands::GuideWindow() const { return m_pEpgView.data(); }

BOOL CGuideCommands::IsShown() const {
  return m_pEpgView && m_pEpgView->isVisible() && !m_pEpgView->IsClosing() ? TRUE : FALSE;
}

BOOL CGuideCommands::IsUpdateRunning() const {
  return m_pEpgView && m_pEpgView->IsUpdateRunning() ? TRUE : FALSE;
}

void CGuideCommands::CmdEpgOn(int type) {
  if (m_pEpgView) return;
  m_pEpgView = new CEpgViewDlg(m_services, type, m_window.DialogParent());
  m_pEpgView->setAttribute(Qt::WA_DeleteOnClose);
  if (!m_pEpgView->Create()) {
    TraceErr("CMainFrame::CmdEpgOn: the guide window cannot be made");
    // The pointer stays set until Qt carries out the deletion, and only then can CmdEpgOn try
    // again.
    m_pEpgView->deleteLater();
    return;
  }
  m_pEpgView->show();
}

void CGuideCommands::CmdEpgCancelUpdate() {
  if (m_pEpgView && m_pEpgView->isVisible() && m_pEpgView->IsUpdateRunning())
    m_pEpgView->CancelUpdate();
}

void CGuideCommands::CmdEpgRefreshItem(CFilterGraph* graph) {
  CTreeItem* item = m_pTree ? m_pTree->GetCurrTreeItem() : nullptr;
  if (!graph || !item) return;
  (void)CFrameDisplay::ShowButton(m_pLeftBar, CLeftBar::IDC_EPG, FALSE);
  // Collection stops before the item's files are deleted and starts afterwards, so the running
  // graph does not write into files being removed.
  graph->StopTeletextAndEPG();
  DeleteEPGFiles(glbSettings->m_strEpgPath, {item->GetKey()});
  graph->StartTeletextAndEPG();
}
