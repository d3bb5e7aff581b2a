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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/GraphSlots.h"
#include "foundation/CmdLineProcess.h"
#include "foundation/TickTimeout.h"
#include "foundation/WorkerThread.h"
#include "platform/power/Power.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

class CAppCloseDlg;
class CCamDlg;
class CDVBVideoTextDlg;
class CLeftBar;
class CSplitterFrame;
class CTaskItem;
class CTreeItem;
class CTelvanaDoc;
class CTelvanaView;
class CVideoWnd;
class CWindowBar;
class CColorBar;
class QMenu;
class QSystemTrayIcon;
class QTimer;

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

  // --- Scheduled jobs (JobExecution.cpp) ---
  friend class JobsTestAccess;  // the tests drive the worker's steps
  // Steps of a job the mailbox reader took, on the GUI thread: the receiver check, then start,
  // queue or drop.
  void OnJobArrived(CCmdLineParams job);
  // The start-timer-record message: tunes the job's service and records it for its duration; a
  // job whose service cannot be tuned or recorded ends at once.
  void StartTimerRecord(const CCmdLineParams& job);
  // Records the current graph for a job into the file (file mode: 1 keep existing files).
  BOOL ExecCmdStartRecord(std::string& file, int fileMode);
  // After a job's time (the count-down, on the worker; the guide at the end of a timed update):
  // 0 stay open, 1 the after-action follows, 5 the next waiting job starts.
  int CheckNextTimer();
  // The after-action: 0 nothing, 1 close, 2 standby, 3 shut down, 4 hibernate. Any thread.
  void ExecuteTimerOption(int timerOption);
  // Commands 1052, 1053, 1054: the job launcher does the power action after the program closed.
  void CmdStandby();
  void CmdShutdown();
  void CmdHibernate();
  // Command 1035: a guide-update job.
  void StartAutoEPGUpdate();
  // The job dialog, modal (button 2014: parent this, mode 0, no item). Its result.
  int CmdTaskDlg(QWidget* parent, int mode, CTaskItem* item);
  // Worker step of the record timer: the first mailbox look after start-up.
  void OnTEv_RecordTimer();
  // The job being carried out (its defaults when none), the slot its recording runs in (0 none).
  CCmdLineParams CurrentJob() const;
  int JobPip() const;
  CAppCloseDlg* CloseDlg() const { return m_pCloseDlg.get(); }

  // --- Periodic checks (PeriodicChecks.cpp) ---
  // First start: the settings dialog on the page of the receiver's network type.
  void ShowFirstStartSettings();
  // The settings dialog, modal, on the page (button 2013: page 0). TRUE when ended with OK.
  BOOL CmdCfgDlg(int page);
  BOOL ShowCfgDlg(int page) { return CmdCfgDlg(page); }
  // Worker steps.
  void OnTEv_LockState();
  void OnTEv_DrvStatus();
  void OnTEv_KeepAwake();
  // 1 the count-down goes on, 0 the after-action of the current job follows.
  int OnTEv_SleepTimer();
  // Button 2012: the sleep timer's entry, 30 minutes more per press.
  void CmdSleepTimer();
  // The count-down of a sleep timer or a job's duration; below 60 s it only switches it off.
  void StartSleepTimer(int64_t seconds);
  // The reset-sleep-timer message, the right click on 2012 and the close dialog's cancel.
  void SleepTimerOff();
  // The sleep entry's display every 500 ms while it runs (GUI thread).
  void OnSleepEntryTimer();
  // The OSD's worker step (the display state fills it).
  void OnTEv_Osd();
  int64_t CountDownSeconds();
  int64_t SleepEndTime();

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
  // --- Scheduled jobs and periodic checks ---
  void WorkerStepAlways();
  void StartJob(const CCmdLineParams& job);
  // The job's count-down with no lower limit (0: the job ends at the next check).
  void StartCountDown(int64_t seconds);
  void EndJobAtOnce();
  // The job's handling is over: the current job goes back to its defaults.
  void EndJobHandling();
  void StopJobRecording();
  // SleepTimerOff in two parts: the state (any thread) and the display (GUI thread).
  void SleepTimerOffState();
  void SleepTimerOffDisplay();
  void OnCloseDlgCancel();
  void SetInfoTimer(int state, const std::string& text);
  // Runs the work on the GUI thread: at once there, queued from other threads.
  void OnGui(std::function<void()> work);
  BOOL TreeHoldsNoItem();
  CCmdLineParams m_CurrentJob;        // m_JobLock
  int m_nJobPip = 0;                  // m_JobLock
  bool m_bJobBusy = false;            // m_JobLock: a job is starting or recording
  std::recursive_mutex m_CountDownLock;  // the count-down members and m_CountDown
  int64_t m_llCountDownSecs = 0;
  int64_t m_tSleepEnd = 0;
  DWORD m_dwSleepEntryDeadline = 0;
  DWORD m_dwCountDownStart = 0;
  QTimer* m_pSleepEntryTimer = nullptr;  // the sleep entry's 500 ms display, GUI thread
  DWORD m_dwCIWaitStart = 0;             // worker: the record timer's CAM wait without an open tick
  // Set by the lock check's re-tune on the GUI thread; the tuning command reads and clears it.
  int m_bReTune = 0;
  std::atomic<int> m_bEpgInfoValid{1};
  platform::PowerInhibitor m_IdleInhibitor;  // worker
  std::unique_ptr<platform::ScreenSaverInhibitor> m_pSaverInhibit;  // GUI thread
  bool m_bKeepAwakeFailed = false;           // worker
};
