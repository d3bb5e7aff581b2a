// The job tests' access to the main window's worker steps and interval records.
#pragma once

#include <mutex>

#include "app/MainFrame.h"
#include "epg/EpgViewDlg.h"

class JobsTestAccess {
 public:
  static void StepA(CMainFrame& frame) { frame.WorkerStepA(); }
  static void StepB(CMainFrame& frame) { frame.WorkerStepB(); }
  static BOOL StartUpDue(CMainFrame& frame) { return frame.OnTEv_StartUp(); }
  static void EnableDrvStatus(CMainFrame& frame) { frame.m_DrvStatus.Enable(TRUE); }
  static BOOL TreeHoldsNoItem(CMainFrame& frame) { return frame.TreeHoldsNoItem(); }
  static void EnableRecordTimer(CMainFrame& frame) { frame.m_RecordTimer.Enable(TRUE); }
  static BOOL RecordTimerEnabled(CMainFrame& frame) { return frame.m_RecordTimer.IsEnabled(); }
  static CEpgViewDlg* GuideWindow(CMainFrame& frame) { return frame.m_pEpgView; }
  static BOOL CountDownEnabled(CMainFrame& frame) {
    std::lock_guard<std::recursive_mutex> guard(frame.m_CountDownLock);
    return frame.m_CountDown.IsEnabled();
  }
};
