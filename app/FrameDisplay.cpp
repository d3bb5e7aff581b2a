// The OSD, the panes, docking, full screen, on-top states, the teletext window, the CAM button
// and the graphs' state reports.
#include "app/MainFrame.h"
#include "app/VideoWnd.h"
#include "foundation/Trace.h"
#include "teletext/DVBVideoTextDlg.h"

void CMainFrame::ShowOsd(QWidget* /*window*/, DWORD /*milliseconds*/) {}

void CMainFrame::OnGraphStatus(const GraphStatus& status) {
  TraceMsg("Info: graph state %d, type %d, role %d", status.state, status.type, status.role);
}

void CMainFrame::SetCamState(int /*state*/) {}

void CMainFrame::CmdInfoOnOff() {
  if (m_pInfoWidget && m_pInfoWidget->isVisible()) CmdInfoOff(); else CmdInfoOn();
}
void CMainFrame::CmdTreeOnOff() {
  if (m_pTreeWidget && m_pTreeWidget->isVisible()) CmdTreeOff(); else CmdTreeOn();
}
void CMainFrame::CmdInfoOn() { ShowPane(m_pInfoWidget, TRUE, glbSettings->InfoMain); }
void CMainFrame::CmdInfoOff() { ShowPane(m_pInfoWidget, FALSE, glbSettings->InfoMain); }
void CMainFrame::CmdTreeOn() { ShowPane(m_pTreeWidget, TRUE, glbSettings->TreeMain); }
void CMainFrame::CmdTreeOff() { ShowPane(m_pTreeWidget, FALSE, glbSettings->TreeMain); }
void CMainFrame::CmdDockOnOff() {}
void CMainFrame::CmdWndOnlyOnOff() {}

void CMainFrame::CmdFullOnOff() {
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  if (graph && m_videoWnd[0]) graph->ToggleFullScreen(m_videoWnd[0]);
}

void CMainFrame::CmdOnlyOnTopOn() {}
void CMainFrame::CmdOnlyOnTopOff() {}
void CMainFrame::CmdMainOnTopOn() {}
void CMainFrame::CmdMainOnTopOff() {}

void CMainFrame::CmdTeletextOn() {
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  if (!graph || m_pTeletext) return;
  ChannelInfo info{};
  m_pTeletext = new CDVBVideoTextDlg(this, graph->GetChannelInfo(&info)->szName);
  m_pTeletext->Create();
  m_pTeletext->show();
  m_dockSlots[1].pWindow = m_pTeletext;
  graph->StartTeletext(-1);
}

void CMainFrame::CmdTeletextOff() { CloseTeletext(); }
