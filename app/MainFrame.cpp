// The main window's creation, its parts, its events and its close.
#include "app/MainFrame.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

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
#include "ui/WinXPButton.h"
#include "camdlg/CamDlg.h"
#include "channels/ChannelTree.h"
#include "channels/ItemTree.h"
#include "epg/EpgFiles.h"
#include "epg/EpgViewDlg.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "resources/pictures/Pictures.h"
#include "scheduler/TaskItem.h"
#include "seams/CommandCodes.h"
#include "settings/pages/CfgDlg.h"
#include "settings/SoundMixerApi.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

constexpr unsigned kLogoPicture = 200;
// Settings dialog pages of the first start.
constexpr int kPageSatellite = 1062;
constexpr int kPageRegion = 322;

}  // namespace

// Only registers the window, its commands and the worker's steps. The panes, bars and video
// windows come later in OnCreateClient, which also starts the worker, so no step runs before its
// parts exist.
CMainFrame::CMainFrame(CProgramServices& services, CGraphSlots* app, CTelvanaDoc* doc)
    : m_services(services), m_pApp(app), m_pDoc(doc) {
  m_dockSlots[0].bDock = TRUE;
  // Closing this window may end the Qt event loop; main then goes on to ExitInstance.
  setAttribute(Qt::WA_QuitOnClose, true);
  m_services.m_pMainFrame = this;
  RegisterCommands();
  AddWorkerSteps();
}

// Stops whatever could still call back into the window before its members go. Several of these
// calls repeat what closeEvent did, which covers a window that is destroyed without having been
// closed.
CMainFrame::~CMainFrame() {
  m_guide.ForgetLinks();
  // The worker first: its passes use the window's members.
  m_periodic.StopAndWait(300);
  CloseTeletext();
  m_power.Stop();
  // The slots hold plain pointers to child windows, which the QWidget base deletes after this body
  // has run.
  m_dockSlots = {};
  // Cleared only while it still names this window, so that another frame registered in the
  // meantime keeps its entry.
  if (glbSettings && m_services.m_pMainFrame.load() == this) m_services.m_pMainFrame = nullptr;
  m_jobs.StopRegistryCheck();
  DestroyCamDlg();
}

// ----- Creation -----

CFilterGraph* CMainFrame::CurrentGraph() { return EngineGraph(m_services.GetCurrentGraph(FALSE)); }

// Restores the saved rectangle only if enough of it would be on the primary screen. At 1920 × 1080
// the top must be less than 1030 and the left from 0 to 1869, and the rectangle must not be empty.
// Otherwise the window gets a default place, there 1000 × 720 at 10, 10; an 800 × 600 screen gives
// 790 × 590.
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

// Builds the window from the outside in, then hands the parts to the helpers, applies the saved
// state, connects the events and starts the worker last. A FALSE return leaves before any of these
// later steps.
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

  // The outer splitter sets the channel tree beside the inner one, and the inner one sets the
  // picture above the info pane. The order of the addWidget calls below fixes the indexes that
  // setStretchFactor and setSizes use.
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
  // Only index 0 stretches in both splitters, so extra room goes to the picture while the tree
  // keeps its width and the info pane its height.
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
  // The same 400 × 300 is entered for slot 0 in InitFrameState; change both together.
  m_videoWnd[0]->setGeometry(0, 0, 400, 300);
  for (int pip = 1; pip <= 4; ++pip) {
    // The small windows are children of the main picture, so index 0 has to be made first. They
    // start side by side at x 0, 200, 400 and 600, hidden.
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

  // Comes before InitFrameState, whose commands and button states need the bars to be in place.
  HandOverParts();
  glbSettings->SetStateFlags(STATE_SLEEP_RUNNING | STATE_SLEEP_BLINK | STATE_CLOSE_DUE |
                                 STATE_USER_RECORDING | STATE_SETTINGS_DLG,
                             0, FALSE);
  glbSettings->SetStateFlags(STATE_COUNTDOWN_RUNNING, 0, TRUE);
  InitFrameState();
  // The close dialog must be there before Start, since the worker's checks may need it from their
  // first pass.
  m_periodic.SetCloseDlg(
      std::make_unique<CAppCloseDlg>(this, [this] { m_jobs.OnCloseDlgCancel(); }));
  ConnectWindow();
  m_jobs.StartMailboxReader(&CMainFrame::OnRegistryCallback);
  m_periodic.Start();
  return TRUE;
}

// Gives the helpers their pointers to the bars and the tree. If the tree view is not a
// CChannelTree the cast yields null, and the helpers are given that null.
void CMainFrame::HandOverParts() {
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  m_display.SetBars(m_pWindowBar, m_pLeftBar);
  m_tuningLinks.SetWindowParts(m_pLeftBar, m_pWindowBar, tree);
  m_sound.SetBar(m_pWindowBar, m_pWindowBar);
  m_filters.SetBar(m_pLeftBar);
  m_graphs.SetWindowParts(m_pLeftBar, tree);
  m_guide.SetWindowParts(m_pLeftBar, tree);
  m_scans.SetTree(tree);
  m_jobs.SetTree(tree);
}

// Brings the panes and filter buttons into line with the saved settings. The panes are switched
// through the ordinary commands, so start-up takes the same path as a click; a saved value other
// than 1 counts as off.
void CMainFrame::InitFrameState() {
  m_dockSlots[0].pWindow = m_videoWnd[0];
  m_dockSlots[0].bDock = TRUE;
  m_dockSlots[0].rect = {0, 0, 400, 300};
  m_nCurrDockIndex = 0;
  FitControlsWidth();
  ExecCommand(glbSettings->InfoMain == 1 ? CMD_INFOON : CMD_INFOOFF);
  ExecCommand(glbSettings->TreeMain == 1 ? CMD_TREEON : CMD_TREEOFF);
  // Pairs a button with a pointer to its setting's member, so that one loop can serve all the
  // filters.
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
    // A reference, so the corrected value is written back to the settings: a stored 5 becomes 0
    // and the button goes off. ShowKey at -1 is skipped before that and keeps its -1.
    RelaxedValue<int>& value = glbSettings->*filter.setting;
    if (filter.id == CLeftBar::IDC_KEY && value == -1) continue;  // not chosen yet
    if (value != 1) value = 0;
    m_pLeftBar->SetButtonState(filter.id, value == 1);
  }
  if (glbSettings->WndMainOnTop == 1) ExecCommand(CMD_MAINONTOPON);
  if (m_pApp)
    m_pApp->UpdateTreeView(CurrentGraph());
}

// Connects keys, tray icon, power events, guide links and bar buttons to this window. The
// callbacks capture this, which is why OnDestroy and the destructor make the guide forget its
// links.
void CMainFrame::ConnectWindow() {
  // Keys of the frame's controls reach the frame by propagation (or a forwarded copy); the
  // video windows are windows of their own and get the same filter.
  m_input.FilterKeysOf(this);
  for (CVideoWnd* window : m_videoWnd) m_input.FilterKeysOf(window);
  if (m_pTrayIcon)
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayNotify(int(reason)); });
  m_power.Start();
  // The guide window's links: plan a recording, the settings, the job check of a timed update,
  // the tuning of its update.
  CGuideCommands::Links links;
  links.planRecording = [this](const EpgRecordRequest& request) {
    CTaskItem item;
    item.m_wYear = WORD(request.year);
    item.m_wMonth = WORD(request.month);
    item.m_wDay = WORD(request.day);
    item.m_wHour = WORD(request.hour);
    item.m_wMinute = WORD(request.minute);
    // The field is unsigned: without the lower limit a duration of -5 would turn into a huge
    // number instead of 0.
    item.m_dwDuration = DWORD(std::max(0, request.durationMinutes));
    item.m_strServiceKey = request.key;
    item.m_strFile = request.file;
    (void)CmdTaskDlg(nullptr, 0, &item);
  };
  links.showSettings = [this](int page) { return CmdCfgDlg(page); };
  links.checkNextTimer = [this] { return m_jobs.CheckNextTimerAfterGuideUpdate(); };
  links.tuneService = [this](const std::string& key, BOOL withStreams) {
    return m_jobs.TuneGuideService(key, withStreams);
  };
  m_guide.SetLinks(std::move(links));
  // The bars' buttons without a command of their own: teletext, sleep timer, settings and a
  // new job at the left; minimise and maximise or restore in the window bar, which stand in for
  // the window manager's buttons of the frameless window.
  if (m_pLeftBar)
    m_pLeftBar->SetButtonAction([this](UINT id) {
      if (id == CLeftBar::IDC_TELETEXT) {
        if (m_pTeletext)
          CfgBeep();
        else
          (void)ExecCommand(CMD_TELETEXT_ON);
      }
      if (id == CLeftBar::IDC_SLEEP) m_periodic.CmdSleepTimer();
      if (id == CLeftBar::IDC_SETTINGS) (void)CmdCfgDlg(0);
      if (id == CLeftBar::IDC_TIMER) (void)CmdTaskDlg(this, 0, nullptr);
    });
  if (m_pWindowBar)
    m_pWindowBar->SetButtonAction([this](UINT id) {
      if (id == CWindowBar::IDC_MINIMIZE) OnSysCommand(SC_MINIMIZE);
      // One button serves both directions, so the state is read at the click and not stored.
      if (id == CWindowBar::IDC_MAXIMIZE) OnSysCommand(isMaximized() ? SC_RESTORE : SC_MAXIMIZE);
    });
}

// Lists the work of the periodic worker by the pass it belongs to. The steps capture this and use
// members directly, so the worker must be stopped before the window is destroyed.
void CMainFrame::AddWorkerSteps() {
  m_periodic.AddStep(CPeriodicChecks::EVERY_PASS, [this] { m_sound.OnTEv_VolumeRepeat(); });
  m_periodic.AddStep(CPeriodicChecks::EVERY_PASS, [this] {
    if (m_tuning.DigitTimeoutElapsed()) m_tuning.OnTEv_DigitTimeout();
  });
  m_periodic.AddStep(CPeriodicChecks::EVERY_PASS, [this] { m_display.OnTEv_CamBlink(); });
  m_periodic.AddStep(CPeriodicChecks::PASS_A, [this] { m_display.OnTEv_RecordBlink(); });
  // The time shift's second half, once its recording has run for a while.
  m_periodic.AddStep(CPeriodicChecks::PASS_A, [this] {
    // The command is posted to the frame and not run here, because this step runs in the worker's
    // pass.
    if (m_tuning.TakeTimeShiftDue())
      (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_TIMESHIFT, 0);
  });
  m_periodic.AddStep(CPeriodicChecks::PASS_B, [this] { m_display.OnTEv_Osd(); });
}

// ----- The worker's start -----

void CMainFrame::StartUpBegins() {
  // Pages of earlier days would stay listed in the guide until its next update.
  if (glbSettings) DeleteOldEPGFiles(glbSettings->m_strEpgPath);
}

// Tells whether a first channel search is worth offering. A missing tree counts as empty, and so
// does a missing root; one child under any of the three roots is enough for FALSE.
BOOL CMainFrame::TreeHoldsNoItem() {
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  if (!tree) return TRUE;
  // The roots are always there: only what lies below them counts.
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_NETWORK}) {
    const CTreeNode* root = tree->GetNodeHidden(type);
    if (root && root->HasChildren()) return FALSE;
  }
  return TRUE;
}

// Returns FALSE as long as the application has not finished its initialisation, before anything is
// changed, so the call can be repeated. TRUE means the first-start handling has been passed.
BOOL CMainFrame::StartUpChecks() {
  if (!m_pApp || !m_pApp->m_bInitDone.load()) return FALSE;
  if (glbSettings->FirstStart) {
    int others = 0, digital = 0, hybrid = 0, network = 0;
    glbSettings->CountDevices(others, digital, hybrid, network);
    // Analog-only or network-only machines get no first-start dialog: with digital 0, hybrid 0 and
    // network 2 the block is skipped.
    if (digital + hybrid > 0) {
      // The dialog belongs to the GUI thread. The tree is looked at only after the settings dialog
      // has returned, so items that arrived meanwhile prevent the search.
      m_commands.OnGui([this] {
        ShowFirstStartSettings();
        if (TreeHoldsNoItem())
          (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_SEARCHDLG_FIRSTSTART, 0);
      });
    }
  }
  // Cleared even if no suitable receiver was found, so the first-start dialogs are not offered
  // again.
  glbSettings->FirstStart = 0;
  return TRUE;
}

void CMainFrame::StartedUp() {
  (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_STARTUPDONE, 0);
  (void)m_commands.PostToGui([this] { RecalcLayout(); });
}

void CMainFrame::ShowSleepButton(BOOL on) {
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_SLEEP, on);
}

// One entry for two kinds of news: a state of 0 or more sets the timer state and ignores the text,
// while a negative state such as -1 shows the text.
void CMainFrame::ShowTimer(int state, const std::string& text) {
  IBDAInfoView* view = m_services.GetInfoView();
  if (!view) return;
  if (state >= 0)
    view->SetTimerState(state);
  else
    view->SetTimerText(text.c_str());
}

// ----- The settings dialog -----

void CMainFrame::ShowFirstStartSettings() {
  // Opens the page that the network type needs first. Type 1 gets it only with at most one LNB set
  // up; types 2 and 3 always get the region page, and other types get none.
  switch (glbSettings->m_nNetworkType) {
    case 1:
      if (glbSettings->GetLnbCount() <= 1) (void)CmdCfgDlg(kPageSatellite);
      break;
    case 2:
    case 3: (void)CmdCfgDlg(kPageRegion); break;
    default: break;
  }
}

// Runs the settings dialog and returns once it is closed. The lock check is off and
// STATE_SETTINGS_DLG is set for exactly that time, so an early return added in between would have
// to undo both.
BOOL CMainFrame::CmdCfgDlg(int page) {
  m_periodic.EnableLockCheck(FALSE);
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, TRUE);
  m_keyPages = {};
  CCfgDlg dialog(m_services, this);
  dialog.m_nStartPageID = page;
  const int result = CfgRunDialog(&dialog);
  // Emptied again because the dialog is a local object and nothing kept for its pages may outlive
  // it.
  m_keyPages = {};
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, FALSE);
  m_periodic.EnableLockCheck(TRUE);
  // The follow-up work depends on the dialog's change flags and not on its result, so it is also
  // posted after a cancel. Posting lets this function return before the work begins.
  if (dialog.m_bSortListChanged)
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_UPDATETREEVIEW, 0);
  if (dialog.m_bRecordPathChanged)
    (void)PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_MEDIARESCAN, 0);
  return result == QDialog::Accepted ? TRUE : FALSE;
}

BOOL CMainFrame::ShowCfgDlg(int page) { return CmdCfgDlg(page); }

// ----- The window's parts -----

CVideoWnd* CMainFrame::VideoWnd(int index) const {
  // Index 0 is the main picture and 1 to 4 are the picture-in-picture windows; another index gives
  // null, which callers must expect.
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
  // There are four slots, 0 to 3, but five video windows, so a valid window index is not always a
  // valid slot.
  return slot >= 0 && slot < 4 ? m_dockSlots[size_t(slot)].pWindow : nullptr;
}

BOOL CMainFrame::IsDockSlotDocked(int slot) const {
  return slot >= 0 && slot < 4 ? m_dockSlots[size_t(slot)].bDock : FALSE;
}

// Full screen is tested first and wins over the window mode: 0 is full screen, 2 a non-zero video
// window mode, 1 the rest.
int CMainFrame::GetDisplayMode() {
  CFilterGraph* graph = CurrentGraph();
  if (graph && graph->IsFullScreen()) return 0;
  return m_nVideoWndMode != 0 ? 2 : 1;
}

QWidget* CMainFrame::TeletextWindow() { return m_pTeletext.data(); }
CDVBVideoTextDlg* CMainFrame::TeletextDialog() { return m_pTeletext.data(); }

void CMainFrame::Attention(const char* textKey) {
  (void)CfgMessageBox({this, glbLangMaster.LocalizeString(textKey),
                       glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"), CfgButtons::Ok,
                       CfgIcon::Warning});
}

BOOL CMainFrame::PostMessageBox(const char* textKey, const char* titleKey) {
  return PostMessageText(glbLangMaster.LocalizeString(textKey ? textKey : ""), titleKey);
}

// Returns without waiting for the user's answer. The lambda holds copies of both strings because
// it runs after this call may have ended; a null title key is looked up as an empty one.
BOOL CMainFrame::PostMessageText(const std::string& text, const char* titleKey) {
  const std::string title = glbLangMaster.LocalizeString(titleKey ? titleKey : "");
  // Through the one message-box path, which tests can answer.
  return m_commands.PostToGui([text, title] {
    (void)CfgMessageBox({nullptr, text, title, CfgButtons::Ok, CfgIcon::Warning});
  });
}

void CMainFrame::OnAppAbout() {
  CAboutDlg about(this);
  (void)about.exec();
}

// Takes a key handed on by another part of the window to the same intake as the key filter, so
// both share one repeat count.
void CMainFrame::ForwardKey(QKeyEvent* event) {
  if (event) m_input.OnKeyEvent(*event);
}

// ----- Window events -----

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

// First the reasons to refuse or delay the close, then the shutdown, which cannot be taken back. A
// new reason to refuse belongs above the point where the start-up flag is set.
void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_commands.HoldCloseDuringCommand()) {
    event->ignore();
    return;
  }
  // The shutdown has already run once; a further close event is simply accepted.
  if (m_bClosed) {
    event->accept();
    return;
  }
  if (m_bStarting) {
    TraceMsg("Info: CMainFrame: the close waits for the end of the start");
    // Only remembered here: the event is ignored, and the close has to be requested again when the
    // start is over.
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
  // The registry check and the worker stop before the picture-in-picture graphs are freed, so that
  // no pass works on a graph that is going away.
  m_jobs.StopRegistryCheck();
  m_periodic.StopForGood(300);
  if (m_pApp)
    for (int pip = 1; pip <= 4; ++pip) m_pApp->FreePIP_Graph(pip);
  glbSettings->m_bClosing = 1;
  // Uses the answer given above, so the user is not asked a second time.
  if (m_pDoc) (void)m_pDoc->SaveAsAnswered(answer);
  OnDestroy();
  m_bClosed = true;
  event->accept();
}

// Called directly by closeEvent, while the window object and its children still exist. The power
// events and guide links go first, so that neither can reach the hardware while it is being
// closed.
void CMainFrame::OnDestroy() {
  m_power.Stop();
  m_guide.ForgetLinks();
  glbSettings->CloseAllHardware();
  if (m_pTrayIcon) m_pTrayIcon->hide();
}
