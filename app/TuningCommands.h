// The main window's tuning and recording: tuning a tree item (refused while the current graph
// records or plays a time shift, unless the lock check re-tunes), the channel-number entry,
// recordings with their file names, the time shift's recording and its player, the seek steps
// and the track changes.
//
// The tuning owns that state and the tuning lock; the window's tree, bars, OSD and periodic
// switches are the host's (ITuningHost), the graphs come from the program's services and the
// graph slots, so the tuning's rules run without a window as well.
//
// Threads: GUI thread, except PostTuneItemByKey, TakeTimeShiftDue, OnTEv_DigitTimeout and
// DigitTimeoutElapsed (any thread; the worker only posts). The tuning lock comes after the OSD
// lock and before the job lock (CMainFrame's lock order): a tuning takes it with the OSD lock
// held, the worker's looks at the tuned graph take it before the slot lock.
#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/FrameDisplay.h"
#include "foundation/TickTimeout.h"
#include "seams/MainFrameApi.h"

class CChannelTree;
class CCommandTable;
class CDVBVideoTextDlg;
class CFilterGraph;
class CGraphSlots;
class CProgramServices;
class CTreeItem;
class CWindowBar;

// Teletext is about to start on the graph: the open teletext window takes the graph's service
// first, so another service's pages neither stay nor are saved under its name. Nothing without
// a window or for a graph that has no teletext. GUI thread.
void TeletextFollowsService(CDVBVideoTextDlg* window, CFilterGraph& graph);

// What the tuning and recording need of the main window.
class ITuningHost {
 public:
  virtual ~ITuningHost() = default;
  virtual bool OnGuiThread() = 0;
  // Queues the work to the GUI thread as a command (a close waits for it); any thread. Runs
  // the work as a command at once (GUI thread).
  virtual void PostCommandToGui(std::function<void()> work) = 0;
  virtual void RunAsCommand(const std::function<void()>& work) = 0;
  // A refusal the user must confirm: a warning of the text key.
  virtual void Attention(const char* textKey) = 0;
  // Runs a command of the dispatcher.
  virtual void ExecCommand(UINT command) = 0;
  // The channel tree's logic behind the tree pane, the bars, the teletext window; null without.
  virtual CChannelTree* ChannelTree() = 0;
  virtual IButtonBar* LeftBar() = 0;
  virtual CWindowBar* WindowBar() = 0;
  virtual CDVBVideoTextDlg* TeletextWindow() = 0;
  // The OSD: shown or hidden; held by a tuning from its start to its end.
  virtual void ShowOsd(QWidget* window, DWORD milliseconds) = 0;
  virtual void HoldOsdForTuning() = 0;
  virtual void ReleaseOsdAfterTuning() = 0;
  // The info view: the guide may show present and following; the tuned channel.
  virtual void SetEpgInfoValid(BOOL valid) = 0;
  virtual void SetInfoChannel(const ChannelInfo& info) = 0;
  // The periodic checks' switches: the signal-lock check, the driver status log.
  virtual void EnableLockCheck(BOOL on) = 0;
  virtual void EnableDriverStatus(BOOL on) = 0;
};

class CTuningCommands final : public ISeekSteps {
 public:
  // graphSlots: the graph slots (may be null); the services give the current graph and the views.
  // Both must outlive the tuning.
  CTuningCommands(ITuningHost& host, CProgramServices& services, CGraphSlots* graphSlots);
  CTuningCommands(const CTuningCommands&) = delete;
  CTuningCommands& operator=(const CTuningCommands&) = delete;

  // Seeking (125, 126), recording (127 to 129), the tree's selection and its tuning (170 to
  // 179), AC-3 (185), time shift (190) and the channel-number digits (1000 to 1009).
  void RegisterCommands(CCommandTable& table);

  // Tunes an item, or the tree's selected item when none is given (see CMainFrame).
  void CmdSetCurrItem(BOOL flag, CTreeItem* item);
  void ExecCmdSelTreeItem(const std::string& key, BOOL tune);
  void PostTuneItemByKey(const std::string& key, BOOL retune);
  BOOL TuneItemByKey(const std::string& key, BOOL retune);
  void PlayNextFile();
  // The tuning's one request for a graph: the item prepares, the application gives the current
  // slot a graph of the item's type with the channel record, and the item tunes that graph
  // (SelChanged). TRUE when it was tuned. No refusal, lock or bookkeeping of CmdSetCurrItem:
  // the guide's update tunes its services with it.
  BOOL PlayOnSlotGraph(CTreeItem& item, const ChannelInfo& info);
  // The item of the key in the tree's hidden tree (every service, shown or not); null without.
  CTreeItem* FindHiddenItem(const std::string& key) const;

  // Recording: mode -1 time shift, 0 the file as given, 1 keep an existing file. The graph's
  // recording is told whom it records for (a job or the user, the time shift's form) and keeps
  // that with its state (CFilterGraph::Recording).
  BOOL CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job);
  void CmdRecordStop(CFilterGraph* graph);
  void AddToMediaFolders(const std::string& path, CFilterGraph& graph);
  void CmdTimeShift();
  void StopTimeShift(int recordPip, int playPip);
  static void DeleteTimeShiftLeftovers();
  BOOL TakeTimeShiftDue();
  BOOL IsTimeShiftStarting() const { return m_dwTimeShiftStart.load() != 0; }

  // Seeking and tracks.
  void CmdSeekFw();
  void CmdSeekRw();
  void ResetSeekTriggers() override;
  void ChangePIDs(int kind, CTreeItem* item, BOOL ac3);
  void ChangeDolby(BOOL flag, BOOL on);

  // The channel-number entry.
  void OnDigit(int digit);
  void OnTEv_DigitTimeout();
  BOOL DigitTimeoutElapsed() const { return m_DigitTimeout.IsElapsed(); }
  const std::string& DigitEntry() const { return m_strDigits; }

  // The worker's looks at the tuned graph hold it (the lock check, the driver status).
  std::recursive_mutex& TuningLock() { return m_TuningLock; }

 private:
  CFilterGraph* CurrentGraph();
  void MarkCurrentItem(CChannelTree* tree, CTreeItem* item, BOOL given);
  void FillChannelInfo(CTreeItem& item, ChannelInfo& info) const;
  void AfterSelChanged(CTreeItem& item, BOOL tuned, const ChannelInfo& info);
  void OpenCIOnFirstTune();
  void RebuildIfSameItem(CChannelTree* tree, CTreeItem* item);
  // The path to record to; empty when mode 1 finds no free name beside an existing file.
  std::string RecordTarget(CFilterGraph& graph, const std::string& file, int mode);
  void SetDriverRecordState(CFilterGraph& graph, BOOL recording, const char* who);
  BOOL StartRecording(CFilterGraph* graph, std::string& file, int mode, BOOL job);
  void StopRecording(CFilterGraph* graph);
  void StartTimeShiftPlayer(CFilterGraph& recorder);
  // What the user asked for while a step ran that lets the window's events through.
  struct HeldWork {
    const char* kind;  // of the commands held, and the step they wait for (traced)
    const char* step;
    int depth = 0;  // such steps not returned yet
    std::vector<std::function<void()>> work = {};
  };
  // Runs the step; the work held meanwhile is posted once the outermost step returned.
  template <typename Step>
  auto Holding(HeldWork& held, Step step);
  // Holds the command while such a step runs; false when none does.
  bool HoldCommand(HeldWork& held, UINT command);
  void TuneItem(BOOL flag, CTreeItem* item);
  void SeekStep(int direction);
  void SetStatusText(const std::string& text);
  void TakeDigitEntry();
  // The tree's expand, collapse and selection commands (170 to 175).
  void CmdTreeCommand(UINT command);

  ITuningHost& m_host;
  CProgramServices& m_services;
  CGraphSlots* m_pSlots;
  // The tuning lock: a tuning, a recording's start and the worker's looks at the tuned graph.
  std::recursive_mutex m_TuningLock;
  std::atomic<int> m_bRetune{0};             // the lock check re-tunes past the refusal
  std::atomic<DWORD> m_dwTimeShiftStart{0};  // tick of the time shift's recording start
  DWORD m_dwTimeShiftBegan = 0;  // the same tick, kept while the player waits for the file
  HeldWork m_tuningHeld{"tuning", "tuning"};               // channel commands during a tuning
  HeldWork m_recordHeld{"record", "recording's switch"};   // record commands during its start/stop
  HeldWork m_timeShiftHeld{"time shift", "time shift's start"};  // a press during its start
  CTickTimeout m_DigitTimeout;               // the number is taken 1100 ms after its first digit
  std::atomic<bool> m_bDigitTimeoutPosted{false};
  std::string m_strDigits;                   // the channel number being typed
  int m_nFFTriggerState = 0;                 // seek steps 0..3 of each direction
  int m_nRWTriggerState = 0;
};
