// The OSD and the state display (CFrameDisplay), and the window's own display commands: the
// panes, docking, full screen, on-top states and the teletext window.
#include "app/FrameDisplay.h"

#include <QLayout>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/InfoView.h"
#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/SplitterFrame.h"
#include "app/TelvanaView.h"
#include "app/VideoWnd.h"
#include "app/WindowBar.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "seams/CommandCodes.h"
#include "settings/EpgHelperApi.h"
#include "settings/ProgramServices.h"
#include "ui/WinXPButton.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

constexpr DWORD kOsdShowDelayMs = 100;
// The kept rectangle of a window whose place is not known.
constexpr WindowRect kDefaultPlace{0, 0, 400, 300};

// WindowRect's right and bottom lie just past the last pixel, so width is right minus left: {0, 0,
// 400, 300} becomes a rectangle 400 wide and 300 high.
QRect ToQRect(const WindowRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
// Works from width and height because QRect::right() is one less than left plus width. With left
// 10 and width 400 this gives 410, where right() would say 409 and each save and restore would
// shrink the window by a pixel.
WindowRect ToWindowRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The window bar's buttons the graph states show and hide.
enum : UINT {
  kRecord = CWindowBar::IDC_RECORD,
  kRecordBlink = CWindowBar::IDC_RECORD_BLINK,
  kPlay = CWindowBar::IDC_PLAY,
  kPause = CWindowBar::IDC_PAUSE,
  kStop = CWindowBar::IDC_STOP,
  kForward = CWindowBar::IDC_FORWARD,
  kRewind = CWindowBar::IDC_REWIND,
  kTimeShift = CWindowBar::IDC_TIMESHIFT,
  kTimeShiftBlink = CWindowBar::IDC_TIMESHIFT_BLINK,
};
// The full set that the INIT and GRAPH_NONE cases hide. A state button left out of it would keep
// its last visibility when the graph goes away.
constexpr UINT kStateButtons[] = {kRecord, kRecordBlink, kPlay,  kPause,         kStop,
                                  kForward, kRewind,     kTimeShift, kTimeShiftBlink};

// Shows or hides each of the bar's buttons.
template <class Ids>
void ShowButtons(CColorBar* bar, const Ids& ids, BOOL show) {
  for (UINT id : ids) CFrameDisplay::ShowButton(bar, id, show);
}

// The window bar's picture-in-picture buttons of slots 1 to 4.
constexpr UINT kPipButtons[4] = {CWindowBar::IDC_PIP_A, CWindowBar::IDC_PIP_B,
                                 CWindowBar::IDC_PIP_C, CWindowBar::IDC_PIP_D};
// The seek buttons' pictures at rest (hovered, idle).
constexpr UINT kRewindPictures[2] = {352, 351};
constexpr UINT kForwardPictures[2] = {350, 349};
// The maximise button's pictures: maximise and restore (hovered, idle).
constexpr UINT kMaximizePictures[2] = {245, 244};
constexpr UINT kRestorePictures[2] = {628, 627};
// Full screen, on top and minimise at rest: id, hovered, idle.
constexpr UINT kWindowButtonPictures[3][3] = {
    {CWindowBar::IDC_FULLSCREEN, 309, 307}, {CWindowBar::IDC_ONTOP, 251, 250},
    {CWindowBar::IDC_MINIMIZE, 247, 246}};

// Read anew at each call, so a changed OSD time counts from the next show. 0 means that no OSD is
// wanted, which ShowOsd tests for.
DWORD OsdMilliseconds() {
  return DWORD(CBDASettings::GetTimeOSDSeconds(glbSettings->TimeOSD)) * 1000;
}

}  // namespace

// ----- The OSD and state display (CFrameDisplay) -----

CFrameDisplay::CFrameDisplay(IDisplayHost& host, CProgramServices& services)
    : m_host(host), m_services(services) {
  // The hide timeout of 0 is only a placeholder: ShowOsd sets the real time before it arms the
  // record. The others keep their periods.
  const std::pair<CTickTimeout*, DWORD> periods[] = {
      {&m_RecordBlink, 800}, {&m_CamBlink, 1100}, {&m_OsdHide, 0}, {&m_OsdShowDelay, 100}};
  for (auto& [record, period] : periods) {
    record->SetTimeout(period);
    record->Enable(FALSE);
  }
  // The record blink runs from the start, because RecordBlinkStep itself checks whether anything
  // is being recorded. The other three are armed when needed, by ShowOsd, OnOsdDelayed and
  // SetCamState.
  m_RecordBlink.Enable(TRUE);
}

// Asked for at each use and not kept, so work posted to the GUI thread acts on the graph that is
// current when it runs. Callers must expect null.
CFilterGraph* CFrameDisplay::CurrentGraph() {
  return EngineGraph(m_services.GetCurrentGraph(FALSE));
}

// The pointer is loaded once into a local, so the null test and the call use the same tree even if
// it is replaced in between.
QWidget* CFrameDisplay::TreeWindow() {
  IBDATreeView* tree = m_services.m_pTreeView.load();
  return tree ? tree->GetWidget() : nullptr;
}

BOOL CFrameDisplay::ChangeButtonIcon(CColorBar* bar, UINT id, UINT hoverPicture,
                                     UINT idlePicture) {
  if (!bar) {
    TraceErr("CMainFrame::ChangeButtonIcon Invalid Handle!");
    return FALSE;
  }
  if (bar->ChangeButtonIcon(id, hoverPicture, idlePicture)) return TRUE;
  TraceErr("ChangeButtonIcon: Button not found");
  return FALSE;
}

// A null bar is accepted and only traced, which lets SetCamState pass on the left bar without a
// check of its own.
BOOL CFrameDisplay::ShowButton(CColorBar* bar, UINT id, BOOL show) {
  if (bar && bar->ShowButton(id, show)) return TRUE;
  TraceErr("ShowButton: Button not found");
  return FALSE;
}

// The id is cleared first and set again only at the end of a successful show, so a path that
// returns early reports no OSD. Showing the window that is already up only restarts its time: info
// asked for 5 s and again after 3 s disappears 8 s after the first call.
void CFrameDisplay::ShowOsd(QWidget* window, DWORD milliseconds) {
  m_nOsdWndId = 0;
  const bool show = window && milliseconds != 0;
  // A hide still clears a shown OSD after the OSD time was set to none.
  if (OsdMilliseconds() == 0 && (show || !m_pLastOsdWnd)) return;
  // The mutex is recursive, so the thread that holds it through a tuning can still show or hide
  // the OSD without blocking itself.
  std::lock_guard<std::recursive_mutex> guard(m_OsdLock);
  // Both pending timers belong to the earlier request. An old hide time would cut the new window
  // short, and a waiting tree delay would replace it.
  m_OsdHide.Enable(FALSE);
  m_OsdShowDelay.Enable(FALSE);
  CFilterGraph* graph = CurrentGraph();
  if (!graph || !graph->HasOSD() || !graph->IsFullScreen()) {
    // The OSD exists only in full screen: nothing is shown, and nothing is left to repeat.
    m_pLastOsdWnd = nullptr;
    return;
  }
  if (show) {
    if (window == m_pLastOsdWnd)
      TraceMsg("Redundance");
    else
      graph->SetOSDWindow(window, TRUE);
    // For kOsdUntilHidden the hide timer simply stays off, as it was left above.
    if (milliseconds != kOsdUntilHidden) {
      m_OsdHide.SetTimeout(milliseconds);
      m_OsdHide.Enable(TRUE);
    }
    m_pLastOsdWnd = window;
    // A window that is none of these three is shown with the id left at 0, so the info and tree
    // commands treat the OSD as free and replace it.
    QWidget* info = m_host.InfoWindow();
    QWidget* tree = TreeWindow();
    QWidget* teletext = m_host.TeletextWindow();
    if (info && window == info)
      m_nOsdWndId = 1;
    else if (tree && window == tree)
      m_nOsdWndId = 2;
    else if (teletext && window == teletext)
      m_nOsdWndId = 3;
  } else {
    graph->SetOSDWindow(nullptr, TRUE);
    m_pLastOsdWnd = nullptr;
  }
  glbSettings->ResetAspectRatio();
}

// Hiding is immediate. Showing only arms the delay; OnTEv_Osd finds it elapsed on the worker and
// posts the actual ShowOsd. With a worker step every 100 ms, the tree appears roughly 100 to 200
// ms after the call.
void CFrameDisplay::OnOsdDelayed(int64_t lParam) {
  if (lParam == 0) {
    ShowOsd(nullptr, 0);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(m_OsdLock);
  m_OsdShowDelay.SetTimeout(kOsdShowDelayMs);
  // Switched off before on, so that the delay counts from this request and a quick series of
  // requests ends in one show.
  m_OsdShowDelay.Enable(FALSE);
  m_OsdShowDelay.Enable(TRUE);
}

// lParam is only a flag here. With the OSD time at none, the milliseconds are 0 and ShowOsd takes
// the call as a hide.
void CFrameDisplay::OnOsdInfo(int64_t lParam) {
  ShowOsd(lParam != 0 ? m_host.InfoWindow() : nullptr, lParam != 0 ? OsdMilliseconds() : 0);
}

// Runs on the worker and touches no widget itself: every show, hide and redraw is posted. During a
// tuning it waits here for the OSD lock.
void CFrameDisplay::OnTEv_Osd() {
  std::lock_guard<std::recursive_mutex> guard(m_OsdLock);
  if (m_OsdShowDelay.IsElapsed()) {
    // Disarmed before anything is posted, so one request gives one show and not another at each
    // worker step.
    m_OsdShowDelay.Enable(FALSE);
    // The flag can be set although this step owns the lock, because HoldForTuning raises it before
    // it waits for the lock. The delayed show is then dropped, not postponed.
    if (m_bTuningInProgress) {
      TraceMsg("_OSD_ Ignore SelTreeItem!");
    } else {
      // The tree window and the OSD time are fetched when the posted work runs, not now, so a tree
      // that has gone by then is not used.
      m_host.PostToGui([this] { ShowOsd(TreeWindow(), OsdMilliseconds()); });
    }
  }
  if (m_OsdHide.IsElapsed()) {
    m_OsdHide.Enable(FALSE);
    m_host.PostToGui([this] { ShowOsd(nullptr, 0); });
  }
  if (glbSettings->VideoRender == RENDERER_EVR && m_nOsdWndId != 0) {
    // The window renderer shows the OSD only from a fresh drawing of its window.
    m_host.PostToGui([this] {
      CFilterGraph* graph = CurrentGraph();
      // Checked again on the GUI thread, since full screen may have ended or the OSD been hidden
      // after the posting. The QPointer turns null if the window was destroyed.
      if (graph && graph->IsFullScreen() && graph->HasOSD() && m_pLastOsdWnd)
        m_pLastOsdWnd->update();
    });
  }
}

// Returns with the lock still held. Each call needs its ReleaseAfterTuning on the same thread, as
// a recursive mutex may be unlocked only by its owner; without it the worker's OSD step would wait
// forever.
void CFrameDisplay::HoldForTuning() {
  m_bTuningInProgress = 1;
  m_OsdLock.lock();
}

void CFrameDisplay::ReleaseAfterTuning() {
  // The tuning's end and the dropped delay are seen together: a worker step waiting for the
  // lock finds nothing due, not a tuning still in progress.
  m_bTuningInProgress = 0;
  m_OsdShowDelay.Enable(FALSE);
  m_OsdLock.unlock();
}

void CFrameDisplay::CmdInfoOnOff() {
  CFilterGraph* graph = CurrentGraph();
  if (!graph || !graph->IsFullScreen()) {
    m_host.ShowInfoPane(glbSettings->InfoMain ? FALSE : TRUE);
    return;
  }
  // Read once, so all the tests see the same value. Nothing or the tree (0, 2) gives way to the
  // info view, the info view itself (1) is hidden, and teletext (3) stays up with a beep.
  const int id = m_nOsdWndId;
  if (id == 0 || id == 2)
    ShowOsd(m_host.InfoWindow(), OsdMilliseconds());
  else if (id == 1)
    ShowOsd(nullptr, 0);
  else
    TraceBeep();
}

void CFrameDisplay::CmdTreeOnOff() {
  CFilterGraph* graph = CurrentGraph();
  if (!graph || !graph->IsFullScreen()) {
    m_host.ShowTreePane(glbSettings->TreeMain ? FALSE : TRUE);
    return;
  }
  // The mirror of CmdInfoOnOff, but the tree goes through the delayed show. An info view on screen
  // therefore stays until the delay has passed, and a tuning that comes in between cancels the
  // change.
  const int id = m_nOsdWndId;
  if (id == 0 || id == 1)
    OnOsdDelayed(1);
  else if (id == 2)
    ShowOsd(nullptr, 0);
  else
    TraceBeep();
}

// ----- Buttons by state -----

void CFrameDisplay::OnGraphStatus(const GraphStatus& status) {
  m_host.ResetSeekTriggers();  // every state report starts the seek steps again
  CWindowBar* bar = m_host.WindowBar();
  if (!bar) return;
  ChangeButtonIcon(bar, kRewind, kRewindPictures[0], kRewindPictures[1]);
  ChangeButtonIcon(bar, kForward, kForwardPictures[0], kForwardPictures[1]);
  // Sets only the pictures of the three buttons. Which buttons are visible is decided separately,
  // by ShowHideButtons and the show calls.
  auto images = [bar](BOOL play, BOOL pause, BOOL stop) {
    bar->SetButtonState(kPlay, play);
    bar->SetButtonState(kPause, pause);
    bar->SetButtonState(kStop, stop);
  };
  auto show = [bar](std::initializer_list<UINT> ids, BOOL on) { ShowButtons(bar, ids, on); };
  switch (status.state) {
    case GRAPH_STATE_INIT:
      ShowButtons(bar, kStateButtons, FALSE);
      break;
    case GRAPH_STATE_STOPPED:
      images(FALSE, FALSE, TRUE);
      ShowHideButtons(status);
      break;
    case GRAPH_STATE_PAUSED:
      images(FALSE, TRUE, FALSE);
      ShowHideButtons(status);
      // Must follow ShowHideButtons, which hides Play for a live graph. Without this a paused live
      // picture would show Pause but no Play.
      show({kPlay}, TRUE);
      break;
    case GRAPH_STATE_RUNNING:
      images(TRUE, FALSE, FALSE);
      ShowHideButtons(status);
      break;
    case GRAPH_STATE_PAUSE_RECORD:
      // Only the pictures change; the buttons shown by the earlier report stay as they are.
      images(FALSE, TRUE, FALSE);
      break;
    case GRAPH_STATE_START_RECORD:
      bar->SetButtonState(kPause, FALSE);
      bar->SetButtonState(kStop, FALSE);
      ShowHideButtons(status);
      // Narrows what ShowHideButtons has just shown, so it has to come after it. For a digital
      // graph, time shift, record and pause are shown first, then pause goes and only time shift
      // and record remain.
      show({kPlay, kPause, kStop, kForward, kRewind}, FALSE);
      break;
    case GRAPH_STATE_STOP_RECORD:
      bar->SetButtonState(kPause, FALSE);
      bar->SetButtonState(kStop, FALSE);
      show({kPlay, kPause, kRecord}, TRUE);
      // The blink may have stopped on its second picture, so the blink button is hidden here and
      // the plain record button shown above. The two time shift buttons are left alone.
      show({kStop, kForward, kRewind, kRecordBlink}, FALSE);
      break;
    default: TraceErr("Unknown PlayState! ");
  }
}

// The graph's type picks the set: a live graph can be recorded, paused and time shifted, while a
// played one gets the transport buttons. Both cases set all nine state buttons, so nothing is left
// over from the type before.
void CFrameDisplay::ShowHideButtons(const GraphStatus& status) {
  CWindowBar* bar = m_host.WindowBar();
  if (!bar) return;
  auto show = [bar](std::initializer_list<UINT> ids, BOOL on) { ShowButtons(bar, ids, on); };
  switch (status.type) {
    case GRAPH_NONE:
      ShowButtons(bar, kStateButtons, FALSE);
      break;
    case GRAPH_DIGITAL: case GRAPH_ANALOG: case GRAPH_NETWORK:
      show({kTimeShift, kRecord, kPause}, TRUE);
      show({kTimeShiftBlink, kRecordBlink, kPlay, kStop, kForward, kRewind}, FALSE);
      break;
    case GRAPH_PLAY:
      // A played graph keeps the time shift button only while it plays back a time shift; an
      // ordinary playback has none.
      ShowButton(bar, kTimeShift, status.role == TIMESHIFT_PLAYING);
      show({kTimeShiftBlink, kRecord, kRecordBlink}, FALSE);
      show({kPlay, kStop}, TRUE);
      // A stopped playback leaves just Play and Stop, as there is nothing running to pause or
      // wind.
      show({kPause, kForward, kRewind}, status.state != GRAPH_STATE_STOPPED);
      break;
    default: TraceErr("CMainFrame::ShowHideButtons(): Unknow Graph state!");
  }
}

void CFrameDisplay::SetPipButtonImage(int pip, BOOL hasGraph) {
  CWindowBar* bar = m_host.WindowBar();
  // Slots count from 1 and the table from 0, so slot 2 takes kPipButtons[1], IDC_PIP_B. Slot 0 and
  // numbers above 4 have no button and are ignored.
  if (!bar || pip < 1 || pip > 4) return;
  bar->SetButtonState(kPipButtons[pip - 1], hasGraph);
}

void CFrameDisplay::OnTEv_RecordBlink() {
  if (!m_RecordBlink.IsElapsed()) return;
  // Restarted here and not in the posted step, so the period does not depend on how soon the GUI
  // thread gets to it. After construction only this worker step touches the record, hence no lock.
  m_RecordBlink.Restart();
  m_host.PostToGui([this] { RecordBlinkStep(); });
}

void CFrameDisplay::RecordBlinkStep() {
  CFilterGraph* graph = CurrentGraph();
  CWindowBar* bar = m_host.WindowBar();
  if (!graph || !bar || !(graph->IsRecording() || graph->IsTimeShift())) return;
  CWinXPButton* record = bar->GetButton(kRecord);
  // While the mouse is over the record button the blink pauses, so the button is not swapped away
  // under the pointer. This holds back the time shift blink too.
  if (record && record->underMouse()) return;
  // The visible button is the blink's only memory: if the first is shown it gives way to the
  // second, otherwise it comes back and the second is hidden. Each step thus leaves one of the
  // pair in view, however the pair stood before.
  auto swap = [bar](UINT first, UINT second) {
    CWinXPButton* button = bar->GetButton(first);
    const BOOL firstShown = button && button->isVisible();
    ShowButton(bar, first, !firstShown);
    ShowButton(bar, second, firstShown);
  };
  if (graph->IsTimeShift()) swap(kTimeShift, kTimeShiftBlink);
  if (graph->IsRecording()) swap(kRecord, kRecordBlink);
}

// States 0 and 5 end the blink and 4 starts it; 1, 2 and 3 do not touch it. The blink record is
// shared with the worker, so it is switched under its own lock.
void CFrameDisplay::SetCamState(int state) {
  CLeftBar* bar = m_host.LeftBar();
  auto blink = [this](BOOL on) {
    std::lock_guard<std::mutex> guard(m_CamBlinkLock);
    m_CamBlink.Enable(on);
  };
  switch (state) {
    case 0:
      blink(FALSE);
      ShowButton(bar, CLeftBar::IDC_CAM, FALSE);
      break;
    case 1: case 2:
      ShowButton(bar, CLeftBar::IDC_CAM, TRUE);
      if (bar) bar->SetButtonState(CLeftBar::IDC_CAM, state == 1);
      break;
    case 3: ShowButton(bar, CLeftBar::IDC_CAM, TRUE); break;
    case 4:
      blink(TRUE);
      glbSettings->SetStateFlags(STATE_CI_BUSY, 0, TRUE);
      break;
    case 5:
      blink(FALSE);
      // The blink may have stopped while the button was hidden, so it is shown explicitly.
      ShowButton(bar, CLeftBar::IDC_CAM, TRUE);
      glbSettings->SetStateFlags(STATE_CI_BUSY, 0, FALSE);
      break;
    default: TraceErr("CMainFrame::SetCamState: unknown state %d", state);
  }
}

void CFrameDisplay::OnTEv_CamBlink() {
  {
    // The inner block ends the lock before the step is posted, so the GUI queue is never entered
    // with it held.
    std::lock_guard<std::mutex> guard(m_CamBlinkLock);
    if (!m_CamBlink.IsElapsed()) return;
    m_CamBlink.Restart();
  }
  m_host.PostToGui([this] {
    std::unique_lock<std::mutex> guard(m_CamBlinkLock);
    CLeftBar* bar = m_host.LeftBar();
    // Without this test a step queued just before state 0 would bring the hidden CAM button back.
    if (!m_CamBlink.IsEnabled() || !bar) return;  // switched off meanwhile
    // Released before the widgets are touched: the lock guards only the blink record.
    guard.unlock();
    CWinXPButton* cam = bar->GetButton(CLeftBar::IDC_CAM);
    if (cam) ShowButton(bar, CLeftBar::IDC_CAM, !cam->isVisible());
  });
}

// ----- The window's entry points of the display -----

void CMainFrame::DisplayHost::PostToGui(std::function<void()> work) {
  (void)m_frame.PostToGui(std::move(work));
}
CWindowBar* CMainFrame::DisplayHost::WindowBar() { return m_frame.m_pWindowBar; }
CLeftBar* CMainFrame::DisplayHost::LeftBar() { return m_frame.m_pLeftBar; }
QWidget* CMainFrame::DisplayHost::InfoWindow() { return m_frame.m_pInfoWidget; }
QWidget* CMainFrame::DisplayHost::TeletextWindow() { return m_frame.m_pTeletext.data(); }
// Goes through the window's own commands, so the left bar's button and the bars follow as they do
// for a direct command.
void CMainFrame::DisplayHost::ShowInfoPane(BOOL show) {
  if (show) m_frame.CmdInfoOn(); else m_frame.CmdInfoOff();
}
void CMainFrame::DisplayHost::ShowTreePane(BOOL show) {
  if (show) m_frame.CmdTreeOn(); else m_frame.CmdTreeOff();
}
void CMainFrame::DisplayHost::ResetSeekTriggers() { m_frame.ResetSeekTriggers(); }

void CMainFrame::ShowOsd(QWidget* window, DWORD milliseconds) {
  m_display.ShowOsd(window, milliseconds);
}
void CMainFrame::OnOsdDelayed(int64_t lParam) { m_display.OnOsdDelayed(lParam); }
void CMainFrame::OnOsdInfo(int64_t lParam) { m_display.OnOsdInfo(lParam); }
void CMainFrame::OnTEv_Osd() { m_display.OnTEv_Osd(); }
void CMainFrame::OnTEv_RecordBlink() { m_display.OnTEv_RecordBlink(); }
void CMainFrame::OnTEv_CamBlink() { m_display.OnTEv_CamBlink(); }
void CMainFrame::CmdInfoOnOff() { m_display.CmdInfoOnOff(); }
void CMainFrame::CmdTreeOnOff() { m_display.CmdTreeOnOff(); }
void CMainFrame::OnGraphStatus(const GraphStatus& status) { m_display.OnGraphStatus(status); }
void CMainFrame::ShowHideButtons(const GraphStatus& status) { m_display.ShowHideButtons(status); }
void CMainFrame::SetPipButtonImage(int pip, BOOL hasGraph) {
  m_display.SetPipButtonImage(pip, hasGraph);
}
void CMainFrame::SetCamState(int state) { m_display.SetCamState(state); }

// ----- Panes -----

void CMainFrame::SwitchPane(QWidget* pane, BOOL show, RelaxedValue<int>& setting, UINT button) {
  if (!m_dockSlots[0].bDock) {
    // The controls-only frame shows neither pane; the settings stay for the way back.
    if (pane) pane->hide();
  } else {
    ShowPane(pane, show, setting);
    if (m_pLeftBar) m_pLeftBar->SetButtonState(button, show);
  }
  UpdateBars();
}

void CMainFrame::CmdInfoOn() {
  SwitchPane(m_pInfoWidget, TRUE, glbSettings->InfoMain, CLeftBar::IDC_INFO);
}
void CMainFrame::CmdInfoOff() {
  SwitchPane(m_pInfoWidget, FALSE, glbSettings->InfoMain, CLeftBar::IDC_INFO);
}
void CMainFrame::CmdTreeOn() {
  SwitchPane(m_pTreeWidget, TRUE, glbSettings->TreeMain, CLeftBar::IDC_TREE);
}
void CMainFrame::CmdTreeOff() {
  SwitchPane(m_pTreeWidget, FALSE, glbSettings->TreeMain, CLeftBar::IDC_TREE);
}

void CMainFrame::UpdateBars() {
  if (m_pLeftBar) m_pLeftBar->update();
  if (m_pWindowBar) m_pWindowBar->update();
}

// ----- Docking -----

void CMainFrame::SetVideoWndMode(int mode) {
  // 0 is the video docked in the frame, 1 a separate video window beside the controls-only frame,
  // 2 the video window alone. DockWindow reads the mode to decide which places to save, so callers
  // take care when they change it.
  m_nVideoWndMode = mode;
  if (m_videoWnd[0]) m_videoWnd[0]->SetMode(mode);
}

void CMainFrame::UpdateViewsShown() {
  // The views are only the background of a docked window; the controls-only frame has none.
  bool docked = false;
  for (const DockSlot& dock : m_dockSlots) docked = docked || dock.bDock;
  // isVisibleTo(this) tells whether the splitter would show once the frame does, so the comparison
  // also holds while the frame is hidden. If nothing changes, no layout is forced.
  if (!m_pOuterSplitter || m_pOuterSplitter->isVisibleTo(this) == docked) return;
  m_pOuterSplitter->setVisible(docked);
  // The frame's smallest size follows at once, before the frame is placed.
  if (QLayout* inner = centralWidget() ? centralWidget()->layout() : nullptr) inner->activate();
  // The outer layout comes second because it takes its smallest size from the central widget's
  // layout.
  if (layout()) layout()->activate();
}

void CMainFrame::SinkWindow(int slot) {
  QWidget* window = m_dockSlots[size_t(slot)].pWindow;
  if (!window || !m_pVideoView) return;
  window->setParent(m_pVideoView, Qt::Widget);
  if (slot == 0)
    m_pVideoView->SetVideoPictureRatio(window, glbSettings->m_nAspectX, glbSettings->m_nAspectY,
                                       0, 0);
  else
    window->setGeometry(m_pVideoView->rect());
  // Needed because setParent hides the widget it moves.
  window->show();
}

// The counterpart of SinkWindow. setParent comes first: the place is in screen coordinates, which
// hold only once the window is no longer a child, and the window must be shown again afterwards.
void CMainFrame::FloatWindow(int slot, const WindowRect& place) {
  QWidget* window = m_dockSlots[size_t(slot)].pWindow;
  if (!window) return;
  // A window of its own, owned by the frame, with a caption and a sizing border.
  window->setParent(this, slot == 0 ? Qt::Window : Qt::Dialog);
  window->setGeometry(ToQRect(place));
  window->show();
}

BOOL CMainFrame::DockWindow(int slot) {
  if (slot < 0 || slot > 3) return FALSE;
  DockSlot& dock = m_dockSlots[size_t(slot)];
  if (!dock.pWindow) {
    dock.bDock = FALSE;
    return FALSE;
  }
  m_bDocking = TRUE;
  // Only the controls-only frame's place is the Xtra rectangle.
  if (m_nVideoWndMode == 1 && isVisible()) glbSettings->XtraRect = ToWindowRect(geometry());
  // Only after the Xtra rectangle has been saved above; the other way round the main place would
  // be stored as the controls-only place.
  setGeometry(ToQRect(glbSettings->MainRect));
  show();
  UpdateBars();
  // Measured before SinkWindow, as a child's geometry is relative to its parent. A window that is
  // not yet on its own or has no width gets the 400 by 300 default.
  const bool placed = dock.pWindow->isWindow() && dock.pWindow->width() > 0;
  dock.rect = placed ? ToWindowRect(dock.pWindow->geometry()) : kDefaultPlace;
  // The separate window's place; the video-only window keeps its own (Only).
  if (slot == 0 && m_nVideoWndMode == 1) glbSettings->DockRect = dock.rect;
  if (slot == 0 && m_videoWnd[0]) m_videoWnd[0]->SetMode(CVideoWnd::MODE_DOCKED);
  dock.bDock = TRUE;
  // Needs bDock set already, since it shows the views by those flags. It must also precede
  // SinkWindow, which sizes the window to the view.
  UpdateViewsShown();
  SinkWindow(slot);
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_DOCK, TRUE);
  m_bDocking = FALSE;
  return TRUE;
}

BOOL CMainFrame::UndockWindow(int slot) {
  if (slot < 0 || slot > 3) return FALSE;
  DockSlot& dock = m_dockSlots[size_t(slot)];
  if (!dock.pWindow) return FALSE;
  m_bUndocking = TRUE;
  dock.bDock = FALSE;
  // The views go before the frame is resized; their smallest size would otherwise keep it from
  // shrinking to the narrow controls-only rectangle.
  UpdateViewsShown();
  // Saved before the next line moves the frame. During a full-screen change, or while the frame is
  // hidden, the earlier place is kept.
  if (!m_bFullScreenChange && isVisible()) glbSettings->MainRect = ToWindowRect(geometry());
  setGeometry(ToQRect(glbSettings->XtraRect));
  show();
  UpdateBars();
  // The video window's place comes from the settings; the other slots use the one DockWindow kept
  // in memory.
  QRect place = ToQRect(slot == 0 ? glbSettings->DockRect : dock.rect);
  if (slot == 0 && m_videoWnd[0]) {
    m_videoWnd[0]->KeepAspectRatio(CVideoWnd::EDGE_LEFT, place);
    m_videoWnd[0]->SetMode(CVideoWnd::MODE_SEPARATE);
  }
  FloatWindow(slot, ToWindowRect(place));
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_DOCK, FALSE);
  // With the controls switched off the frame disappears and only the floating window is left.
  setVisible(glbSettings->ControlsVisible != 0);
  m_bUndocking = FALSE;
  return TRUE;
}

void CMainFrame::CmdDockOnOff() {
  CFilterGraph* graph = CurrentGraph();
  // In full screen the dock command just leaves full screen and the docking stays as it was.
  if (graph && graph->IsFullScreen()) {
    CmdFullOnOff();
    return;
  }
  DockOnOff(0);
}

// The slot's own flag decides the direction. At most one slot is docked afterwards. Each direction
// then applies its own on-top setting and shows or hides the tray icon.
void CMainFrame::DockOnOff(int slot) {
  if (slot < 0 || slot > 3) return;
  m_nCurrDockIndex = slot;
  if (m_dockSlots[size_t(slot)].bDock) {
    (void)UndockWindow(slot);
    if (slot == 0) SetVideoWndMode(1);
    setVisible(glbSettings->ControlsVisible != 0);
    if (m_pTrayIcon) m_pTrayIcon->show();
    if (glbSettings->WndOnlyOnTop == 1) CmdOnlyOnTopOn(); else CmdOnlyOnTopOff();
  } else {
    for (int other = 0; other < 4; ++other) {
      if (other == slot || !m_dockSlots[size_t(other)].bDock) continue;
      (void)UndockWindow(other);
    }
    // Needed besides the loop above, because UndockWindow returns before clearing the flag when a
    // slot has no window.
    for (DockSlot& dock : m_dockSlots) dock.bDock = FALSE;
    (void)DockWindow(slot);
    // Only after DockWindow, which needs the old mode 1 to save the Xtra and Dock rectangles. Set
    // earlier, both places would be lost.
    if (slot == 0) SetVideoWndMode(0);
    if (m_pTrayIcon) m_pTrayIcon->hide();
    if (glbSettings->WndMainOnTop == 1) CmdMainOnTopOn(); else CmdMainOnTopOff();
  }
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  WindowRect& extra = glbSettings->XtraRect;
  // The controls-only frame is as wide as the left bar plus a border on each side. With left 100,
  // a bar of 60 and a border of 2, right becomes 164.
  extra.right = extra.left + (m_pLeftBar ? m_pLeftBar->sizeHint().width() : 0) + 2 * border;
  // After docking slot 0 this brings the panes back by their settings. After undocking it,
  // SwitchPane hides the pane whatever is asked and leaves the setting alone.
  if (glbSettings->InfoMain) CmdInfoOn(); else CmdInfoOff();
  if (glbSettings->TreeMain == 1) CmdTreeOn();
  RecalcSplitters();
  UpdateBars();
  glbSettings->ResetAspectRatio();
}

// The mode decides: 1 docks the separate window, 2 brings the lone video window back into the
// frame, and 0 turns to the video window alone.
void CMainFrame::CmdWndOnlyOnOff() {
  CVideoWnd* video = m_videoWnd[0];
  if (m_nVideoWndMode == 1) {
    // The separate window returns into the frame the way 111 docks it.
    DockOnOff(0);
    return;
  }
  if (m_nVideoWndMode == 2) {
    SetVideoWndMode(0);
    for (int slot = 1; slot < 4; ++slot) {
      DockSlot& dock = m_dockSlots[size_t(slot)];
      // Slots 1 to 3 give up the view to the returning video and float at the place kept when they
      // were docked.
      if (dock.bDock && dock.pWindow) FloatWindow(slot, dock.rect);
      dock.bDock = FALSE;
    }
    // Set before UpdateViewsShown, which shows the views only if some slot is docked, and before
    // SinkWindow, which needs the view laid out.
    m_dockSlots[0].bDock = TRUE;
    m_nCurrDockIndex = 0;
    UpdateViewsShown();
    show();
    SinkWindow(0);
    if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_DOCK, TRUE);
    if (glbSettings->InfoMain) CmdInfoOn(); else CmdInfoOff();
    if (glbSettings->TreeMain == 1) CmdTreeOn();
    RecalcSplitters();
    return;
  }
  m_dockSlots[0].bDock = FALSE;
  m_nCurrDockIndex = 0;
  if (video) {
    // Set before the window moves: its moves are the Only rectangle's from here on.
    SetVideoWndMode(2);
    FloatWindow(0, glbSettings->OnlyRect);
  }
  // Also records the mode when there is no video window and SetVideoWndMode was not called.
  m_nVideoWndMode = 2;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_DOCK, FALSE);
  hide();
}

void CMainFrame::CmdFullOnOff() {
  CFilterGraph* graph = CurrentGraph();
  if (!graph || !m_videoWnd[0]) return;
  // The graph's picture check hands its result to this thread, so it cannot run into the
  // change meanwhile. Leaving full screen takes the OSD with it.
  m_bFullScreenChange = TRUE;
  // Must come before the toggle: ShowOsd takes the window off the graph only while the graph is
  // still in full screen.
  if (graph->IsFullScreen()) ShowOsd(nullptr, 0);
  graph->ToggleFullScreen(m_videoWnd[0]);
  glbSettings->ResetAspectRatio();
  m_bFullScreenChange = FALSE;
}

// ----- On top, maximise -----

void CMainFrame::SetOnTop(RelaxedValue<int>& setting, BOOL on) {
  setting = on ? 1 : 0;
  // A changed flag hides a shown window: it is shown again.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != bool(on)) {
    // Read before setWindowFlag, which hides the window; afterwards a shown frame could not be
    // told from a hidden one, and a hidden frame must not pop up.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
  }
  if (m_pWindowBar) m_pWindowBar->SetButtonState(CWindowBar::IDC_ONTOP, on);
}

// Both settings drive the same window flag and button. DockOnOff applies this one after undocking
// and WndMainOnTop after docking, so each layout remembers its own choice.
void CMainFrame::CmdOnlyOnTopOn() { SetOnTop(glbSettings->WndOnlyOnTop, TRUE); }
void CMainFrame::CmdOnlyOnTopOff() { SetOnTop(glbSettings->WndOnlyOnTop, FALSE); }
void CMainFrame::CmdMainOnTopOn() { SetOnTop(glbSettings->WndMainOnTop, TRUE); }
void CMainFrame::CmdMainOnTopOff() { SetOnTop(glbSettings->WndMainOnTop, FALSE); }

void CMainFrame::OnSysCommand(int command) {
  switch (command) {
    case SC_MINIMIZE: showMinimized(); return;
    case SC_MAXIMIZE:
      m_bMaximized = TRUE;
      ChangeButtonIcon(m_pWindowBar, CWindowBar::IDC_MAXIMIZE, kRestorePictures[0],
                       kRestorePictures[1]);
      showMaximized();
      return;
    case SC_RESTORE: {
      const UINT* pictures = m_bMaximized ? kMaximizePictures : kRestorePictures;
      ChangeButtonIcon(m_pWindowBar, CWindowBar::IDC_MAXIMIZE, pictures[0], pictures[1]);
      for (const UINT* button : kWindowButtonPictures)
        ChangeButtonIcon(m_pWindowBar, button[0], button[1], button[2]);
      showNormal();
      return;
    }
    default: return;
  }
}

// ----- Teletext window -----

void CMainFrame::CmdTeletextOn() {
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  if (!m_pTeletext) {
    ChannelInfo info{};
    m_pTeletext = new CDVBVideoTextDlg(m_services, this,
                                       graph->GetChannelInfo(&info)->szName);
    m_pTeletext->Create();
    // Teletext uses dock slot 1, through which DockWindow and UndockWindow reach the window.
    m_dockSlots[1].pWindow = m_pTeletext;
  }
  m_pTeletext->show();
  // Published after the window is created and before StartTeletext below, so the first pages
  // already find it.
  m_pTeletextPages = m_pTeletext.data();
  // An open window may still hold the service it was opened on.
  TeletextFollowsService(m_pTeletext.data(), *graph);
  graph->StartTeletext(-1);
  m_dockSlots[1].bDock = FALSE;
}

void CMainFrame::TeletextServiceChange(CFilterGraph* graph) {
  if (graph) TeletextFollowsService(m_pTeletext.data(), *graph);
}

void CMainFrame::OnTeletextPage(const BYTE* data, WORD length) {
  // Loaded once, so the pointer tested is the pointer used. Pages that arrive while none is set
  // are dropped.
  if (CDVBVideoTextDlg* window = m_pTeletextPages.load()) window->OnTeletextPage(data, length);
}

void CMainFrame::CmdTeletextOff() {
  CloseTeletext();
  // Clears the window pointer with the flag and the place, so a later DockWindow(1) finds no
  // window and returns FALSE.
  m_dockSlots[1] = DockSlot{};
  m_nCurrDockIndex = 0;
}

// ----- CAM and video render state -----

void CMainFrame::SetVideoRenderState(int state) {
  // Other values are ignored, and the state and button keep what they had.
  if (state != VIDEO_RENDER_ON && state != VIDEO_RENDER_OFF) return;
  m_nVideoRenderState = state;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_VIDEORENDER, state == VIDEO_RENDER_ON);
}

// ----- Info view forwarders -----

void CMainFrame::SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) {
  // Events are dropped while m_bEpgInfoValid is off; the other forwarders below need only the info
  // view.
  if (m_pInfoView && m_bEpgInfoValid) (void)m_pInfoView->SetEpgEvents(events, count, repaint);
}

void CMainFrame::SetInfoProgram(const PROGRAM_INFO* info) {
  if (m_pInfoView) m_pInfoView->SetProgramInfo(info, TRUE);
}

void CMainFrame::SetInfoStreamFormat(int pictureFormat, int audioMark) {
  if (m_pInfoView) m_pInfoView->SetStreamFormat(pictureFormat, audioMark, TRUE);
}

void CMainFrame::SetInfoChannel(const ChannelInfo& info) {
  if (m_pInfoView) m_pInfoView->SetChannel(info, TRUE);
}

void CMainFrame::ResetInfo() {
  // Cleared even without an info view, so the stored present and following events do not outlive
  // the reset.
  if (IEpgHelper* helper = glbSettings->GetEpgHelper()) helper->ClearPresentFollowing();
  if (!m_pInfoView) return;
  if (m_bEpgInfoValid)
    m_pInfoView->ClearInfo(TRUE);
  else
    m_pInfoView->ShowNoSignal(TRUE);
}
