// Tuning a tree item, the channel-number entry, recordings, time shift, seeking and track changes.
#include <string>

#include "app/MainFrame.h"
#include "channels/TreeItem.h"
#include "foundation/Trace.h"

void CMainFrame::CmdSetCurrItem(BOOL /*flag*/, CTreeItem* /*item*/) {
  TraceMsg("Info: CMainFrame::CmdSetCurrItem: not yet");
}

void CMainFrame::ExecCmdSelTreeItem(const std::string& key, BOOL /*tune*/) {
  TraceMsg("Info: select tree item %s", key.c_str());
}

BOOL CMainFrame::CmdRecordStart(CFilterGraph* /*graph*/, std::string& /*file*/, int /*mode*/,
                                BOOL /*job*/) {
  return FALSE;
}

void CMainFrame::CmdRecordStop(CFilterGraph* /*graph*/) {}
void CMainFrame::CmdTimeShift() {}
void CMainFrame::StopTimeShift(int /*recordPip*/, int /*playPip*/) {}
void CMainFrame::CmdSeekFw() {}
void CMainFrame::CmdSeekRw() {}
void CMainFrame::ChangePIDs(int /*kind*/, CTreeItem* /*item*/, BOOL /*ac3*/) {}
void CMainFrame::ChangeDolby(BOOL /*flag*/, BOOL /*on*/) {}
void CMainFrame::PlayNextFile() {}
void CMainFrame::OnDigit(int /*digit*/) {}
void CMainFrame::OnTEv_DigitTimeout() {}
