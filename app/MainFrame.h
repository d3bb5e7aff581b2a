// The main window: the two button bars, the splitter layout with the channel tree, the video view
// and the info view, the five video windows, the tray icon, the close count-down dialog, the
// command mailbox reader and the periodic checks (CPeriodicChecks, which owns the worker thread
// whose 50 ms loop drives the periodic tasks).
//
// Its work lies in files of their own, one per section of this header: the command dispatcher
// (Dispatcher.cpp), tuning and recording commands (CTuningCommands, TuningCommands.cpp), jobs
// from the mailbox (CJobExecution, JobExecution.cpp), the worker's periodic checks
// (CPeriodicChecks, PeriodicChecks.cpp), the OSD and state display (CFrameDisplay) beside the
// window's own display commands (FrameDisplay.cpp), the posted messages, keys, remote, tray and
// power (FrameInput.cpp) and the MHP hand-over (CMhpFrame, MhpFrame.cpp). The objects own their
// state and reach the window through narrow host interfaces; the section's member functions
// here are the window's entry points, which hand over to them.
//
// Threads: GUI thread, except PostFrameMessage (any thread), the worker's steps and the mailbox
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
#include <utility>
#include <vector>

#include "app/FrameDisplay.h"
#include "app/GraphSlots.h"
#include "app/JobExecution.h"
#include "app/MhpFrame.h"
#include "app/PeriodicChecks.h"
#include "app/TuningCommands.h"
#include "foundation/system/CmdLineProcess.h"
#include "foundation/TickTimeout.h"
#include "platform/power/Power.h"
#include "remote/MouseEvent.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

class CAppCloseDlg;
class CCamDlg;
class CChannelTree;
class CDVBVideoTextDlg;
class CEpgViewDlg;
class QKeyEvent;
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

class CMainFrame : public QMainWindow, public IMainFrame, public IShellFrame {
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
  int GetWorkerState() const { return m_periodic.GetWorkerState(); }
  // TRUE while the worker thread runs (from the window's creation until it closes).
  BOOL IsWorkerRunning() const { return m_periodic.IsWorkerRunning(); }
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
  // Commands and messages that wait for their handlers, oldest first.
  std::vector<UINT> PendingCommands() const;
  // The service keys of the jobs the mailbox reader handed over, oldest first.
  std::vector<std::string> WaitingJobs() const;
  // Stops the mailbox reader; a job written after that stays in the mailbox.
  void StopRegistryCheck();
  BOOL IsMailboxReaderRunning() const { return m_CmdLineProcess.IsRunning(); }
  // Whether the window has closed (its receivers closed, its list saved).
  bool IsClosed() const { return m_bClosed; }
  // A close asked for while the program starts waits for the start's end, since the start goes
  // on with the receivers and graphs a close frees. EndStart: TRUE when a close waits.
  void BeginStart() { m_bStarting = true; }
  bool EndStart() {
    m_bStarting = false;
    return std::exchange(m_bCloseAfterStart, false);
  }

  // --- Tuning and recording (TuningCommands.cpp) ---
  // GUI thread, all of them, unless said otherwise; other threads post (PostTuneItemByKey).
  // Tunes an item, or the tree's selected item when none is given: the item's visible node is
  // selected and the item becomes the tree's current one (with no node when the filters hide
  // it). Refused with a message box while the current graph records or plays a time shift,
  // unless the lock check re-tunes. flag: a folder item is toggled instead of expanded.
  void CmdSetCurrItem(BOOL flag, CTreeItem* item);
  void ExecCmdSetTreeItem(BOOL flag, ITreeItem* item) override;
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
  // A recorded or played file shows in the media folders: under "IDS_MY_VIDEO" when the graph
  // has video or no audio, else under "IDS_MY_AUDIO".
  void AddToMediaFolders(const std::string& path, CFilterGraph& graph);
  void CmdRecordStop(CFilterGraph* graph);
  // Command 190: starts the time shift's recording (refused without a free slot for its
  // player), its second half opens the paused player of the growing file, a third ends it.
  void CmdTimeShift();
  void StopTimeShift(int recordPip, int playPip);
  // Deletes the time-shift files this program made that are still on disc (at exit, once the
  // graphs are gone): they are a buffer, not recordings.
  static void DeleteTimeShiftLeftovers();
  // Any thread (the worker's step): TRUE once when the time shift's recording started more
  // than 5000 ms ago; the tick is cleared, the caller posts CMD_TIMESHIFT for the second half.
  BOOL TakeTimeShiftDue();
  BOOL IsTimeShiftStarting() const { return m_tuning.IsTimeShiftStarting(); }
  // Commands 125 and 126: steps 1, 2, 3, 4, 4 ... while the same direction is pressed.
  void CmdSeekFw();
  void CmdSeekRw();
  // Every graph state report ends the seek steps.
  void ResetSeekTriggers();
  // kind 2 a digital item, 7 a play item (its chosen sound track).
  void ChangePIDs(int kind, CTreeItem* item, BOOL ac3);
  // The tree's track menu.
  void ChangeItemPIDs(int kind, ITreeItem* item, BOOL ac3) override;
  void ChangeDolby(BOOL flag, BOOL on);
  void PlayNextFile();
  // Commands 1000 to 1009: up to three digits, taken 1100 ms after the first.
  void OnDigit(int digit);
  // Any thread (the worker's step, once the entry's timeout has elapsed): the number typed is
  // tuned on the GUI thread.
  void OnTEv_DigitTimeout();
  // Any thread: the number is due (the worker's step asks it every pass).
  BOOL DigitTimeoutElapsed() const { return m_tuning.DigitTimeoutElapsed(); }
  const std::string& DigitEntry() const { return m_tuning.DigitEntry(); }
  // 1 inside CmdSetCurrItem.
  BOOL IsTuningInProgress() const { return m_display.IsTuningInProgress(); }
  // 1 while present/following may be shown: the tuning sets it, the lock check clears it.
  std::atomic<int> m_bEpgInfoValid{0};

  // --- OSD and display state (FrameDisplay.cpp) ---
  // Shows the window as OSD for the milliseconds (kOsdUntilHidden: until hidden), or hides the
  // OSD with no window or 0 ms. Only a full-screen current graph with its OSD filter draws it;
  // nothing is shown while the OSD time (TimeOSD) is none. GUI thread.
  static constexpr DWORD kOsdUntilHidden = CFrameDisplay::kOsdUntilHidden;
  void ShowOsd(QWidget* window, DWORD milliseconds);
  // 198: lParam != 0 shows the channel tree as OSD after 100 ms, 0 hides the OSD.
  void OnOsdDelayed(int64_t lParam);
  // 199: lParam != 0 shows the info view as OSD for the OSD time, 0 hides the OSD.
  void OnOsdInfo(int64_t lParam);
  // Worker steps; each posts what it changes to the GUI thread. OnTEv_Osd: every 100 ms (the
  // worker's state-B pass; it waits while a tuning holds the OSD lock). OnTEv_RecordBlink
  // (its 800 ms record decides) with the state-A pass, OnTEv_CamBlink (1100 ms) every pass.
  void OnTEv_Osd();
  void OnTEv_RecordBlink();
  void OnTEv_CamBlink();
  // Every pass, each 250 ms: while a volume button of the window bar is held down, the volume
  // goes 5 up or down (posted as command 133 or 134) and the bar's live tooltip shows it.
  void OnTEv_VolumeRepeat();
  // 0 none, 1 the info view, 2 the channel tree, 3 the teletext window is shown as OSD.
  int GetOsdWndId() const { return m_display.GetOsdWndId(); }
  QWidget* GetLastOsdWnd() const { return m_display.GetLastOsdWnd(); }
  // The tuning command sets it while it tunes: the delayed tree OSD is then left out.
  void SetTuningInProgress(BOOL on) { m_display.SetTuningInProgress(on); }
  // 197: the play, pause, stop, record, seek and time-shift buttons by the graph's state.
  void OnGraphStatus(const GraphStatus& status);
  void ShowHideButtons(const GraphStatus& status);
  // The window bar's button of slot 1..4 shows a used or an empty slot.
  void SetPipButtonImage(int pip, BOOL hasGraph);
  // 1039: 0 hides the CAM button, 1 ready, 2 no module, 3 shown, 4 busy (blinks), 5 not busy.
  void SetCamState(int state);
  // 1060: VIDEO_RENDER_ON or VIDEO_RENDER_OFF, the video render button follows; else ignored.
  void SetVideoRenderState(int state);
  int GetVideoRenderState() const { return m_nVideoRenderState; }
  // The window bar's minimise (2111) and maximise or restore (2112) buttons.
  enum SysCommand : int { SC_MINIMIZE = 1, SC_MAXIMIZE, SC_RESTORE };
  void OnSysCommand(int command);
  BOOL IsMaximizedFlag() const { return m_bMaximized; }
  // Dock or undock the window of the slot (111 with slot 0).
  void DockOnOff(int slot);
  BOOL DockWindow(int slot) override;
  BOOL UndockWindow(int slot) override;
  // The info view's data: the guide may show present and following while this is set.
  void SetEpgInfoValid(BOOL valid) override { m_bEpgInfoValid = valid; }
  BOOL IsEpgInfoValid() const { return m_bEpgInfoValid.load(); }
  void SetInfoEpgEvents(const PROGRAM_INFO* events, int count, BOOL repaint) override;
  void SetInfoProgram(const PROGRAM_INFO* info) override;
  void SetInfoStreamFormat(int pictureFormat, int audioMark) override;
  void SetInfoChannel(const ChannelInfo& info) override;
  void ResetInfo() override;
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
  // A close request that comes while it runs waits until the outermost command has returned.
  int DispatchCommand(UINT command);
  // The command itself.
  int DispatchOne(UINT command);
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
  // 116 (digital) and 117 (analog): that scan without asking, then the selection is tuned.
  // Runs the scan with the CI and the remote control closed when `digital`; its result.
  BOOL ScanWithReceiversFree(BOOL digital, const std::function<BOOL()>& scan);
  void CmdKindSearch(BOOL digital);
  // The guide window's links to this frame end with it.
  void ForgetEpgWindowHooks();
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
                          kTrayShowHidePip = 19, kTrayClose = 21, kTrayFullScreen = 22,
                          kTrayParameters = 23 };
  std::unique_ptr<QMenu> BuildTrayMenu();
  void OnTrayMenuChoice(int id);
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
  // The guide update's tuning: the service of the key in the current slot, without its video
  // and audio unless withStreams. TRUE when tuned.
  BOOL TuneGuideService(const std::string& key, BOOL withStreams);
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
  void TeletextServiceChange(CFilterGraph* graph) override;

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
  // A refusal the user must confirm: a warning of the text key, titled "attention". GUI thread.
  void Attention(const char* textKey);
  void QueueUnhandled(UINT command, const char* what);
  // The periodic checks' work on the window, the graphs and the jobs (PeriodicChecks.cpp).
  class PeriodicHost final : public IPeriodicHost {
   public:
    explicit PeriodicHost(CMainFrame& frame) : m_frame(frame) {}
    void OnGui(std::function<void()> work) override;
    void EveryPassSteps() override;
    void PassASteps() override;
    void PassBSteps() override;
    void StartUpBegins() override;
    BOOL StartUpChecks() override;
    void StartedUp() override;
    void CheckSignalLock() override;
    void LogDriverStatus() override;
    BOOL LookIntoMailbox() override;
    int CheckNextTimer() override;
    int CurrentTimerOption() override;
    void ExecuteTimerOption(int timerOption) override;
    void EndJobHandling() override;
    CAppCloseDlg* CloseDlg() override;
    void ShowSleepButton(BOOL on) override;
    void ShowTimer(int state, const std::string& text) override;

   private:
    CMainFrame& m_frame;
  };
  BOOL StartUpChecks();
  void CheckSignalLock();
  void LogDriverStatus();
  BOOL LookIntoMailbox();

  // The current slot's graph, null without one.
  CFilterGraph* CurrentGraph();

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
  std::unique_ptr<CAppCloseDlg> m_pCloseDlg;  // a window of its own, not a child
  QPointer<CDVBVideoTextDlg> m_pTeletext;
  // The window the teletext filter's thread hands its pages to; cleared before the window
  // stops teletext on the graphs, so none reaches it once it closes.
  std::atomic<CDVBVideoTextDlg*> m_pTeletextPages{nullptr};
  std::unique_ptr<CCamDlg> m_pCamDlg;
  std::array<QWidget*, 2> m_keyPages{};
  int m_nVideoRenderState = VIDEO_RENDER_ON;
  int m_nLayoutId = 1;
  int m_nPowerState = -1;
  // The interval records of the worker's steps that lie outside the periodic checks.
  CTickTimeout m_VolumeRepeat;
  // Lock order of the main window and its graph slots, outermost first:
  //   the OSD lock (CFrameDisplay) -> the tuning lock (CTuningCommands) -> the job lock
  //   (CJobExecution) -> the count-down lock (CPeriodicChecks) -> the slot lock
  //   (ITelvanaApp::LockGraphs) -> a graph's own locks.
  // A thread may take a lock while it holds only locks to its left. The GUI thread tunes with
  // the OSD and tuning locks held and takes the slot lock for the slot change; a job's arrival
  // frees the picture-in-picture slots under the job lock. The worker takes the OSD lock alone
  // (OnTEv_Osd), the tuning lock before the slot lock (the lock check, the driver status) and
  // the job lock before the count-down lock. No holder of the slot lock waits for a lock of the
  // window, and no holder of any of them waits for the GUI thread (its work is posted).
  //   The OSD lock: the OSD's delay, its end and the OSD window shown.
  //   The tuning lock: a tuning, a recording's start and the worker's looks at the tuned graph.
  // m_PendingLock and the CAM blink lock (CFrameDisplay) guard their own members and are held
  // alone; the mailbox reader holds the MHP lock (CMhpFrame) alone, so it orders nothing across
  // threads.
  CCmdLineProcess m_CmdLineProcess;
  mutable std::mutex m_PendingLock;
  std::vector<UINT> m_arrPending;
  bool m_bClosed = false;
  // Commands being carried out (a command's waits let other events in, a close request too): a
  // close that comes meanwhile waits until the outermost command has returned, so that nothing
  // it works on is freed under it.
  int m_nCommandDepth = 0;
  bool m_bCloseAfterCommand = false;
  bool m_bStarting = false;
  bool m_bCloseAfterStart = false;
  // --- Scheduled jobs and periodic checks ---
  void StartJob(const CCmdLineParams& job);
  // Starts the job once a cancelled guide update has ended (polled every 50 ms, then 200 ms
  // more), so the update neither tunes under the job nor ends it.
  void StartJobAfterGuideUpdate(const CCmdLineParams& job, bool waited);
  // The job check at the end of a timed guide update: 0 when another job has taken over.
  int CheckNextTimerAfterGuideUpdate();
  void EndJobAtOnce();
  // The job's handling is over: the current job goes back to its defaults.
  void EndJobHandling();
  // The jobs' needs of the window (JobExecution.cpp).
  class JobHost final : public IJobHost {
   public:
    explicit JobHost(CMainFrame& frame) : m_frame(frame) {}
    BOOL IsClosed() override;
    BOOL IsForThisReceiver(const CCmdLineParams& job) override;
    BOOL AnyGraphRecording() override;
    void MakeRoomForJob() override;
    void StartJobAfterGuideUpdate(const CCmdLineParams& job) override;
    void PostStartJob(const CCmdLineParams& job) override;
    void StopRecordingOf(int pip) override;
    void RestCountDown() override;
    void CountDownToAfterAction() override;

   private:
    CMainFrame& m_frame;
  };
  void OnCloseDlgCancel();
  // Queues the work to the GUI thread, behind what waits there already; any thread. FALSE when
  // it cannot be queued.
  BOOL PostToGui(std::function<void()> work);
  // Runs the work on the GUI thread: at once there, queued from other threads.
  void OnGui(std::function<void()> work);
  // The same for work that tunes, records or rebuilds a graph: it runs as a command, so a close
  // request let in by its waits is held back until it has returned (m_nCommandDepth).
  BOOL PostCommandToGui(std::function<void()> work);
  void OnGuiAsCommand(std::function<void()> work);
  // Runs the work as a command on the GUI thread, then a close held back meanwhile.
  void RunAsCommand(const std::function<void()>& work);
  BOOL TreeHoldsNoItem();
  DWORD m_dwCIWaitStart = 0;  // worker: the record timer's CAM wait without an open tick

  // --- Tuning and recording: what the tuning asks of the window (TuningCommands.cpp) ---
  bool OnGuiThread() const;
  // The channel tree's logic behind the tree pane; null without one.
  CChannelTree* ChannelTree() const;
  // The item of the key in the tree's hidden tree (every service, shown or not); null without.
  CTreeItem* FindHiddenItem(const std::string& key) const;
  // --- OSD and display state (FrameDisplay.cpp) ---
  void SetVideoWndMode(int mode);
  void UpdateViewsShown();
  // Puts the slot's window into the video view, or makes it a window of its own at its place.
  void SinkWindow(int slot);
  void FloatWindow(int slot, const WindowRect& place);
  void SetOnTop(RelaxedValue<int>& setting, BOOL on);
  void UpdateBars();
  void SwitchPane(QWidget* pane, BOOL show, RelaxedValue<int>& setting, UINT button);
  BOOL m_bDocking = FALSE, m_bUndocking = FALSE, m_bFullScreenChange = FALSE;
  BOOL m_bMaximized = FALSE;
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
  // The dispatcher's table of command codes and their handlers (Dispatcher.cpp), and the
  // handlers of the commands that have no function of their own elsewhere.
  struct CommandTable;
  void CmdH264OnOff();
  void CmdRecordStartCurrent(CFilterGraph* graph);
  // The next, previous or last item of the tree selected and tuned.
  void CmdSetFromSelection(UINT command);
  void CmdVideoWindow(UINT command);
  void CmdDolbyOnOff(CFilterGraph* graph);
  void CmdStopAllRecordings();
  void CmdStopPip();
  void CmdPipToggle(UINT command);
  void CmdHidePip();
  void CmdZoomPanScan(CFilterGraph* graph);
  // The on and off commands of the tree's filters (TV, radio, favourites, ...).
  void CmdTreeFilter(UINT command);
  void CmdPowerOff();
  void CmdMouseControl(UINT command);
  void CmdMouseAction(UINT command);
  void CmdEpgButton(UINT command);
  void CmdEpgWriteFiles();
  void CmdEpgCancelUpdate();
  void CmdRestartTv();
  void CmdStopTv();
  void CmdTaskSummary();
  void CmdItemProperties(CFilterGraph* graph);
  void CmdParameterDlg();
  void CmdPipRender(UINT command);
  void CmdDigit(UINT command);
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
  // IMainFrame: a page of the current graph's teletext, on the filter's thread.
  void OnTeletextPage(const BYTE* data, WORD length) override;

 private:
  // The MHP side's needs of the window (MhpFrame.cpp).
  class MhpHost final : public IMhpHost {
   public:
    explicit MhpHost(CMainFrame& frame) : m_frame(frame) {}
    BOOL AnyGraphRecording() override;
    void Refuse(const char* textKey) override;
    void HandOnJob(const CCmdLineParams& job) override;

   private:
    CMainFrame& m_frame;
  };
  // The display's needs of the window (FrameDisplay.cpp).
  class DisplayHost final : public IDisplayHost {
   public:
    explicit DisplayHost(CMainFrame& frame) : m_frame(frame) {}
    void PostToGui(std::function<void()> work) override;
    CWindowBar* WindowBar() override;
    CLeftBar* LeftBar() override;
    QWidget* InfoWindow() override;
    QWidget* TeletextWindow() override;
    void ShowInfoPane(BOOL show) override;
    void ShowTreePane(BOOL show) override;
    void ResetSeekTriggers() override;

   private:
    CMainFrame& m_frame;
  };
  // The OSD and state display.
  DisplayHost m_displayHost{*this};
  CFrameDisplay m_display{m_displayHost, m_services};
  // The tuning and recording's needs of the window (TuningCommands.cpp).
  class TuningHost final : public ITuningHost {
   public:
    explicit TuningHost(CMainFrame& frame) : m_frame(frame) {}
    bool OnGuiThread() override;
    void PostCommandToGui(std::function<void()> work) override;
    void RunAsCommand(const std::function<void()>& work) override;
    void Attention(const char* textKey) override;
    void ExecCommand(UINT command) override;
    CChannelTree* ChannelTree() override;
    CLeftBar* LeftBar() override;
    CWindowBar* WindowBar() override;
    CDVBVideoTextDlg* TeletextWindow() override;
    void ShowOsd(QWidget* window, DWORD milliseconds) override;
    void HoldOsdForTuning() override;
    void ReleaseOsdAfterTuning() override;
    void SetEpgInfoValid(BOOL valid) override;
    void SetInfoChannel(const ChannelInfo& info) override;
    void EnableLockCheck(BOOL on) override;
    void EnableDriverStatus(BOOL on) override;

   private:
    CMainFrame& m_frame;
  };
  // The tuning and recording.
  TuningHost m_tuningHost{*this};
  CTuningCommands m_tuning{m_tuningHost, m_services, m_pApp};
  // The scheduled jobs.
  JobHost m_jobHost{*this};
  CJobExecution m_jobs{m_jobHost};
  // The periodic checks with the worker thread, after every member their passes use: the
  // destructor stops the worker first, and the checks go before those members in any case.
  PeriodicHost m_periodicHost{*this};
  CPeriodicChecks m_periodic{m_periodicHost};
  // The last member: it goes first, so the MHP launcher ends while every other member is there
  // (its thread pauses and restarts the worker and hands held jobs to the jobs).
  MhpHost m_mhpHost{*this};
  CMhpFrame m_mhp{m_mhpHost, m_services};
};
