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
#include "epg/Application.h"
#include "foundation/CmdLineProcess.h"
#include "foundation/TickTimeout.h"
#include "foundation/WorkerThread.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

class CAppCloseDlg;
class CCamDlg;
class CChannelTree;
class CDVBVideoTextDlg;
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
  // GUI thread, all of them, unless said otherwise; other threads post (PostTuneItemByKey).
  // Tunes an item, or the tree's selected item when none is given: the item's visible node is
  // selected and the item becomes the tree's current one (with no node when the filters hide
  // it). Refused with a message box while the current graph records or plays a time shift,
  // unless the lock check re-tunes. flag: a folder item is toggled instead of expanded.
  void CmdSetCurrItem(BOOL flag, CTreeItem* item);
  void ExecCmdSetTreeItem(BOOL flag, CTreeItem* item) { CmdSetCurrItem(flag, item); }
  // Selects the visible tree item with the key; with tune the selection is tuned.
  void ExecCmdSelTreeItem(const std::string& key, BOOL tune);
  // Any thread (the lock check runs on the worker): tunes the item of the hidden tree with the
  // key on the GUI thread. With retune the tuning passes the recording refusal; the flag is set
  // there, right before the tuning.
  void PostTuneItemByKey(const std::string& key, BOOL retune);
  // The same at once; FALSE when no item has the key.
  BOOL TuneItemByKey(const std::string& key, BOOL retune);
  // mode -1 time shift, 0 the file as given, 1 keep an existing file; TRUE when it records.
  // file: the caller's path (empty: a generated one); on success the path recorded to.
  BOOL CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job);
  void CmdRecordStop(CFilterGraph* graph);
  // Command 190: starts the time shift's recording (refused without a free slot for its
  // player), its second half opens the paused player of the growing file, a third ends it.
  void CmdTimeShift();
  void StopTimeShift(int recordPip, int playPip);
  // Any thread (the worker's step): TRUE once when the time shift's recording started more
  // than 5000 ms ago; the tick is cleared, the caller posts CMD_TIMESHIFT for the second half.
  BOOL TakeTimeShiftDue();
  BOOL IsTimeShiftStarting() const { return m_dwTimeShiftStart.load() != 0; }
  // Commands 125 and 126: steps 1, 2, 3, 4, 4 ... while the same direction is pressed.
  void CmdSeekFw();
  void CmdSeekRw();
  // Every graph state report ends the seek steps.
  void ResetSeekTriggers();
  // kind 2 a digital item, 7 a play item (its chosen sound track).
  void ChangePIDs(int kind, CTreeItem* item, BOOL ac3);
  void ChangeDolby(BOOL flag, BOOL on);
  void PlayNextFile();
  // Commands 1000 to 1009: up to three digits, taken 1100 ms after the first.
  void OnDigit(int digit);
  // Any thread (the worker's step, once m_DigitTimeout has elapsed): the number typed is tuned
  // on the GUI thread.
  void OnTEv_DigitTimeout();
  // Any thread: the number is due (the worker's step asks it every pass).
  BOOL DigitTimeoutElapsed() const { return m_DigitTimeout.IsElapsed(); }
  const std::string& DigitEntry() const { return m_strDigits; }
  // 1 inside CmdSetCurrItem.
  BOOL IsTuningInProgress() const { return m_bTuningInProgress.load(); }
  // 1 while present/following may be shown: the tuning sets it, the lock check clears it.
  std::atomic<int> m_bEpgInfoValid{0};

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

  // --- Tuning and recording: state and steps (TuningCommands.cpp) ---
  bool OnGuiThread() const;
  // The channel tree's logic behind the tree pane; null without one.
  CChannelTree* ChannelTree() const;
  void MarkCurrentItem(CChannelTree* tree, CTreeItem* item, BOOL given);
  void FillChannelInfo(CTreeItem& item, ChannelInfo& info) const;
  void AfterSelChanged(CTreeItem& item, BOOL tuned, const ChannelInfo& info);
  void OpenCIOnFirstTune();
  void RebuildIfSameItem(CChannelTree* tree, CTreeItem* item);
  // The path to record to; empty when mode 1 finds no free name beside an existing file.
  std::string RecordTarget(CFilterGraph& graph, const std::string& file, int mode);
  void SetDriverRecordState(CFilterGraph& graph, BOOL recording, const char* who);
  void StartTimeShiftPlayer(CFilterGraph& recorder);
  void SeekStep(int direction);
  void SetStatusText(const std::string& text);
  void TakeDigitEntry();

  std::atomic<int> m_bRetune{0};             // the lock check re-tunes past the refusal
  std::atomic<int> m_bTuningInProgress{0};
  std::atomic<DWORD> m_dwTimeShiftStart{0};  // tick of the time shift's recording start
  std::atomic<bool> m_bDigitTimeoutPosted{false};
  std::string m_strDigits;                   // the channel number being typed
  int m_nFFTriggerState = 0;                 // seek steps 0..3 of each direction
  int m_nRWTriggerState = 0;
  // --- MHP browser (MhpFrame.cpp) ---
 public:
  // Command 1050: refused while any graph records, else the browser's launcher starts.
  void CmdStartMhp();
  // TRUE while the launcher runs (from its start until it reported its end).
  BOOL IsMhpActive();
  // Any thread (the mailbox reader's): keeps a job that arrives while the launcher runs, so it
  // cannot tune on released hardware; TRUE when kept. The launcher's end hands it on.
  BOOL HoldJobDuringMhp(const CCmdLineParams& job);
  // IMainFrame: the launcher's steps.
  void StopWorkerThread(DWORD timeoutMs) override;
  void RestartWorkerThread() override;
  void OnMhpEnded() override;

 private:
  std::recursive_mutex m_MhpLock;
  bool m_bMhpActive = false;
  std::vector<CCmdLineParams> m_arrMhpJobs;
  // The last member: it goes first, so the launcher ends while every other member is there.
  std::unique_ptr<CApplication> m_pMhpLauncher = std::make_unique<CApplication>();
};
