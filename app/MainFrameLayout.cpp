// The main window's places: the panes and their splitters, docking and undocking, video only,
// full screen, on top, maximise, the teletext window, the CAM dialog and the two menus.
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/SplitterFrame.h"
#include "app/TelvanaView.h"
#include "app/VideoWnd.h"
#include "app/WindowBar.h"
#include "camdlg/CamDlg.h"
#include "epg/EpgViewDlg.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "seams/CommandCodes.h"
#include "settings/ProgramServices.h"
#include "teletext/DVBVideoTextDlg.h"
#include "ui/WinXPButton.h"

namespace {

// The kept rectangle of a window whose place is not known.
constexpr WindowRect kDefaultPlace{0, 0, 400, 300};

QRect ToQRect(const WindowRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
WindowRect ToWindowRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The maximise button's pictures: maximise and restore (hovered, idle).
constexpr UINT kMaximizePictures[2] = {245, 244};
constexpr UINT kRestorePictures[2] = {628, 627};
// Full screen, on top and minimise at rest: id, hovered, idle.
constexpr UINT kWindowButtonPictures[3][3] = {
    {CWindowBar::IDC_FULLSCREEN, 309, 307}, {CWindowBar::IDC_ONTOP, 251, 250},
    {CWindowBar::IDC_MINIMIZE, 247, 246}};
// The window bar's picture-in-picture buttons of slots 1 to 4.
constexpr UINT kPipButtons[4] = {CWindowBar::IDC_PIP_A, CWindowBar::IDC_PIP_B,
                                 CWindowBar::IDC_PIP_C, CWindowBar::IDC_PIP_D};

}  // namespace

// ----- Splitters -----

void CMainFrame::ShowPane(QWidget* pane, BOOL show, RelaxedValue<int>& setting) {
  setting = show ? 1 : 0;
  if (pane) pane->setVisible(show);
  RecalcSplitters();
}

void CMainFrame::FitSplitter(CSplitterFrame* splitter, int shown, RelaxedValue<int>& first,
                             RelaxedValue<int>& second) {
  const QList<int> sizes = splitter->sizes();
  const int total = sizes[0] + sizes[1];
  // Not laid out yet: the stored sizes stay as they are for the first layout.
  if (total <= 0 || !splitter->isVisible()) return;
  if (shown == 0) return;  // the hidden pane's size is kept for when it shows again
  if (splitter->IsTrackingAccepted()) {
    first = sizes[0];
    second = sizes[1];
    return;
  }
  second = std::max(int(second), 0);
  first = std::max(total - second, 0);
  if (sizes[0] != first || sizes[1] != second) splitter->setSizes({first, second});
}

void CMainFrame::RecalcSplitters() {
  if (!m_pOuterSplitter || !m_pInnerSplitter) return;
  if (m_pOuterSplitter->count() != 2 || m_pInnerSplitter->count() != 2) {
    TraceErr("Splitter Column or Row Count != 2");
    return;
  }
  if (!m_dockSlots[0].bDock) {
    if (glbSettings->TreeXtra && glbSettings->InfoXtra) TraceMsg("Xtra is active! ");
    return;
  }
  FitSplitter(m_pOuterSplitter, glbSettings->TreeMain, glbSettings->LeftSplit,
              glbSettings->TreeSplit);
  FitSplitter(m_pInnerSplitter, glbSettings->InfoMain, glbSettings->DockSplit,
              glbSettings->InfoSplit);
}

void CMainFrame::StoreMainRect() {
  if (m_bDocking || m_bUndocking || isMaximized() || isFullScreen() || !isVisible()) return;
  // The controls-only frame of a separate video window has a place of its own.
  const bool docked = m_dockSlots[0].bDock;
  if (docked && m_bFullScreenChange) return;
  (docked ? glbSettings->MainRect : glbSettings->XtraRect) = ToWindowRect(geometry());
}

void CMainFrame::RecalcLayout() {
  // The layout follows the window's size at once; the size itself stays as it is.
  if (QLayout* layout = centralWidget() ? centralWidget()->layout() : nullptr) layout->activate();
  RecalcSplitters();
  // Not while full screen has the window out of the view.
  if (m_pVideoView && m_videoWnd[0] && m_nVideoWndMode == 0 && !m_videoWnd[0]->isWindow())
    m_pVideoView->SetVideoPictureRatio(m_videoWnd[0], glbSettings->m_nAspectX,
                                       glbSettings->m_nAspectY, 0, 0);
}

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

void CMainFrame::ShowInfoPane(BOOL show) {
  if (show) CmdInfoOn(); else CmdInfoOff();
}

void CMainFrame::ShowTreePane(BOOL show) {
  if (show) CmdTreeOn(); else CmdTreeOff();
}

void CMainFrame::ShowPanesAsSet() {
  ShowInfoPane(glbSettings->InfoMain != 0);
  // A tree switched off stays as it is.
  if (glbSettings->TreeMain == 1) CmdTreeOn();
  RecalcSplitters();
}

void CMainFrame::FitControlsWidth() {
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  WindowRect& extra = glbSettings->XtraRect;
  extra.right = extra.left + (m_pLeftBar ? m_pLeftBar->sizeHint().width() : 0) + 2 * border;
}

void CMainFrame::UpdateBars() {
  if (m_pLeftBar) m_pLeftBar->update();
  if (m_pWindowBar) m_pWindowBar->update();
}

// ----- Docking -----

void CMainFrame::SetVideoWndMode(int mode) {
  m_nVideoWndMode = mode;
  if (m_videoWnd[0]) m_videoWnd[0]->SetMode(mode);
}

void CMainFrame::UpdateViewsShown() {
  // The views are only the background of a docked window; the controls-only frame has none.
  bool docked = false;
  for (const DockSlot& dock : m_dockSlots) docked = docked || dock.bDock;
  if (!m_pOuterSplitter || m_pOuterSplitter->isVisibleTo(this) == docked) return;
  m_pOuterSplitter->setVisible(docked);
  // The frame's smallest size follows at once, before the frame is placed.
  if (QLayout* inner = centralWidget() ? centralWidget()->layout() : nullptr) inner->activate();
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
  window->show();
}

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
  setGeometry(ToQRect(glbSettings->MainRect));
  show();
  UpdateBars();
  const bool placed = dock.pWindow->isWindow() && dock.pWindow->width() > 0;
  dock.rect = placed ? ToWindowRect(dock.pWindow->geometry()) : kDefaultPlace;
  // The separate window's place; the video-only window keeps its own (Only).
  if (slot == 0 && m_nVideoWndMode == 1) glbSettings->DockRect = dock.rect;
  if (slot == 0 && m_videoWnd[0]) m_videoWnd[0]->SetMode(CVideoWnd::MODE_DOCKED);
  dock.bDock = TRUE;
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
  UpdateViewsShown();
  if (!m_bFullScreenChange && isVisible()) glbSettings->MainRect = ToWindowRect(geometry());
  setGeometry(ToQRect(glbSettings->XtraRect));
  show();
  UpdateBars();
  QRect place = ToQRect(slot == 0 ? glbSettings->DockRect : dock.rect);
  if (slot == 0 && m_videoWnd[0]) {
    m_videoWnd[0]->KeepAspectRatio(CVideoWnd::EDGE_LEFT, place);
    m_videoWnd[0]->SetMode(CVideoWnd::MODE_SEPARATE);
  }
  FloatWindow(slot, ToWindowRect(place));
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_DOCK, FALSE);
  setVisible(glbSettings->ControlsVisible != 0);
  m_bUndocking = FALSE;
  return TRUE;
}

void CMainFrame::CmdDockOnOff() {
  CFilterGraph* graph = CurrentGraph();
  if (graph && graph->IsFullScreen()) {
    CmdFullOnOff();
    return;
  }
  DockOnOff(0);
}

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
    for (DockSlot& dock : m_dockSlots) dock.bDock = FALSE;
    (void)DockWindow(slot);
    if (slot == 0) SetVideoWndMode(0);
    if (m_pTrayIcon) m_pTrayIcon->hide();
    if (glbSettings->WndMainOnTop == 1) CmdMainOnTopOn(); else CmdMainOnTopOff();
  }
  FitControlsWidth();
  ShowPanesAsSet();
  UpdateBars();
  glbSettings->ResetAspectRatio();
}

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
      if (dock.bDock && dock.pWindow) FloatWindow(slot, dock.rect);
      dock.bDock = FALSE;
    }
    m_dockSlots[0].bDock = TRUE;
    m_nCurrDockIndex = 0;
    UpdateViewsShown();
    show();
    SinkWindow(0);
    if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_DOCK, TRUE);
    ShowPanesAsSet();
    return;
  }
  m_dockSlots[0].bDock = FALSE;
  m_nCurrDockIndex = 0;
  if (video) {
    // Set before the window moves: its moves are the Only rectangle's from here on.
    SetVideoWndMode(2);
    FloatWindow(0, glbSettings->OnlyRect);
  }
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
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
  }
  if (m_pWindowBar) m_pWindowBar->SetButtonState(CWindowBar::IDC_ONTOP, on);
}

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
    m_dockSlots[1].pWindow = m_pTeletext;
  }
  m_pTeletext->show();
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
  if (CDVBVideoTextDlg* window = m_pTeletextPages.load()) window->OnTeletextPage(data, length);
}

void CMainFrame::CmdTeletextOff() {
  CloseTeletext();
  m_dockSlots[1] = DockSlot{};
  m_nCurrDockIndex = 0;
}

void CMainFrame::CloseTeletext() {
  if (!m_pTeletext) return;
  CDVBVideoTextDlg* window = m_pTeletext;
  m_pTeletext = nullptr;
  m_pTeletextPages = nullptr;
  m_dockSlots[1].pWindow = nullptr;
  window->CloseDialog();
  window->deleteLater();
}

void CMainFrame::CmdVideoWindow(UINT command) {
  if (!m_videoWnd[0]) return;
  if (command == CMD_VIDEOON)
    m_videoWnd[0]->show();
  else
    m_videoWnd[0]->hide();
}

void CMainFrame::UpdatePipButton(int pip) {
  if (!m_pWindowBar || pip < 1 || pip > 4 || !m_pApp) return;
  const UINT id = kPipButtons[pip - 1];
  m_pWindowBar->SetButtonState(id, m_pApp->GetPipGraph(pip) != nullptr);
}

// ----- CAM dialog -----

void CMainFrame::CreateCamDlg() {
  if (m_pCamDlg) return;
  m_pCamDlg = std::make_unique<CCamDlg>(m_services, this);
  if (!m_pCamDlg->Create()) TraceErr("CMainFrame::CreateCamDlg: the CAM dialog cannot be built");
}

void CMainFrame::DestroyCamDlg() {
  if (!m_pCamDlg) return;
  static_cast<QDialog*>(m_pCamDlg.get())->reject();
  m_pCamDlg.reset();
}

void CMainFrame::CmdCamDlgOnOff() {
  if (!m_pCamDlg) return;
  auto* dialog = static_cast<QDialog*>(m_pCamDlg.get());
  const bool show = !dialog->isEnabled();
  dialog->setEnabled(show);
  dialog->setVisible(show);
}

void CMainFrame::CmdCIReset() {
  if (!m_pCamDlg) return;
  const BDAAPI_HANDLE handle = CCamDlg::GetDeviceHandle();
  if (handle == BDAAPI_INVALID_HANDLE) return;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_CAM, FALSE);  // its first pictures
  (void)m_pCamDlg->CloseCI(handle);
  (void)m_pCamDlg->OpenCI(handle);
}

void CMainFrame::SetKeyPageWindow(KeyPage page, QWidget* window) {
  if (page == KEYPAGE_REMOTE || page == KEYPAGE_KEYBOARD) m_keyPages[size_t(page)] = window;
}

BOOL CMainFrame::IsDialogOpen(int layout) {
  switch (layout) {
    case LAYOUT_CAM: return m_pCamDlg && static_cast<QDialog*>(m_pCamDlg.get())->isVisible();
    case LAYOUT_TELETEXT: return m_pTeletext && !m_pTeletext->IsClosing() ? TRUE : FALSE;
    case LAYOUT_GUIDE: return m_guide.IsShown();
    default: return FALSE;
  }
}

void CMainFrame::DialogCommand(int layout, UINT command) {
  if (layout == LAYOUT_CAM && m_pCamDlg) m_pCamDlg->OnIRCommand(command);
  if (layout == LAYOUT_TELETEXT && m_pTeletext) m_pTeletext->OnIRCommand(command);
  if (layout == LAYOUT_GUIDE && m_guide.GuideWindow()) m_guide.GuideWindow()->OnIRCommand(command);
}

// ----- Menus -----

std::unique_ptr<QMenu> CMainFrame::BuildDockMenu(int mode) {
  auto menu = std::make_unique<QMenu>();
  auto add = [&menu](int id, const char* key) {
    QAction* action = menu->addAction(QString::fromStdString(glbLangMaster.LocalizeString(key)));
    action->setData(id);
    return action;
  };
  // The docked main picture offers its own window, a separate one the way back.
  (void)add(kMenuDock, mode == 0 ? "IDS_MENU_DOCK_OFF_WND" : "IDS_MENU_DOCK_ON_WND");
  QAction* full = add(kMenuFullScreen, "IDS_MENU_FULLSCREEN");
  CFilterGraph* graph = CurrentGraph();
  full->setCheckable(true);
  full->setChecked(graph && graph->IsFullScreen());
  menu->addSeparator();
  int allRendered = 0;
  add(kMenuShowHidePip, "IDS_SHOW_HIDE_PIP")
      ->setEnabled(m_pApp && m_pApp->HasOtherPipGraph(allRendered));
  // The window that shows the picture is where its channel's parameters are looked for; the
  // tray icon, the dialog's other entry, is there only while the video has a window of its own.
  menu->addSeparator();
  (void)add(kMenuParameters, "IDS_MENU_PARAMETERS");
  return menu;
}

void CMainFrame::OnDockMenuChoice(int id) {
  switch (id) {
    case kMenuDock: ExecCommand(CMD_DOCKONOFF); break;
    case kMenuShowHidePip: ExecCommand(CMD_HIDEPIP); break;
    case kMenuFullScreen: ExecCommand(CMD_FULLONOFF); break;
    case kMenuParameters: ExecCommand(CMD_PARAMETERDLG); break;
    default: break;  // the menu was closed without a choice
  }
}

void CMainFrame::ShowDockMenu(int mode, QPoint at) {
  std::unique_ptr<QMenu> menu = BuildDockMenu(mode);
  QAction* chosen = menu->exec(at);
  OnDockMenuChoice(chosen ? chosen->data().toInt() : 0);
}

void CMainFrame::OnTrayNotify(int reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick: (void)m_commands.DispatchCommand(CMD_DOCKONOFF); break;
    case QSystemTrayIcon::Context: {
      std::unique_ptr<QMenu> menu = BuildTrayMenu();
      QAction* chosen = menu->exec(QCursor::pos());
      OnTrayMenuChoice(chosen ? chosen->data().toInt() : 0);
      break;
    }
    default: break;
  }
}

std::unique_ptr<QMenu> CMainFrame::BuildTrayMenu() {
  auto menu = std::make_unique<QMenu>();
  auto add = [&menu](int id, const char* key, bool checked) {
    QAction* action = menu->addAction(QString::fromStdString(glbLangMaster.LocalizeString(key)));
    action->setData(id);
    if (checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    return action;
  };
  CFilterGraph* graph = CurrentGraph();
  (void)add(kTrayDock, "IDS_MENU_DOCK_ON_WND", false);
  menu->addSeparator();
  (void)add(kTrayControls, "IDS_MENU_CONTROLS", glbSettings->ControlsVisible != 0);
  (void)add(kTrayOnTop, "IDS_WINDOW_ONTOP", glbSettings->WndOnlyOnTop != 0);
  (void)add(kTrayFullScreen, "IDS_MENU_FULLSCREEN", graph && graph->IsFullScreen());
  int allRendered = 0;
  add(kTrayShowHidePip, "IDS_SHOW_HIDE_PIP", false)
      ->setEnabled(m_pApp && m_pApp->HasOtherPipGraph(allRendered));
  // The frame's one menu carries its menu command: the modeless channel parameter dialog.
  (void)add(kTrayParameters, "IDS_MENU_PARAMETERS", false);
  menu->addSeparator();
  (void)add(kTrayClose, "IDS_CLOSEAPP", false);
  return menu;
}

void CMainFrame::OnTrayMenuChoice(int id) {
  switch (id) {
    case kTrayDock: (void)m_commands.DispatchCommand(CMD_DOCKONOFF); break;
    case kTrayControls:
      glbSettings->ControlsVisible = glbSettings->ControlsVisible ? 0 : 1;
      setVisible(glbSettings->ControlsVisible != 0);
      break;
    case kTrayOnTop: (void)m_commands.DispatchCommand(CMD_ONLYONTOPONOFF); break;
    case kTrayShowHidePip: (void)m_commands.DispatchCommand(CMD_HIDEPIP); break;
    case kTrayClose: close(); break;
    case kTrayFullScreen: (void)m_commands.DispatchCommand(CMD_FULLONOFF); break;
    case kTrayParameters: (void)m_commands.DispatchCommand(CMD_PARAMETERDLG); break;
    default: break;  // closed without a choice
  }
}
