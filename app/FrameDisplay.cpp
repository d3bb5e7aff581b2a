// The OSD and the state display: the OSD's windows, its delay and end, the blinks and the
// buttons by the graphs' and the CAM's state.
#include "app/FrameDisplay.h"

#include "app/LeftBar.h"
#include "app/WindowBar.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "ui/WinXPButton.h"

namespace {

constexpr DWORD kOsdShowDelayMs = 100;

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
constexpr UINT kStateButtons[] = {kRecord, kRecordBlink, kPlay,  kPause,         kStop,
                                  kForward, kRewind,     kTimeShift, kTimeShiftBlink};

// Shows or hides each of the bar's buttons.
template <class Ids>
void ShowButtons(IButtonBar* bar, const Ids& ids, BOOL show) {
  for (UINT id : ids) CFrameDisplay::ShowButton(bar, id, show);
}

// The window bar's picture-in-picture buttons of slots 1 to 4.
constexpr UINT kPipButtons[4] = {CWindowBar::IDC_PIP_A, CWindowBar::IDC_PIP_B,
                                 CWindowBar::IDC_PIP_C, CWindowBar::IDC_PIP_D};
// The seek buttons' pictures at rest (hovered, idle).
constexpr UINT kRewindPictures[2] = {352, 351};
constexpr UINT kForwardPictures[2] = {350, 349};

DWORD OsdMilliseconds() {
  return DWORD(CBDASettings::GetTimeOSDSeconds(glbSettings->TimeOSD)) * 1000;
}

}  // namespace

CFrameDisplay::CFrameDisplay(IDisplayHost& host, IGuiQueue& gui, ISeekSteps& seekSteps,
                             CProgramServices& services)
    : m_host(host), m_gui(gui), m_seekSteps(seekSteps), m_services(services) {
  const std::pair<CTickTimeout*, DWORD> periods[] = {
      {&m_RecordBlink, 800}, {&m_CamBlink, 1100}, {&m_OsdHide, 0}, {&m_OsdShowDelay, 100}};
  for (auto& [record, period] : periods) {
    record->SetTimeout(period);
    record->Enable(FALSE);
  }
  m_RecordBlink.Enable(TRUE);
}

CFilterGraph* CFrameDisplay::CurrentGraph() {
  return EngineGraph(m_services.GetCurrentGraph(FALSE));
}

QWidget* CFrameDisplay::TreeWindow() {
  IBDATreeView* tree = m_services.m_pTreeView.load();
  return tree ? tree->GetWidget() : nullptr;
}

BOOL CFrameDisplay::ChangeButtonIcon(IButtonBar* bar, UINT id, UINT hoverPicture,
                                     UINT idlePicture) {
  if (!bar) {
    TraceErr("CMainFrame::ChangeButtonIcon Invalid Handle!");
    return FALSE;
  }
  if (bar->ChangeButtonIcon(id, hoverPicture, idlePicture)) return TRUE;
  TraceErr("ChangeButtonIcon: Button not found");
  return FALSE;
}

BOOL CFrameDisplay::ShowButton(IButtonBar* bar, UINT id, BOOL show) {
  if (bar && bar->ShowButton(id, show)) return TRUE;
  TraceErr("ShowButton: Button not found");
  return FALSE;
}

void CFrameDisplay::ShowOsd(QWidget* window, DWORD milliseconds) {
  m_nOsdWndId = 0;
  const bool show = window && milliseconds != 0;
  // A hide still clears a shown OSD after the OSD time was set to none.
  if (OsdMilliseconds() == 0 && (show || !m_pLastOsdWnd)) return;
  std::lock_guard<std::recursive_mutex> guard(m_OsdLock);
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
    if (milliseconds != kOsdUntilHidden) {
      m_OsdHide.SetTimeout(milliseconds);
      m_OsdHide.Enable(TRUE);
    }
    m_pLastOsdWnd = window;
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

void CFrameDisplay::OnOsdDelayed(int64_t lParam) {
  if (lParam == 0) {
    ShowOsd(nullptr, 0);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(m_OsdLock);
  m_OsdShowDelay.SetTimeout(kOsdShowDelayMs);
  m_OsdShowDelay.Enable(FALSE);
  m_OsdShowDelay.Enable(TRUE);
}

void CFrameDisplay::OnOsdInfo(int64_t lParam) {
  ShowOsd(lParam != 0 ? m_host.InfoWindow() : nullptr, lParam != 0 ? OsdMilliseconds() : 0);
}

void CFrameDisplay::OnTEv_Osd() {
  std::lock_guard<std::recursive_mutex> guard(m_OsdLock);
  if (m_OsdShowDelay.IsElapsed()) {
    m_OsdShowDelay.Enable(FALSE);
    if (m_bTuningInProgress) {
      TraceMsg("_OSD_ Ignore SelTreeItem!");
    } else {
      (void)m_gui.PostToGui([this] { ShowOsd(TreeWindow(), OsdMilliseconds()); });
    }
  }
  if (m_OsdHide.IsElapsed()) {
    m_OsdHide.Enable(FALSE);
    (void)m_gui.PostToGui([this] { ShowOsd(nullptr, 0); });
  }
  if (glbSettings->VideoRender == RENDERER_EVR && m_nOsdWndId != 0) {
    // The window renderer shows the OSD only from a fresh drawing of its window.
    (void)m_gui.PostToGui([this] {
      CFilterGraph* graph = CurrentGraph();
      if (graph && graph->IsFullScreen() && graph->HasOSD() && m_pLastOsdWnd)
        m_pLastOsdWnd->update();
    });
  }
}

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
  m_seekSteps.ResetSeekTriggers();  // every state report starts the seek steps again
  IButtonBar* bar = m_pWindowBar;
  if (!bar) return;
  ChangeButtonIcon(bar, kRewind, kRewindPictures[0], kRewindPictures[1]);
  ChangeButtonIcon(bar, kForward, kForwardPictures[0], kForwardPictures[1]);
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
      show({kPlay}, TRUE);
      break;
    case GRAPH_STATE_RUNNING:
      images(TRUE, FALSE, FALSE);
      ShowHideButtons(status);
      break;
    case GRAPH_STATE_PAUSE_RECORD:
      images(FALSE, TRUE, FALSE);
      break;
    case GRAPH_STATE_START_RECORD:
      bar->SetButtonState(kPause, FALSE);
      bar->SetButtonState(kStop, FALSE);
      ShowHideButtons(status);
      show({kPlay, kPause, kStop, kForward, kRewind}, FALSE);
      break;
    case GRAPH_STATE_STOP_RECORD:
      bar->SetButtonState(kPause, FALSE);
      bar->SetButtonState(kStop, FALSE);
      show({kPlay, kPause, kRecord}, TRUE);
      show({kStop, kForward, kRewind, kRecordBlink}, FALSE);
      break;
    default: TraceErr("Unknown PlayState! ");
  }
}

void CFrameDisplay::ShowHideButtons(const GraphStatus& status) {
  IButtonBar* bar = m_pWindowBar;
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
      ShowButton(bar, kTimeShift, status.role == TIMESHIFT_PLAYING);
      show({kTimeShiftBlink, kRecord, kRecordBlink}, FALSE);
      show({kPlay, kStop}, TRUE);
      show({kPause, kForward, kRewind}, status.state != GRAPH_STATE_STOPPED);
      break;
    default: TraceErr("CMainFrame::ShowHideButtons(): Unknow Graph state!");
  }
}

void CFrameDisplay::SetPipButtonImage(int pip, BOOL hasGraph) {
  IButtonBar* bar = m_pWindowBar;
  if (!bar || pip < 1 || pip > 4) return;
  bar->SetButtonState(kPipButtons[pip - 1], hasGraph);
}

void CFrameDisplay::OnTEv_RecordBlink() {
  if (!m_RecordBlink.IsElapsed()) return;
  m_RecordBlink.Restart();
  (void)m_gui.PostToGui([this] { RecordBlinkStep(); });
}

void CFrameDisplay::RecordBlinkStep() {
  CFilterGraph* graph = CurrentGraph();
  IButtonBar* bar = m_pWindowBar;
  if (!graph || !bar || !(graph->IsRecording() || graph->IsTimeShift())) return;
  if (bar->IsButtonUnderMouse(kRecord)) return;
  auto swap = [bar](UINT first, UINT second) {
    const BOOL firstShown = bar->IsButtonVisible(first);
    ShowButton(bar, first, !firstShown);
    ShowButton(bar, second, firstShown);
  };
  if (graph->IsTimeShift()) swap(kTimeShift, kTimeShiftBlink);
  if (graph->IsRecording()) swap(kRecord, kRecordBlink);
}

void CFrameDisplay::SetCamState(int state) {
  IButtonBar* bar = m_pLeftBar;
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
      ShowButton(bar, CLeftBar::IDC_CAM, TRUE);
      glbSettings->SetStateFlags(STATE_CI_BUSY, 0, FALSE);
      break;
    default: TraceErr("CMainFrame::SetCamState: unknown state %d", state);
  }
}

void CFrameDisplay::OnTEv_CamBlink() {
  {
    std::lock_guard<std::mutex> guard(m_CamBlinkLock);
    if (!m_CamBlink.IsElapsed()) return;
    m_CamBlink.Restart();
  }
  (void)m_gui.PostToGui([this] {
    std::unique_lock<std::mutex> guard(m_CamBlinkLock);
    IButtonBar* bar = m_pLeftBar;
    if (!m_CamBlink.IsEnabled() || !bar) return;  // switched off meanwhile
    guard.unlock();
    ShowButton(bar, CLeftBar::IDC_CAM, !bar->IsButtonVisible(CLeftBar::IDC_CAM));
  });
}


// ----- Commands -----

void CFrameDisplay::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_INFOONOFF, [this] { CmdInfoOnOff(); });
  table.Add(CMD_TREEONOFF, [this] { CmdTreeOnOff(); });
  table.Add(CMD_EPGBUTTONON, CMD_EPGBUTTONOFF, [this](UINT command, CFilterGraph*) {
    (void)ShowButton(m_pLeftBar, CLeftBar::IDC_EPG, command == CMD_EPGBUTTONON);
  });
}
