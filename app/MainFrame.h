// The main window: the two button bars, the splitter layout with the channel tree, the video view
// and the info view, the five video windows, the tray icon, the teletext window and the CAM
// dialog, and how they are placed (panes, docking, video only, full screen, on top).
//
// The window's work lies in objects it owns, each in a file pair of its own, which add the
// commands they handle to the dispatcher's table themselves: the dispatcher and the GUI queue
// (CCommandDispatcher), the OSD and state display (CFrameDisplay), tuning and recording
// (CTuningCommands, reached through CTuningLinks), the tree filters (CFilterCommands), the
// searches (CScanCommands), the sound (CSoundCommands), the graphs' own commands
// (CGraphCommands), the guide (CGuideCommands), the key intake (CKeyInput), power
// (CPowerWatch), the scheduled jobs (CScheduledJobs), the worker's looks at the tuned graph
// (CSignalWatch), the periodic checks with the worker (CPeriodicChecks) and the MHP hand-over
// (CMhpFrame). The objects reach each other directly and the window through the small
// interfaces it implements (IFrameWindow, IDisplayHost, IKeyHost, IPeriodicHost,
// ITeletextOwner). The window's member functions are its own and the entry points the rest of
// the program knows it by, which hand over to the owners.
//
// Files: MainFrame.cpp (creation, the window's events and close), MainFrameLayout.cpp (panes,
// docking, on top, teletext window, CAM dialog, menus), MainFrameMessages.cpp (the window
// procedure and the window's own commands), MainFrameEntries.cpp (the entry points).
//
// Threads: GUI thread, except PostFrameMessage and OnTeletextPage (any thread) and the mailbox
// callback (the reader's thread), which only hand over.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "app/CommandDispatcher.h"
#include "app/FilterCommands.h"
#include "app/FrameDisplay.h"
#include "app/FrameWindow.h"
#include "app/GraphCommands.h"
#include "app/GraphSlots.h"
#include "app/GuideCommands.h"
#include "app/KeyInput.h"
#include "app/MhpFrame.h"
#include "app/PeriodicChecks.h"
#include "app/PowerWatch.h"
#include "app/ScanCommands.h"
#include "app/ScheduledJobs.h"
#include "app/SignalWatch.h"
#include "app/SoundCommands.h"
#include "app/TuningCommands.h"
#include "app/TuningLinks.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

class CCamDlg;
class CColorBar;
class CDVBVideoTextDlg;
class CLeftBar;
class CSplitterFrame;
class CTaskItem;
class CTreeItem;
class CTelvanaDoc;
class CTelvanaView;
class CVideoWnd;
class CWindowBar;
class QKeyEvent;
class QMenu;
class QSystemTrayIcon;

class CMainFrame : public QMainWindow,
                   public IMainFrame,
                   public IShellFrame,
                   public IFrameWindow,
                   public IDisplayHost,
                   public IKeyHost,
                   public IPeriodicHost,
                   public ITeletextOwner {
 public:
  // A place a window can be docked into the video view: 0 the main video window, 1 the teletext
  // window; 2 and 3 stay empty.
  struct DockSlot {
    BOOL bDock = FALSE;
    BOOL bState1 = FALSE;
    BOOL bState2 = FALSE;
    WindowRect rect{0, 0, 400, 300};
    QWidget* pWindow = nullptr;
  };
  // The application's about command, outside the program's own command numbers.
  static constexpr UINT ID_APP_ABOUT = 0xE140;

  // services: the live objects, where the window records itself; app: the graph slots; doc: the
  // channel list document.
  CMainFrame(CProgramServices& services, CGraphSlots* app, CTelvanaDoc* doc);
  ~CMainFrame() override;

  // Places the window by the saved rectangle (or the default one), builds the bars, panes and
  // video windows, hands them to the owned objects, starts the mailbox reader and the worker.
  // FALSE when a part cannot be made.
  BOOL OnCreateClient();

  // --- The window's parts ---
  CGraphSlots* App() const { return m_pApp; }
  CTelvanaDoc* Document() const { return m_pDoc; }
  CVideoWnd* VideoWnd(int index) const;
  CSplitterFrame* OuterSplitter() const { return m_pOuterSplitter; }
  CSplitterFrame* InnerSplitter() const { return m_pInnerSplitter; }
  CLeftBar* LeftBar() const { return m_pLeftBar; }
  CWindowBar* WindowBar() const { return m_pWindowBar; }
  IBDATreeView* GetBDATreeView();
  IBDAInfoView* GetBDAInfoView();
  int CurrentDockIndex() const { return m_nCurrDockIndex; }
  QWidget* DockSlotWindow(int slot) const;
  BOOL IsDockSlotDocked(int slot) const;
  // 0 the current graph is in full screen, else 2 when the video is not docked, else 1.
  int GetDisplayMode();
  // Sets a bar button's pictures; shows or hides a bar button.
  BOOL ChangeButtonIcon(CColorBar* bar, UINT id, UINT hoverPicture, UINT idlePicture);
  BOOL ShowButton(CColorBar* bar, UINT id, BOOL show);
  // A key of a view or video window reaches the frame's key handling first.
  void ForwardKey(QKeyEvent* event);
  // The about box, modal.
  void OnAppAbout();
  // Keeps the pane sizes in the settings' split values: a finished drag stores them, any other
  // layout pass gives the tree and info panes their stored size and the video the rest.
  void RecalcSplitters();
  // The right click on a video window of the mode (0 docked, 1 and 2 a window of its own) opens
  // its menu at the screen point: dock or undock, full screen, show or hide the other pictures,
  // and the channel parameter dialog.
  void ShowDockMenu(int mode, QPoint at);
  enum DockMenuId : int { kMenuDock = 15, kMenuShowHidePip = 17, kMenuFullScreen = 18,
                          kMenuParameters = 23 };
  // The menu of ShowDockMenu, each entry's id in its action's data; and what a choice runs.
  std::unique_ptr<QMenu> BuildDockMenu(int mode);
  void OnDockMenuChoice(int id);
  // A close asked for while the program starts waits for the start's end, since the start goes
  // on with the receivers and graphs a close frees. EndStart: TRUE when a close waits.
  void BeginStart() { m_bStarting = true; }
  bool EndStart() {
    m_bStarting = false;
    return std::exchange(m_bCloseAfterStart, false);
  }

  // --- The owned objects ---
  CCommandDispatcher& Commands() { return m_commands; }
  CFrameDisplay& Display() { return m_display; }
  CTuningCommands& Tuning() { return m_tuning; }
  CGraphCommands& Graphs() { return m_graphs; }
  CKeyInput& Input() { return m_input; }
  CPowerWatch& Power() { return m_power; }
  CScheduledJobs& Jobs() { return m_jobs; }
  CPeriodicChecks& Checks() { return m_periodic; }
  CGuideCommands& Guide() { return m_guide; }
  CMhpFrame& Mhp() { return m_mhp; }

  // --- Tuning and recording (CTuningCommands) ---
  // Tunes an item, or the tree's selected item when none is given: the item's visible node is
  // selected and the item becomes the tree's current one (with no node when the filters hide
  // it). Refused with a message box while the current graph records or plays a time shift,
  // unless the lock check re-tunes. flag: a folder item is toggled instead of expanded.
  void CmdSetCurrItem(BOOL flag, CTreeItem* item);
  void ExecCmdSetTreeItem(BOOL flag, ITreeItem* item) override;
  // Selects the visible tree item with the key; with tune the selection is tuned.
  void ExecCmdSelTreeItem(const std::string& key, BOOL tune);
  // mode -1 time shift, 0 the file as given, 1 keep an existing file; TRUE when it records.
  // file: the caller's path (empty: a generated one); on success the path recorded to.
  BOOL CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job);
  void CmdRecordStop(CFilterGraph* graph);
  // kind 2 a digital item, 7 a play item (its chosen sound track).
  void ChangePIDs(int kind, CTreeItem* item, BOOL ac3);
  void ChangeDolby(BOOL flag, BOOL on);
  void PlayNextFile();
  // CMD_SEARCHDLG_FIRSTSTART and CMD_SEARCHDLG (CScanCommands): refused (FALSE, message box) while any graph records.
  BOOL CmdSearchDlg();

  // --- OSD and display state (CFrameDisplay) ---
  // Shows the window as OSD for the milliseconds (kOsdUntilHidden: until hidden), or hides the
  // OSD with no window or 0 ms. Only a full-screen current graph with its OSD filter draws it;
  // nothing is shown while the OSD time (TimeOSD) is none. GUI thread.
  static constexpr DWORD kOsdUntilHidden = CFrameDisplay::kOsdUntilHidden;
  void ShowOsd(QWidget* window, DWORD milliseconds);
  // 197: the play, pause, stop, record, seek and time-shift buttons by the graph's state.
  void OnGraphStatus(const GraphStatus& status);
  void ShowHideButtons(const GraphStatus& status);
  // 1039: 0 hides the CAM button, 1 ready, 2 no module, 3 shown, 4 busy (blinks), 5 not busy.
  void SetCamState(int state);

  // --- The window's places (MainFrameLayout.cpp) ---
  // The window bar's minimise (2111) and maximise or restore (2112) buttons.
  enum SysCommand : int { SC_MINIMIZE = 1, SC_MAXIMIZE, SC_RESTORE };
  void OnSysCommand(int command);
  BOOL IsMaximizedFlag() const { return m_bMaximized; }
  BOOL DockWindow(int slot) override;
  BOOL UndockWindow(int slot) override;
  void CmdInfoOn();
  void CmdInfoOff();
  void CmdTreeOn();
  void CmdTreeOff();
  void CmdDockOnOff();
  void CmdWndOnlyOnOff();
  void CmdFullOnOff();
  void CmdOnlyOnTopOn();
  void CmdOnlyOnTopOff();
  void CmdMainOnTopOn();
  void CmdMainOnTopOff();
  void CmdTeletextOn();
  void CmdTeletextOff();

  // --- The info view's data ---
  void SetEpgInfoValid(BOOL valid) override;
  void SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) override;
  void SetInfoProgram(const PROGRAM_INFO* info) override;
  void SetInfoStreamFormat(int pictureFormat, int audioMark) override;
  void SetInfoChannel(const ChannelInfo& info) override;
  void ResetInfo() override;

  // --- Dispatcher and window procedure (MainFrameMessages.cpp) ---
  // The key intake: a remote-control key (low 16 bits) with its repeat count, and a keyboard
  // virtual key with the count of key-downs in a row.
  void OnIRCommand(DWORD keyCode, int repeat);
  void OnKeyboardCommand(WORD virtualKey, int count);
  // The power broadcasts: the suspend query (TRUE, or CPowerWatch::kQueryDeny), suspend and
  // resume.
  LONG PowerSaveQuery();
  LONG PowerSaveBegin();
  LONG PowerSaveEnd();
  // A USB infrared receiver came or went: the remote-control receivers are opened again.
  void HandleDeviceChangeUSBIR(uint64_t event);
  // The tray icon's activation and its menu.
  void OnTrayNotify(int reason);
  enum TrayMenuId : int { kTrayDock = 15, kTrayControls = 16, kTrayOnTop = 18,
                          kTrayShowHidePip = 19, kTrayClose = 21, kTrayFullScreen = 22,
                          kTrayParameters = 23 };
  std::unique_ptr<QMenu> BuildTrayMenu();
  void OnTrayMenuChoice(int id);

  // --- Scheduled jobs (CScheduledJobs) ---
  // The start-timer-record message: tunes the job's service and records it for what is left of
  // its window.
  void StartTimerRecord(const CCmdLineParams& job);
  // Records the current graph for a job into the file (file mode: 1 keep existing files).
  BOOL ExecCmdStartRecord(std::string& file, int fileMode);
  // After a job's time: 0 stay open, 1 the after-action follows, 5 the next waiting job starts.
  int CheckNextTimer();
  // The after-action: 0 nothing, 1 close, 2 standby, 3 shut down, 4 hibernate. Any thread.
  void ExecuteTimerOption(int timerOption);
  // CMD_AUTOEPGUPDATE: a guide-update job.
  void StartAutoEPGUpdate();
  // The job dialog, modal (button 2014: parent this, mode 0, no item). Its result.
  int CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item);

  // --- Periodic checks (CPeriodicChecks) ---
  // First start: the settings dialog on the page of the receiver's network type.
  void ShowFirstStartSettings();
  // The settings dialog, modal, on the page (button 2013: page 0). TRUE when ended with OK.
  BOOL CmdCfgDlg(int page);
  BOOL ShowCfgDlg(int page);
  // Worker steps.
  void OnTEv_LockState();
  void OnTEv_DrvStatus();

  // --- IMainFrame ---
  void ExecCommand(UINT command) override;
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  // The window procedure of the registered messages.
  void SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  BOOL PostMessageBox(const char* textKey, const char* titleKey) override;
  BOOL PostMessageText(const std::string& text, const char* titleKey) override;
  void CreateCamDlg() override;
  void DestroyCamDlg() override;
  void SetKeyPageWindow(KeyPage page, QWidget* window) override;
  int GetVideoWndMode() override { return m_nVideoWndMode; }
  QWidget* GetFrameWindow() override { return this; }
  ITelvanaView* GetTelvanaView() override;
  void StopWorkerThread(DWORD timeoutMs) override;
  void RestartWorkerThread() override;
  void OnMhpEnded() override;
  void OnTeletextPage(const BYTE* data, WORD length) override;
  void ChangeItemPIDs(int kind, ITreeItem* item, BOOL ac3) override;

  // --- IShellFrame ---
  IVideoWnd* GetVideoWnd(int index) override;
  void UpdatePipButton(int pip) override;
  void ExecCmdSelTreeItem(CFilterGraph* graph) override;
  void SetVideoRenderState(CFilterGraph* graph, int state) override;
  void TeletextServiceChange(CFilterGraph* graph) override;

  // --- IFrameWindow ---
  QWidget* DialogParent() override { return this; }
  void Attention(const char* textKey) override;
  void CloseWindow() override { close(); }
  // Whether the window has closed (its receivers closed, its list saved).
  bool IsClosed() const override { return m_bClosed; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class JobsTestAccess;  // the tests look at the start-up's tree check

  // --- IDisplayHost ---
  QWidget* InfoWindow() override { return m_pInfoWidget; }
  QWidget* TeletextWindow() override;
  void ShowInfoPane(BOOL show) override;
  void ShowTreePane(BOOL show) override;
  // --- IKeyHost ---
  BOOL IsDialogOpen(int layout) override;
  void DialogCommand(int layout, UINT command) override;
  // --- IPeriodicHost ---
  void StartUpBegins() override;
  BOOL StartUpChecks() override;
  void StartedUp() override;
  void ShowSleepButton(BOOL on) override;
  void ShowTimer(int state, const std::string& text) override;
  // --- ITeletextOwner ---
  CDVBVideoTextDlg* TeletextDialog() override;

  // Creation.
  void PreCreateWindow();
  void InitFrameState();
  // The bars, the panes' tree and the links the objects reach the window's parts by.
  void HandOverParts();
  // The commands of the window and of its objects into the dispatcher's table; the objects'
  // steps into the worker's passes.
  void RegisterCommands();
  void AddWorkerSteps();
  // The bars' buttons without a command, the tray icon, the guide window's links.
  void ConnectWindow();
  static void OnRegistryCallback(const CCmdLineParams* params);
  void OnDestroy();
  BOOL TreeHoldsNoItem();
  CFilterGraph* CurrentGraph();

  // Layout (MainFrameLayout.cpp).
  void RecalcLayout();
  void StoreMainRect();
  static void FitSplitter(CSplitterFrame* splitter, int shown, RelaxedValue<int>& first,
                          RelaxedValue<int>& second);
  void ShowPane(QWidget* pane, BOOL show, RelaxedValue<int>& setting);
  void SwitchPane(QWidget* pane, BOOL show, RelaxedValue<int>& setting, UINT button);
  // The info and tree panes as the settings have them, and the splitters fitted.
  void ShowPanesAsSet();
  // The right edge of the frame that shows the controls only: the left bar's width.
  void FitControlsWidth();
  void UpdateBars();
  void SetVideoWndMode(int mode);
  void UpdateViewsShown();
  // Puts the slot's window into the video view, or makes it a window of its own at its place.
  void SinkWindow(int slot);
  void FloatWindow(int slot, const WindowRect& place);
  void SetOnTop(RelaxedValue<int>& setting, BOOL on);
  // Dock or undock the window of the slot (111 with slot 0).
  void DockOnOff(int slot);
  void CloseTeletext();
  void CmdVideoWindow(UINT command);
  void CmdCamDlgOnOff();
  void CmdCIReset();

  // The window procedure (MainFrameMessages.cpp).
  void OnFrameMessage(UINT message, uint64_t wParam, int64_t lParam);
  void OnExecCmdMessage(uint64_t wParam, int64_t lParam);
  void OnRightClick(UINT button);
  void OnDeviceRemoved(uint64_t receiver);

  CProgramServices& m_services;
  CGraphSlots* m_pApp;
  CTelvanaDoc* m_pDoc;
  CSplitterFrame* m_pOuterSplitter = nullptr;
  CSplitterFrame* m_pInnerSplitter = nullptr;
  std::array<CVideoWnd*, 5> m_videoWnd{};
  int m_nVideoWndMode = 0;
  int m_nCurrDockIndex = 0;
  std::array<DockSlot, 4> m_dockSlots{};
  CLeftBar* m_pLeftBar = nullptr;
  CWindowBar* m_pWindowBar = nullptr;
  QWidget* m_pTreeWidget = nullptr;
  IBDATreeView* m_pTreeView = nullptr;
  CTelvanaView* m_pVideoView = nullptr;
  QWidget* m_pInfoWidget = nullptr;
  IBDAInfoView* m_pInfoView = nullptr;
  QSystemTrayIcon* m_pTrayIcon = nullptr;
  QPointer<CDVBVideoTextDlg> m_pTeletext;
  // The window the teletext filter's thread hands its pages to; cleared before the window
  // stops teletext on the graphs, so none reaches it once it closes.
  std::atomic<CDVBVideoTextDlg*> m_pTeletextPages{nullptr};
  std::unique_ptr<CCamDlg> m_pCamDlg;
  std::array<QWidget*, 2> m_keyPages{};
  bool m_bClosed = false;
  bool m_bStarting = false;
  bool m_bCloseAfterStart = false;
  BOOL m_bDocking = FALSE, m_bUndocking = FALSE, m_bFullScreenChange = FALSE;
  BOOL m_bMaximized = FALSE;

  // The owned objects. Lock order of the window and its graph slots, outermost first:
  //   the OSD lock (CFrameDisplay) -> the tuning lock (CTuningCommands) -> the job lock
  //   (CJobExecution) -> the count-down lock (CPeriodicChecks) -> the slot lock
  //   (ITelvanaApp::LockGraphs) -> a graph's own locks.
  // A thread may take a lock while it holds only locks to its left. The GUI thread tunes with
  // the OSD and tuning locks held and takes the slot lock for the slot change; a job's arrival
  // frees the picture-in-picture slots under the job lock. The worker takes the OSD lock alone
  // (the OSD step), the tuning lock before the slot lock (CSignalWatch) and the job lock before
  // the count-down lock. No holder of the slot lock waits for a lock of the window, and no
  // holder of any of them waits for the GUI thread (its work is posted).
  //   The OSD lock: the OSD's delay, its end and the OSD window shown.
  //   The tuning lock: a tuning, a recording's start and the worker's looks at the tuned graph.
  // The dispatcher's pending lock and the CAM blink lock (CFrameDisplay) guard their own members
  // and are held alone; the mailbox reader holds the MHP lock (CMhpFrame) alone, so it orders
  // nothing across threads.
  //
  // Declared in the order they are made: an object is made after those it converts to one of
  // their interfaces. The periodic checks come after every object their passes use (the
  // window's destructor stops their worker first in any case); the MHP hand-over is the last
  // member, so it goes first and its launcher ends while every other member is there.
  CCommandDispatcher m_commands{*this, m_services};
  CPowerWatch m_power{m_pApp};
  CSoundCommands m_sound{*this, m_commands};
  CFilterCommands m_filters{m_services, m_pApp};
  CTuningLinks m_tuningLinks{*this, *this, *this, m_commands, m_display, m_periodic};
  CTuningCommands m_tuning{m_tuningLinks, m_services, m_pApp};
  CFrameDisplay m_display{*this, m_commands, m_tuning, m_services};
  CSignalWatch m_signal{m_tuning, m_commands, m_services, m_pApp};
  CGraphCommands m_graphs{*this, m_commands, m_tuning, m_services, m_pApp};
  CGuideCommands m_guide{*this, m_services};
  CKeyInput m_input{*this, m_commands, m_services};
  CScanCommands m_scans{*this, m_services, m_input, m_tuning, m_filters, m_periodic};
  CScheduledJobs m_jobs{*this, m_commands, m_services, m_pApp, m_tuning, m_periodic, m_guide};
  CPeriodicChecks m_periodic{*this, m_jobs, m_signal, m_commands};
  CMhpFrame m_mhp{*this, m_jobs, m_pApp, m_services};
};
