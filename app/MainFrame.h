// The main window: the two button bars, the splitter layout with the channel tree, the video view
// and the info view, the five video windows, the tray icon, the close count-down dialog, the
// command mailbox reader and its own worker thread, whose 50 ms loop drives the periodic tasks.
//
// The dispatcher, the registered messages, tuning, jobs, the periodic checks and the display
// state come with their own code: until then ExecCommand runs the commands the frame's own parts
// need (panes, video window, picture toggles, teletext off) and keeps every other command, and
// the registered messages, in a queue with a trace line.
//
// Threads: GUI thread, except PostFrameMessage (any thread), Run (the worker) and the mailbox
// callback (the reader's thread); those two only post to the GUI thread.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/GraphSlots.h"
#include "foundation/CmdLineProcess.h"
#include "foundation/TickTimeout.h"
#include "foundation/WorkerThread.h"
#include "platform/power/Power.h"
#include "remote/MouseEvent.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

class CAppCloseDlg;
class CCamDlg;
class CDVBVideoTextDlg;
class CEpgViewDlg;
class QKeyEvent;
class CLeftBar;
class CSplitterFrame;
class CTreeItem;
class CTelvanaDoc;
class CTelvanaView;
class CVideoWnd;
class CWindowBar;
class CColorBar;
class QMenu;
class QSystemTrayIcon;

class CMainFrame : public QMainWindow, public IMainFrame, public IShellFrame, public CWorkerThread {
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
  enum WorkerState : int { WORKER_WAIT_WINDOW = 0, WORKER_STARTUP, WORKER_STARTED, WORKER_A,
                           WORKER_B };
  // The application's about command, outside the program's own command numbers.
  static constexpr UINT ID_APP_ABOUT = 0xE140;
  // The worker's pass.
  static constexpr DWORD kWorkerPassMs = 50;

  // app: the graph slots; doc: the channel list document. Records itself in the settings.
  CMainFrame(CGraphSlots* app, CTelvanaDoc* doc);
  ~CMainFrame() override;

  // Places the window by the saved rectangle (or the default one), builds the bars, panes and
  // video windows, starts the mailbox reader and the worker. FALSE when a part cannot be made.
  BOOL OnCreateClient();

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
  int GetWorkerState() const { return m_nWorkerState.load(); }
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
  // its menu at the screen point: dock or undock, full screen, show or hide the other pictures.
  void ShowDockMenu(int mode, QPoint at);
  enum DockMenuId : int { kMenuDock = 15, kMenuShowHidePip = 17, kMenuFullScreen = 18 };
  // The menu of ShowDockMenu, each entry's id in its action's data; and what a choice runs.
  std::unique_ptr<QMenu> BuildDockMenu(int mode);
  void OnDockMenuChoice(int id);
  // Commands and messages that wait for their handlers, oldest first.
  std::vector<UINT> PendingCommands() const;
  // The service keys of the jobs the mailbox reader handed over, oldest first.
  std::vector<std::string> WaitingJobs() const;
  // Stops the mailbox reader; a job written after that stays in the mailbox.
  void StopRegistryCheck();
  BOOL IsMailboxReaderRunning() const { return m_CmdLineProcess.IsRunning(); }

  // --- Tuning and recording (TuningCommands.cpp) ---
  // Tunes an item, or the tree's selected item when none is given.
  void CmdSetCurrItem(BOOL flag, CTreeItem* item);
  void ExecCmdSetTreeItem(BOOL flag, CTreeItem* item) { CmdSetCurrItem(flag, item); }
  // Selects the visible tree item with the key; with tune the selection is tuned.
  void ExecCmdSelTreeItem(const std::string& key, BOOL tune);
  // mode -1 time shift, 0 the file as given, 1 keep an existing file; TRUE when it records.
  BOOL CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job);
  void CmdRecordStop(CFilterGraph* graph);
  void CmdTimeShift();
  void StopTimeShift(int recordPip, int playPip);
  void CmdSeekFw();
  void CmdSeekRw();
  void ChangePIDs(int kind, CTreeItem* item, BOOL ac3);
  void ChangeDolby(BOOL flag, BOOL on);
  void PlayNextFile();
  // Commands 1000 to 1009.
  void OnDigit(int digit);
  void OnTEv_DigitTimeout();

  // --- OSD and display state (FrameDisplay.cpp) ---
  // Shows the window as OSD for the milliseconds, or hides the OSD with no window.
  void ShowOsd(QWidget* window, DWORD milliseconds);
  void OnGraphStatus(const GraphStatus& status);
  void SetCamState(int state);
  void CmdInfoOnOff();
  void CmdTreeOnOff();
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

  // --- Dispatcher and window procedure (Dispatcher.cpp, FrameInput.cpp) ---
  // Runs a command of the dispatcher: 0, or -1 (traced) for a code it does not know.
  int DispatchCommand(UINT command);
  // Posts the command as the registered command message, handled on the GUI thread in the
  // order of posting. Any thread (the worker and readers post, never call the dispatcher).
  BOOL PostCommand(UINT command, int64_t argument = 0);
  // Posts the start-timer-record message with a copy of the job. Any thread.
  BOOL PostStartTimerRecord(const CCmdLineParams& job);
  // The key intake: a remote-control key (low 16 bits) with its repeat count, and a keyboard
  // virtual key with the count of key-downs in a row.
  void OnIRCommand(DWORD keyCode, int repeat);
  void OnKeyboardCommand(WORD virtualKey, int count);
  // A key event of the frame or a video window (the one key filter calls it).
  void OnKeyEvent(const QKeyEvent& event);
  // The command layout of the present situation; it is stored as the frame's layout id.
  int GetLayoutID();
  int LayoutId() const { return m_nLayoutId; }
  // The tree filters; with refresh the tree is filtered again.
  void SetTreeFilter(RelaxedValue<int> CBDASettings::*setting, UINT button, BOOL on,
                     BOOL refresh);
  void CmdTVOn(BOOL refresh) { SetTreeFilter(&CBDASettings::ShowTV, kTvButton, TRUE, refresh); }
  void CmdTVOff(BOOL refresh) { SetTreeFilter(&CBDASettings::ShowTV, kTvButton, FALSE, refresh); }
  void CmdRadioOn(BOOL refresh) { SetTreeFilter(&CBDASettings::ShowRadio, kRadio, TRUE, refresh); }
  void CmdRadioOff(BOOL refresh) {
    SetTreeFilter(&CBDASettings::ShowRadio, kRadio, FALSE, refresh);
  }
  void CmdHeartOn(BOOL refresh) { SetTreeFilter(&CBDASettings::ShowHeart, kHeart, TRUE, refresh); }
  void CmdHeartOff(BOOL refresh) {
    SetTreeFilter(&CBDASettings::ShowHeart, kHeart, FALSE, refresh);
  }
  // Volume in steps of 5 (negative down); mute on and off through the mixer.
  void CmdVolume(int step);
  void CmdMuteOn();
  void CmdMuteOff();
  // Request 3 toggles the current graph's picture, 4 switches it on, 5 off.
  void CmdVideoRender(int request);
  // Refused (FALSE, message box) while any graph records.
  BOOL CmdSearchDlg();
  // The power broadcasts: the suspend query (TRUE, or kQueryDeny), suspend and resume.
  static constexpr LONG kQueryDeny = 0x424D5144;
  LONG PowerSaveQuery();
  LONG PowerSaveBegin();
  LONG PowerSaveEnd();
  int GetPowerState() const { return m_nPowerState; }
  // logind: the sleep inhibitors and the sleep notices. The block inhibitor follows whether a
  // suspend query would be refused; UpdateSleepBlock re-checks that.
  void StartPowerWatch();
  void StopPowerWatch();
  void UpdateSleepBlock();
  void OnPrepareForSleep(bool beforeSleep);
  BOOL IsSleepBlocked() const { return m_SleepBlock.Held() ? TRUE : FALSE; }
  // A USB infrared receiver came or went: the remote-control receivers are opened again.
  void HandleDeviceChangeUSBIR(uint64_t event);
  // The tray icon's activation and its menu.
  void OnTrayNotify(int reason);
  enum TrayMenuId : int { kTrayDock = 15, kTrayControls = 16, kTrayOnTop = 18,
                          kTrayShowHidePip = 19, kTrayClose = 21, kTrayFullScreen = 22 };
  std::unique_ptr<QMenu> BuildTrayMenu();
  void OnTrayMenuChoice(int id);

  // --- IMainFrame ---
  void ExecCommand(UINT command) override;
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  void SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  BOOL PostMessageBox(const char* textKey, const char* titleKey) override;
  void CreateCamDlg() override;
  void DestroyCamDlg() override;
  void SetKeyPageWindow(KeyPage page, QWidget* window) override;
  int GetVideoWndMode() override { return m_nVideoWndMode; }
  QWidget* GetFrameWindow() override { return this; }
  ITelvanaView* GetTelvanaView() override;

  // --- IShellFrame ---
  IVideoWnd* GetVideoWnd(int index) override;
  void UpdatePipButton(int pip) override;
  void ExecCmdSelTreeItem(CFilterGraph* graph) override;
  void SetVideoRenderState(CFilterGraph* graph, int state) override;

  // --- The worker ---
  int Run() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void PreCreateWindow();
  void InitFrameState();
  void StartMailboxReader();
  static void OnRegistryCallback(const CCmdLineParams* params);
  void OnDestroy();
  void RecalcLayout();
  void StoreMainRect();
  static void FitSplitter(CSplitterFrame* splitter, int shown, RelaxedValue<int>& first,
                          RelaxedValue<int>& second);
  void ShowPane(QWidget* pane, BOOL show, RelaxedValue<int>& setting);
  void CloseTeletext();
  void QueueUnhandled(UINT command, const char* what);
  // The steps of the worker's states; each belongs to the periodic checks.
  BOOL OnTEv_StartUp();
  void WorkerStepA();
  void WorkerStepB();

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
  std::unique_ptr<CAppCloseDlg> m_pCloseDlg;  // a window of its own, not a child
  QPointer<CDVBVideoTextDlg> m_pTeletext;
  std::unique_ptr<CCamDlg> m_pCamDlg;
  std::array<QWidget*, 2> m_keyPages{};
  int m_nVideoRenderState = VIDEO_RENDER_ON;
  int m_nLayoutId = 1;
  int m_nPowerState = -1;
  std::atomic<int> m_bStopWorker{0};
  std::atomic<int> m_nWorkerState{WORKER_WAIT_WINDOW};
  std::atomic<int> m_bWindowCreated{0};
  bool m_bFirstStartupPass = true;
  // The interval records of the worker.
  CTickTimeout m_VolumeRepeat, m_RecordBlink, m_CamBlink, m_StartUpCheck, m_CountDown,
      m_LockCheck, m_RecordTimer, m_OsdHide, m_OsdShowDelay, m_DigitTimeout, m_KeepAwake,
      m_DrvStatus;
  std::recursive_mutex m_TuningLock, m_JobLock, m_OsdLock;
  CCmdLineProcess m_CmdLineProcess;
  mutable std::mutex m_PendingLock;
  std::vector<UINT> m_arrPending;
  std::vector<CCmdLineParams> m_arrWaitingJobs;
  bool m_bClosed = false;

  // --- Dispatcher and window procedure ---
  static constexpr UINT kTvButton = 2041, kRadio = 2040, kHeart = 2034;
  // The key filter, the mouse emulation, the tray icon's signal and the power watch.
  void InitInput();
  // The remote-control (remote) or keyboard key intake: tick rule, layout, look-up, target.
  void OnKeyCommand(BOOL remote, DWORD key, int repeat);
  void OnFrameMessage(UINT message, uint64_t wParam, int64_t lParam);
  void OnExecCmdMessage(uint64_t wParam, int64_t lParam);
  void OnRightClick(UINT button);
  void OnPlayFileEnd(uint64_t wParam, int64_t lParam);
  void OnDeviceRemoved(uint64_t receiver);
  void OnMixerChange(uint64_t wParam, int64_t lParam);
  void RefreshVolumeDisplay();
  void CmdToggleRadioTv();
  void CmdPlayControl(UINT command);
  void CmdPlayDlg();
  void CmdCamDlgOnOff();
  void CmdCIReset();
  void CmdEpgOn(int type);
  void CmdEpgRefreshItem();
  void CmdTreeCommand(UINT command);
  CFilterGraph* GraphOfRef(int64_t ref);
  std::unique_ptr<CMouseEvent> m_pMouse;
  QPointer<CEpgViewDlg> m_pEpgView;
  std::unique_ptr<QObject> m_pKeyFilter;
  DWORD m_dwLastRemoteTick = 0;
  DWORD m_dwLastKeyTick = 0;
  DWORD m_dwLastKeyDownTick = 0;
  int m_nKeyRepeat = 0;
  platform::PowerInhibitor m_SleepBlock;
  platform::PowerInhibitor m_SleepDelay;
  bool m_bWatchingSleep = false;
};
