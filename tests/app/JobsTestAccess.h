// The job tests' access to the main window's worker steps and interval records.
#pragma once

#include "app/MainFrame.h"
#include "epg/EpgViewDlg.h"

// Passes calls on to the checks, the guide or the frame it is given and keeps no state. The steps
// run at once on the caller's thread, so the test decides when they happen, and StartUpDue()
// carries out the real start-up check instead of reading a flag.
class JobsTestAccess {
 public:
  static void StepA(CMainFrame& frame) { frame.Checks().StepA(); }
  static void StepB(CMainFrame& frame) { frame.Checks().StepB(); }
  static BOOL StartUpDue(CMainFrame& frame) { return frame.Checks().OnTEv_StartUp(); }
  static void EnableDrvStatus(CMainFrame& frame) { frame.Checks().EnableDriverStatus(TRUE); }
  static BOOL TreeHoldsNoItem(CMainFrame& frame) { return frame.TreeHoldsNoItem(); }
  static void EnableRecordTimer(CMainFrame& frame) { frame.Checks().EnableRecordTimer(TRUE); }
  static BOOL RecordTimerEnabled(CMainFrame& frame) {
    return frame.Checks().IsRecordTimerEnabled();
  }
  static CEpgViewDlg* GuideWindow(CMainFrame& frame) { return frame.Guide().GuideWindow(); }
  static BOOL CountDownEnabled(CMainFrame& frame) { return frame.Checks().IsCountDownEnabled(); }
};
