// The guide window: the guide pages in a browser control, as the guide (type 0, a frameset
// with the list of services and up to seven service pages) or the paper view (type 1, the
// guide favourites three columns at a time, and a table of what runs at a chosen hour). The
// pages answer through navigations to "rectimer:" (plan a recording of an event) and
// "epgpaper:" (page through the paper view, refresh, settings, time table), which the window
// catches and refuses. It also runs the guide update of the favourites on its own thread,
// with CEpgProgressDlg showing the progress.
//
// What the program wires in (EpgWindowHooks, set once in main()): the job dialog for a
// recording planned from an event, the settings dialog on a page, the scheduled-job check at
// the end of a timed update, and the switch to a service for the update; and what the window
// tells the main window when it closes. Commands and dialogs that the pages ask for run after
// the navigation callback has returned, never inside it.
//
// What the main window calls: CMD_EPG_GUID_ON/CMD_EPG_PAPER_ON `new CEpgViewDlg(services, type, frame)`,
// `Create()`, `show()`; the registered guide message (m_uMsgExecCmdEpg) `WindowProc`; remote
// commands of layout 5 `OnIRCommand`; CMD_EPGCANCELUPDATE `CancelUpdate`; the on-screen display
// `PrintWindow`.
// main() registers "rectimer" and "epgpaper" with platform::PrepareBrowser.
//
// Threads: GUI thread, except the update thread, which talks to the window only through posted
// calls and waits for them in waits that a cancel interrupts.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class CEpgViewDlg;
class CEPG_Helper;
class CProgramServices;
class ITreeItem;
namespace platform {
class BrowserView;
}

// A recording the user planned from an event of a guide page (the job dialog's item).
struct EpgRecordRequest {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // local start
  int durationMinutes = 0;
  std::string key;   // service key
  std::string file;  // event name made a file name; empty without a name
};

struct EpgWindowHooks {
  // Opens the job dialog for a new job with the request (CmdTaskDlg(no parent, mode 0, item)).
  std::function<void(const EpgRecordRequest&)> planRecording;
  // Opens the settings dialog on the page; TRUE when the user changed something.
  std::function<BOOL(int page)> showSettings;
  // The scheduled-job check at the end of a timed update (CheckNextTimer): 0, 1 or 5.
  std::function<int()> checkNextTimer;
  // Switches the current slot to the service of the key (hidden tree), as the tree's selection
  // does; TRUE when tuned. Without streams the video and audio PIDs are 0 for this tuning only
  // (the update needs the guide, not the picture); with them the service plays again.
  std::function<BOOL(const std::string& key, BOOL withStreams)> tuneService;
  // The window closed (the frame forgets its pointer); the window deletes itself afterwards.
  std::function<void(CEpgViewDlg*)> windowClosed;
  // A modal box with text and title; error TRUE for the error icon. Default: QMessageBox.
  std::function<void(const std::string& text, const std::string& title, BOOL error)> messageBox;
};
void SetEpgWindowHooks(EpgWindowHooks hooks);
const EpgWindowHooks& GetEpgWindowHooks();

class CEpgProgressDlg : public QDialog {
 public:
  explicit CEpgProgressDlg(CEpgViewDlg* owner);
  void SetCount(const std::string& text);
  void SetPosition(double percent);
  double GetPosition() const { return m_dPosition; }
  // The update runs: Start and "Update all" off, the running texts on.
  void ShowRunning();
  void Click(UINT id);
  QWidget* Control(UINT id) const { return m_controls.Find(id); }

 protected:
  void accept() override;
  void reject() override;

 private:
  CEpgViewDlg* m_pOwner;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
  QLabel* m_pCount = nullptr;
  QLabel* m_pRunning = nullptr;
  QCheckBox* m_pUpdateAll = nullptr;
  QProgressBar* m_pBar = nullptr;
  QPushButton* m_pStart = nullptr;
  QPushButton* m_pCancel = nullptr;
  double m_dPosition = 0;
};

class CEpgViewDlg : public QDialog {
 public:
  enum : int { TYPE_GUIDE = 0, TYPE_PAPER = 1 };
  // wParam of the guide message.
  enum : uint64_t { EPGMSG_SHOWCOLUMN = 0, EPGMSG_UPDATEDIALOG = 1, EPGMSG_AUTOUPDATE = 1035 };
  // A service of the update gets 6 s for its first schedule event and 50 s for its pages.
  static constexpr uint32_t kFirstEventLimitMs = 6000;
  static constexpr uint32_t kServiceLimitMs = 50000;

  // The services (the channel tree) must outlive the window.
  CEpgViewDlg(CProgramServices& services, int type, QWidget* parent = nullptr);
  // Cancels and joins a running update.
  ~CEpgViewDlg() override;

  // Writes the language script and the frameset pages and loads the view (hidden).
  BOOL Create();
  int64_t WindowProc(UINT message, uint64_t wParam, int64_t lParam);
  void OnIRCommand(UINT command);
  // The navigation hook: TRUE cancels the navigation.
  BOOL HandlePageCommand(const std::string& address);
  void CancelUpdate() { m_bCancel = 1; }
  void StartUpdateTimer();
  void RunUpdateDialog();
  // Starts the update of all favourites or of the columns shown.
  void StartUpdate(BOOL all);
  BOOL IsUpdateRunning() const;
  // The window is closing: the keys are the main window's again.
  bool IsClosing() const { return m_bClosed; }
  // The page as shown, for the on-screen display.
  QImage PrintWindow();

  // The guide frameset in the guide folder; FALSE when its list cannot be written.
  BOOL PrepareEPG();
  void ShowColumn(int favourite);
  void BuildTimeView(int hour);

  platform::BrowserView* Browser() const { return m_pBrowser; }
  CEpgProgressDlg* ProgressDlg() const { return m_pProgress; }
  int GetFirstColumn() const { return m_nFirst; }
  int GetEndColumn() const { return m_nEnd; }
  int GetColumnTotal() const { return m_nTotal; }

 protected:
  void accept() override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  // Keeps the window on the screen; traces where it shows (its inside, without the frame).
  void showEvent(QShowEvent* event) override;

 private:
  class UpdateThread;
  friend class CEpgProgressDlg;

  // The guide's size and place: no larger than the part of the main window's screen that the
  // desktop leaves free, and inside it (a smaller screen would hide its right side with the
  // scroll bar). FitToScreen sizes it before it shows, KeepOnScreen corrects size and place for
  // the frame once it shows.
  QRect ScreenRoom() const;
  void FitToScreen();
  void KeepOnScreen();
  void RunScript(const std::string& script);
  void PaperStep(int delta);
  void ComputeColumnTotal();
  // The item of the key in the hidden tree; null without a tree or item. GUI thread.
  ITreeItem* FindItem(const std::string& key) const;
  void PlanRecording(const std::string& address);
  void OnAutoUpdateTimer();
  void CloseWindow();
  void StopUpdateThread();
  // The update thread's pass.
  void RunUpdate();
  // Runs a call on the GUI thread and waits for its result; FALSE when cancelled meanwhile.
  BOOL CallOnGui(const std::function<BOOL()>& call, BOOL& result);
  void PostToGui(std::function<void()> call);

  CProgramServices& m_services;
  int m_nType;
  platform::BrowserView* m_pBrowser = nullptr;
  int m_nFirst = 0, m_nEnd = 0, m_nTotal = 0;
  BOOL m_bFirstPage = TRUE;
  int m_nSlot = 0;
  int m_nUpdateFirst = 0, m_nUpdateLast = -1;
  std::vector<std::string> m_arrKeys;
  std::atomic<int> m_bCancel{0};
  std::atomic<int> m_bAutoUpdate{0};
  CEpgProgressDlg* m_pProgress = nullptr;
  std::atomic<bool> m_bProgressShown{false};
  std::unique_ptr<UpdateThread> m_pUpdate;
  bool m_bClosed = false;
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// The guide pages link ".\..\Html\" and "./../Epg/": the data folder gets "Html" and "Epg"
// links to the HTML and guide folders (nothing when a folder of that name exists).
void EnsureGuideFolderLinks(const std::string& epgFolder, const std::string& htmlFolder);
