#include "app/MainFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>

#include "app/AboutDlg.h"
#include "app/AppCloseDlg.h"
#include "app/InfoView.h"
#include "app/LeftBar.h"
#include "app/SplitterFrame.h"
#include "app/TelvanaDoc.h"
#include "app/TelvanaView.h"
#include "app/TreePane.h"
#include "app/VideoWnd.h"
#include "app/WindowBar.h"
#include "camdlg/CamDlg.h"
#include "channels/ChannelDialogs.h"
#include "epg/EpgViewDlg.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/threads/HandOver.h"
#include "resources/pictures/Pictures.h"
#include "seams/CommandCodes.h"
#include "settings/ParamDevice.h"
#include "settings/SoundMixerApi.h"
#include "ui/WinXPButton.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

constexpr unsigned kLogoPicture = 200;
// The window bar's picture-in-picture buttons of slots 1 to 4.
constexpr UINT kPipButtons[4] = {CWindowBar::IDC_PIP_A, CWindowBar::IDC_PIP_B,
                                 CWindowBar::IDC_PIP_C, CWindowBar::IDC_PIP_D};

}  // namespace

CMainFrame::CMainFrame(CProgramServices& services, CGraphSlots* app, CTelvanaDoc* doc)
    : m_services(services), m_pApp(app), m_pDoc(doc) {
  m_VolumeRepeat.SetTimeout(250);
  m_VolumeRepeat.Enable(TRUE);
  m_dockSlots[0].bDock = TRUE;
  setAttribute(Qt::WA_QuitOnClose, true);
  m_services.m_pMainFrame = this;
}

// The guide window's links lead to this frame only while it is there.
void CMainFrame::ForgetEpgWindowHooks() {
  EpgWindowHooks hooks = GetEpgWindowHooks();
  hooks.planRecording = nullptr;
  hooks.showSettings = nullptr;
  hooks.checkNextTimer = nullptr;
  hooks.tuneService = nullptr;
  SetEpgWindowHooks(std::move(hooks));
}

CMainFrame::~CMainFrame() {
  ForgetEpgWindowHooks();
  // The worker first: its passes use the window's members.
  m_periodic.StopAndWait(300);
  CloseTeletext();
  StopPowerWatch();
  m_dockSlots = {};
  if (glbSettings && m_services.m_pMainFrame.load() == this) m_services.m_pMainFrame = nullptr;
  (void)m_CmdLineProcess.StopRegistryCheck();
  if (m_pCamDlg) {
    static_cast<QDialog*>(m_pCamDlg.get())->reject();
    m_pCamDlg.reset();
  }
}

// ----- Creation -----

CFilterGraph* CMainFrame::CurrentGraph() { return EngineGraph(m_services.GetCurrentGraph(FALSE)); }

void CMainFrame::PreCreateWindow() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
  const WindowRect& r = glbSettings->MainRect;
  if (r.top < size.height() - 50 && r.left >= 0 && r.left <= size.width() - 51 &&
      r.right > r.left && r.bottom > r.top) {
    setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return;
  }
  setGeometry(10, 10, std::min(size.width() - 10, 1000), std::min(size.height() - 10, 720));
}

BOOL CMainFrame::OnCreateClient() {
  PreCreateWindow();
  auto* client = new QWidget(this);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_pLeftBar = new CLeftBar(m_services, this, client);
  row->addWidget(m_pLeftBar);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  row->addLayout(column, 1);

  m_pOuterSplitter = new CSplitterFrame(Qt::Horizontal, client);
  m_pInnerSplitter = new CSplitterFrame(Qt::Vertical, m_pOuterSplitter);
  m_pVideoView = new CTelvanaView(m_services, this, m_pInnerSplitter);
  m_pInfoWidget = CreateInfoView(m_services, m_pInnerSplitter, m_pInfoView);
  m_pTreeWidget = CreateTreeView(m_services, m_pOuterSplitter, m_pTreeView);
  if (!m_pVideoView || !m_pInfoWidget || !m_pTreeWidget) {
    TraceErr("CMainFrame::OnCreateClient: the panes cannot be made");
    return FALSE;
  }
  m_pInnerSplitter->addWidget(m_pVideoView);
  m_pInnerSplitter->addWidget(m_pInfoWidget);
  m_pOuterSplitter->addWidget(m_pInnerSplitter);
  m_pOuterSplitter->addWidget(m_pTreeWidget);
  m_pOuterSplitter->setStretchFactor(0, 1);
  m_pInnerSplitter->setStretchFactor(0, 1);
  column->addWidget(m_pOuterSplitter, 1);
  m_pWindowBar = new CWindowBar(m_services, this, client);
  column->addWidget(m_pWindowBar);
  setCentralWidget(client);
  // The pane sizes of the last run; the layout keeps them while the window is sized.
  m_pOuterSplitter->setSizes({std::max(int(glbSettings->LeftSplit), 0),
                              std::max(int(glbSettings->TreeSplit), 0)});
  m_pInnerSplitter->setSizes({std::max(int(glbSettings->DockSplit), 0),
                              std::max(int(glbSettings->InfoSplit), 0)});
  for (CSplitterFrame* splitter : {m_pOuterSplitter, m_pInnerSplitter})
    splitter->SetTrackedAction([this] { RecalcSplitters(); });

  // The main picture docked in the view; the picture-in-picture windows in its corners.
  m_videoWnd[0] = new CVideoWnd(CVideoWnd::MODE_DOCKED, this, m_pVideoView);
  m_videoWnd[0]->setGeometry(0, 0, 400, 300);
  for (int pip = 1; pip <= 4; ++pip) {
    auto* window = new CVideoWnd(CVideoWnd::MODE_PIP, this, m_videoWnd[0]);
    window->setGeometry(200 * (pip - 1), 0, glbSettings->PipWndWidth, glbSettings->PipWndHeight);
    window->hide();
    m_videoWnd[size_t(pip)] = window;
  }
  m_pWindowBar->SetPipRefresh([this] {
    for (int pip = 1; pip <= 4; ++pip) UpdatePipButton(pip);
  });

  // The tray icon is shown only while the video has a window of its own.
  // The program's logo is its icon.
  const QIcon icon = LoadPicture(kLogoPicture);
  setWindowIcon(icon);
  m_pTrayIcon = new QSystemTrayIcon(icon, this);
  m_pTrayIcon->setToolTip(QString::fromStdString(glbSettings->m_strProductName).left(63));
  // The mixer's change messages come to the frame. A machine without a mixer still plays.
  if (ISoundMixer* mixer = glbSettings->GetSoundMixer())
    if (!mixer->Init(this)) TraceErr("CMainFrame::OnCreateClient: the sound mixer does not open");

  glbSettings->SetStateFlags(STATE_SLEEP_RUNNING | STATE_SLEEP_BLINK | STATE_CLOSE_DUE |
                                 STATE_USER_RECORDING | STATE_SETTINGS_DLG,
                             0, FALSE);
  glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, TRUE);
  InitFrameState();
  m_pCloseDlg = std::make_unique<CAppCloseDlg>(this, [this] { OnCloseDlgCancel(); });
  InitInput();
  StartMailboxReader();
  m_periodic.Start();
  return TRUE;
}

void CMainFrame::InitFrameState() {
  m_dockSlots[0].pWindow = m_videoWnd[0];
  m_dockSlots[0].bDock = TRUE;
  m_dockSlots[0].rect = {0, 0, 400, 300};
  m_nCurrDockIndex = 0;
  // The right edge of the frame that shows the controls only.
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  WindowRect& extra = glbSettings->XtraRect;
  extra.right = extra.left + m_pLeftBar->sizeHint().width() + 2 * border;
  ExecCommand(glbSettings->InfoMain == 1 ? CMD_INFOON : CMD_INFOOFF);
  ExecCommand(glbSettings->TreeMain == 1 ? CMD_TREEON : CMD_TREEOFF);
  struct Filter {
    UINT id;
    RelaxedValue<int> CBDASettings::*setting;
  };
  const Filter filters[] = {{CLeftBar::IDC_RADIO, &CBDASettings::ShowRadio},
                            {CLeftBar::IDC_TV, &CBDASettings::ShowTV},
                            {CLeftBar::IDC_H264, &CBDASettings::ShowH264},
                            {CLeftBar::IDC_HEART, &CBDASettings::ShowHeart},
                            {CLeftBar::IDC_KEY, &CBDASettings::ShowKey},
                            {CLeftBar::IDC_ANALOG, &CBDASettings::ShowAnalogTV},
                            {CLeftBar::IDC_PLAYFILES, &CBDASettings::ShowPlayFiles},
                            {CLeftBar::IDC_NETWORK, &CBDASettings::ShowNetwork}};
  for (const Filter& filter : filters) {
    RelaxedValue<int>& value = glbSettings->*filter.setting;
    if (filter.id == CLeftBar::IDC_KEY && value == -1) continue;  // not chosen yet
    if (value != 1) value = 0;
    m_pLeftBar->SetButtonState(filter.id, value == 1);
  }
  if (glbSettings->WndMainOnTop == 1) ExecCommand(CMD_MAINONTOPON);
  if (m_pApp)
    m_pApp->UpdateTreeView(CurrentGraph());
}

void CMainFrame::StartMailboxReader() {
  std::string key, event;
  (void)CCmdLineProcess::SetRegistryCallback(&CMainFrame::OnRegistryCallback);
  if (!CCmdLineProcess::GetRegistryKey("_BDA", key) || !CCmdLineProcess::Init("_BDA", event))
    return;
  CParamDevice* device = glbSettings->GetDevicePtr(1);
  if (!device) return;
  (void)m_CmdLineProcess.StartRegistryCheck(key.c_str(), event.c_str(),
                                            WORD(device->GetDeviceType()),
                                            WORD(device->GetDeviceIndex()));
}

void CMainFrame::StopRegistryCheck() { (void)m_CmdLineProcess.StopRegistryCheck(); }

// ----- Getters -----

CVideoWnd* CMainFrame::VideoWnd(int index) const {
  return index >= 0 && index <= 4 ? m_videoWnd[size_t(index)] : nullptr;
}

IVideoWnd* CMainFrame::GetVideoWnd(int index) { return VideoWnd(index); }

IBDATreeView* CMainFrame::GetBDATreeView() {
  if (!m_pTreeView) TraceErr("CMainFrame::GetBDATreeView == NULL");
  return m_pTreeView;
}

IBDAInfoView* CMainFrame::GetBDAInfoView() {
  if (!m_pInfoView) TraceErr("CMainFrame::GetBDAInfoView == NULL");
  return m_pInfoView;
}

ITelvanaView* CMainFrame::GetTelvanaView() {
  if (!m_pVideoView) TraceErr("CMainFrame::GetTelvanaView == NULL");
  return m_pVideoView;
}

QWidget* CMainFrame::DockSlotWindow(int slot) const {
  return slot >= 0 && slot < 4 ? m_dockSlots[size_t(slot)].pWindow : nullptr;
}

BOOL CMainFrame::IsDockSlotDocked(int slot) const {
  return slot >= 0 && slot < 4 ? m_dockSlots[size_t(slot)].bDock : FALSE;
}

int CMainFrame::GetDisplayMode() {
  CFilterGraph* graph = CurrentGraph();
  if (graph && graph->IsFullScreen()) return 0;
  return m_nVideoWndMode != 0 ? 2 : 1;
}

BOOL CMainFrame::ChangeButtonIcon(CColorBar* bar, UINT id, UINT hoverPicture, UINT idlePicture) {
  return CFrameDisplay::ChangeButtonIcon(bar, id, hoverPicture, idlePicture);
}

BOOL CMainFrame::ShowButton(CColorBar* bar, UINT id, BOOL show) {
  return CFrameDisplay::ShowButton(bar, id, show);
}

std::vector<UINT> CMainFrame::PendingCommands() const {
  std::lock_guard<std::mutex> guard(m_PendingLock);
  return m_arrPending;
}

// ----- Commands and messages -----

BOOL CMainFrame::PostToGui(std::function<void()> work) {
  return QMetaObject::invokeMethod(this, platform::HandedOver(std::move(work)),
                                   Qt::QueuedConnection)
             ? TRUE
             : FALSE;
}

void CMainFrame::OnGui(std::function<void()> work) {
  if (OnGuiThread())
    work();
  else
    (void)PostToGui(std::move(work));
}

BOOL CMainFrame::PostCommandToGui(std::function<void()> work) {
  return PostToGui([this, work = std::move(work)] { RunAsCommand(work); });
}

void CMainFrame::OnGuiAsCommand(std::function<void()> work) {
  OnGui([this, work = std::move(work)] { RunAsCommand(work); });
}


void CMainFrame::QueueUnhandled(UINT command, const char* what) {
  std::lock_guard<std::mutex> guard(m_PendingLock);
  m_arrPending.push_back(command);
  TraceMsg("Info: CMainFrame: %s %u waits for its handler", what, command);
}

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

void CMainFrame::CloseTeletext() {
  if (!m_pTeletext) return;
  CDVBVideoTextDlg* window = m_pTeletext;
  m_pTeletext = nullptr;
  m_pTeletextPages = nullptr;
  m_dockSlots[1].pWindow = nullptr;
  window->CloseDialog();
  window->deleteLater();
}

void CMainFrame::Attention(const char* textKey) {
  (void)CfgMessageBox({this, glbLangMaster.LocalizeString(textKey),
                       glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"), CfgButtons::Ok,
                       CfgIcon::Warning});
}

BOOL CMainFrame::PostMessageBox(const char* textKey, const char* titleKey) {
  const std::string text = glbLangMaster.LocalizeString(textKey ? textKey : "");
  const std::string title = glbLangMaster.LocalizeString(titleKey ? titleKey : "");
  // Through the one message-box path, which tests can answer.
  return PostToGui([text, title] {
    (void)CfgMessageBox({nullptr, text, title, CfgButtons::Ok, CfgIcon::Warning});
  });
}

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

void CMainFrame::SetKeyPageWindow(KeyPage page, QWidget* window) {
  if (page == KEYPAGE_REMOTE || page == KEYPAGE_KEYBOARD) m_keyPages[size_t(page)] = window;
}

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  (void)about.exec();
}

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
  QAction* pip = add(kMenuShowHidePip, "IDS_SHOW_HIDE_PIP");
  bool otherPip = false;
  for (int slot = 1; slot <= 4 && m_pApp; ++slot)
    otherPip = otherPip || (slot != glbSettings->LastPIP && m_pApp->GetPipGraph(slot));
  pip->setEnabled(otherPip);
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

// ----- What the slots ask -----

void CMainFrame::UpdatePipButton(int pip) {
  if (!m_pWindowBar || pip < 1 || pip > 4 || !m_pApp) return;
  const UINT id = kPipButtons[pip - 1];
  m_pWindowBar->SetButtonState(id, m_pApp->GetPipGraph(pip) != nullptr);
}

void CMainFrame::ExecCmdSelTreeItem(CFilterGraph* graph) {
  ChannelInfo info{};
  if (graph) ExecCmdSelTreeItem(graph->GetChannelInfo(&info)->szKey, FALSE);
}

void CMainFrame::SetVideoRenderState(CFilterGraph* graph, int state) {
  if (!graph) return;
  (void)graph->SwitchVideoRenderPin(state == VIDEO_RENDER_ON);
  if (graph == CurrentGraph()) {
    m_nVideoRenderState = state;
    if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_VIDEORENDER, state == VIDEO_RENDER_ON);
  }
}

// ----- Window events -----

void CMainFrame::StoreMainRect() {
  if (m_bDocking || m_bUndocking || isMaximized() || isFullScreen() || !isVisible()) return;
  // The controls-only frame of a separate video window has a place of its own.
  const bool docked = m_dockSlots[0].bDock;
  if (docked && m_bFullScreenChange) return;
  const QRect r = geometry();
  (docked ? glbSettings->MainRect : glbSettings->XtraRect) = {
      r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CMainFrame::RecalcLayout() {
  // The layout follows the window's size at once; the size itself stays as it is.
  if (QLayout* layout = centralWidget() ? centralWidget()->layout() : nullptr) layout->activate();
  RecalcSplitters();
  if (m_pVideoView && m_videoWnd[0] && m_nVideoWndMode == 0)
    m_pVideoView->SetVideoPictureRatio(m_videoWnd[0], glbSettings->m_nAspectX,
                                       glbSettings->m_nAspectY, 0, 0);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  StoreMainRect();
  RecalcSplitters();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  StoreMainRect();
  RecalcSplitters();
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  RecalcSplitters();  // the first layout gave the video the rest: the settings say so too
  setWindowTitle(QString::fromStdString(glbSettings->m_strProductName));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_nCommandDepth > 0) {
    TraceMsg("Info: CMainFrame: the close waits for the command being carried out");
    m_bCloseAfterCommand = true;
    event->ignore();
    return;
  }
  if (m_bClosed) {
    event->accept();
    return;
  }
  if (m_bStarting) {
    TraceMsg("Info: CMainFrame: the close waits for the end of the start");
    m_bCloseAfterStart = true;
    event->ignore();
    return;
  }
  if (m_pApp && m_pApp->IsAnyGraphRecording()) {
    TraceBeep();
    TraceMsg("Info: Don't close app while recording!");
    event->ignore();
    return;
  }
  // Asked before anything stops: a cancelled close leaves everything running.
  const CTelvanaDoc::Answer answer = m_pDoc ? m_pDoc->QuerySave() : CTelvanaDoc::Answer::Discard;
  if (answer == CTelvanaDoc::Answer::Cancel) {
    event->ignore();
    return;
  }
  glbSettings->m_bStartupPhase = 1;
  ExecCommand(CMD_TELETEXT_OFF);
  StopRegistryCheck();
  m_periodic.StopForGood(300);
  if (m_pApp)
    for (int pip = 1; pip <= 4; ++pip) m_pApp->FreePIP_Graph(pip);
  glbSettings->m_bClosing = 1;
  if (m_pDoc) (void)m_pDoc->SaveAsAnswered(answer);
  OnDestroy();
  m_bClosed = true;
  event->accept();
}

void CMainFrame::OnDestroy() {
  StopPowerWatch();
  ForgetEpgWindowHooks();
  glbSettings->CloseAllHardware();
  if (m_pTrayIcon) m_pTrayIcon->hide();
}

