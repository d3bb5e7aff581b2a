// The main window's OSD and state display: which window the current graph shows as its OSD, the
// delayed channel-tree OSD and the OSD's end after the OSD time, the record and CAM blinks, the
// window bar's buttons by the graphs' state reports and the CAM button by the CAM's state.
//
// The display owns that state and the OSD lock; the window's panes and windows are the host's
// (IDisplayHost), the bars are handed over once the window has made them, the graphs and the
// channel tree come from the program's services, so the display's rules run without a window as
// well. Work from the worker reaches the GUI thread through the window's queue.
//
// Threads: GUI thread, except the worker's steps (OnTEv_*), which only post to the GUI thread.
// The OSD lock is the outermost of the window's locks (CMainFrame's lock order): a tuning holds
// it from its start to its end (HoldForTuning), the worker's OSD step takes it alone. The CAM
// blink lock guards the CAM blink record alone.
#pragma once

#include <QPointer>

#include <atomic>
#include <mutex>

#include "app/ButtonBar.h"
#include "app/CommandDispatcher.h"
#include "foundation/TickTimeout.h"
#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"

class CFilterGraph;
class CProgramServices;
class QWidget;

// What the OSD and state display need of the main window.
class IDisplayHost {
 public:
  // The windows the OSD shows besides the channel tree: the info view and the teletext window;
  // null while there is none.
  virtual QWidget* InfoWindow() = 0;
  virtual QWidget* TeletextWindow() = 0;
  // Outside full screen the OSD commands show or hide the info and tree panes instead.
  virtual void ShowInfoPane(BOOL show) = 0;
  virtual void ShowTreePane(BOOL show) = 0;

 protected:
  ~IDisplayHost() = default;
};

// The seek steps, which every graph state report starts again (the tuning's).
class ISeekSteps {
 public:
  virtual void ResetSeekTriggers() = 0;

 protected:
  ~ISeekSteps() = default;
};

class CFrameDisplay {
 public:
  static constexpr DWORD kOsdUntilHidden = DWORD(-1);

  // The services give the current graph and the channel tree; all must outlive the display.
  CFrameDisplay(IDisplayHost& host, IGuiQueue& gui, ISeekSteps& seekSteps,
                CProgramServices& services);
  CFrameDisplay(const CFrameDisplay&) = delete;
  CFrameDisplay& operator=(const CFrameDisplay&) = delete;

  // The window's button bars, once made (null before).
  void SetBars(IButtonBar* windowBar, IButtonBar* leftBar) {
    m_pWindowBar = windowBar;
    m_pLeftBar = leftBar;
  }
  // The info and tree commands (109, 308) and the guide button's (1031, 1032).
  void RegisterCommands(CCommandTable& table);

  // Shows the window as OSD for the milliseconds (kOsdUntilHidden: until hidden), or hides the
  // OSD with no window or 0 ms. Only a full-screen current graph with its OSD filter draws it;
  // nothing is shown while the OSD time is none.
  void ShowOsd(QWidget* window, DWORD milliseconds);
  // lParam != 0: the channel tree as OSD after 100 ms; the info view for the OSD time. 0 hides.
  void OnOsdDelayed(int64_t lParam);
  void OnOsdInfo(int64_t lParam);
  // The info and tree commands: in full screen they switch the OSD, else the panes.
  void CmdInfoOnOff();
  void CmdTreeOnOff();
  // Worker steps: the OSD's delay and end (every 100 ms), the record blink (800 ms), the CAM
  // blink (1100 ms).
  void OnTEv_Osd();
  void OnTEv_RecordBlink();
  void OnTEv_CamBlink();
  // 0 none, 1 the info view, 2 the channel tree, 3 the teletext window is shown as OSD.
  int GetOsdWndId() const { return m_nOsdWndId.load(); }
  QWidget* GetLastOsdWnd() const { return m_pLastOsdWnd; }

  // A tuning holds the OSD lock from its start to its end; meanwhile the delayed tree OSD is
  // left out, and the tuning's end drops it.
  void HoldForTuning();
  void ReleaseAfterTuning();
  // The flag alone (the tests and the window's entry point).
  void SetTuningInProgress(BOOL on) { m_bTuningInProgress = on; }
  BOOL IsTuningInProgress() const { return m_bTuningInProgress.load(); }

  // The window bar's buttons by a graph state report.
  void OnGraphStatus(const GraphStatus& status);
  void ShowHideButtons(const GraphStatus& status);
  // The window bar's button of slot 1..4 shows a used or an empty slot.
  void SetPipButtonImage(int pip, BOOL hasGraph);
  // 0 hides the CAM button, 1 ready, 2 no module, 3 shown, 4 busy (blinks), 5 not busy.
  void SetCamState(int state);

  // A bar's button pictures and whether it is shown; FALSE (traced) without the bar or button.
  static BOOL ChangeButtonIcon(IButtonBar* bar, UINT id, UINT hoverPicture, UINT idlePicture);
  static BOOL ShowButton(IButtonBar* bar, UINT id, BOOL show);

 private:
  CFilterGraph* CurrentGraph();
  QWidget* TreeWindow();
  void RecordBlinkStep();

  IDisplayHost& m_host;
  IGuiQueue& m_gui;
  ISeekSteps& m_seekSteps;
  CProgramServices& m_services;
  IButtonBar* m_pWindowBar = nullptr;
  IButtonBar* m_pLeftBar = nullptr;
  std::atomic<int> m_bTuningInProgress{0};
  // The OSD lock: m_OsdHide, m_OsdShowDelay and the OSD window shown.
  std::recursive_mutex m_OsdLock;
  CTickTimeout m_OsdHide, m_OsdShowDelay;
  std::atomic<int> m_nOsdWndId{0};
  QPointer<QWidget> m_pLastOsdWnd;
  CTickTimeout m_RecordBlink;
  std::mutex m_CamBlinkLock;  // the CAM blink record: the GUI arms it, the worker polls it
  CTickTimeout m_CamBlink;
};
