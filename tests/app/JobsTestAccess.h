// The job tests' access to the main window's worker steps and interval records.
#pragma once

#include "app/MainFrame.h"
#include "epg/EpgViewDlg.h"

class JobsTestAccess {
 public:
  static void StepA(CMainFrame& frame) { frame.m_periodic.StepA(); }
  static void StepB(CMainFrame& frame) { frame.m_periodic.StepB(); }
  static BOOL StartUpDue(CMainFrame& frame) { return frame.m_periodic.StartUpStep(); }
  static void EnableDrvStatus(CMainFrame& frame) { frame.m_periodic.EnableDriverStatus(TRUE); }
  static BOOL TreeHoldsNoItem(CMainFrame& frame) { return frame.TreeHoldsNoItem(); }
  static void EnableRecordTimer(CMainFrame& frame) { frame.m_periodic.EnableRecordTimer(TRUE); }
  static BOOL RecordTimerEnabled(CMainFrame& frame) {
    return frame.m_periodic.IsRecordTimerEnabled();
  }
  static CEpgViewDlg* GuideWindow(CMainFrame& frame) { return frame.m_pEpgView; }
  static BOOL CountDownEnabled(CMainFrame& frame) { return frame.m_periodic.IsCountDownEnabled(); }
};
