// The CAM dialog: the user side of the Common Interface. It shows the module's MMI (slot state,
// menus, lists, texts) in the CAM page inside the browser control, sends the user's choices
// back to the module, asks for PINs with the PIN dialog, and runs the descrambling thread that,
// once a module is ready, hands the digital graph's service to the module and then starts the
// programme guide. There is one; the main window creates it when the Common Interface is first
// opened, hidden and disabled (everyone allows for m_pCamDlg being null).
//
// Threads:
// - GUI thread: the window, the page, the PIN dialog, the answers (OnBeforeNavigate2,
//   CI_InputReply, CI_CancelInput, OnIRCommand), opening and closing the Common Interface and
//   GetDeviceHandle.
// - CI worker: the host callbacks (CI_On*), with the host front's stack lock held. They never
//   touch a widget and never wait for the GUI thread: they queue the page calls, in order, and
//   the window and PIN-dialog work on the GUI thread.
// - Descrambling thread: Run. It asks the settings object whether the module is ready and has
//   it start descrambling on the first receiver; it uses the digital graph only under the
//   application's graph-slot lock.
//
// The settings object reaches the dialog as its ICamDlg (settings/CamDlgApi.h): it opens and
// closes the Common Interface through it and posts the interface's open and close states to
// the main window itself; the dialog posts only what the module reports (empty slot, module
// ready, menu shown).
// Before the Qt application object exists, main() registers the page's pseudo schemes:
// platform::PrepareBrowser(CCamDlg::PageSchemes()).
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camdlg/CiPinDlg.h"
#include "driver/BdaApi.h"
#include "foundation/WorkerThread.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "seams/CommandCodes.h"
#include "settings/CamDlgApi.h"

class CProgramServices;
class ITelvanaApp;
class QTimer;
namespace platform {
class BrowserView;
}

class CCamDlg : public QDialog, public CWorkerThread, public ICamDlg {
 public:
  // Commands of the remote control that reach the dialog, and the wait-cursor commands of the
  // execute-command message.
  enum : UINT {
    CMD_DIGIT_0 = 1000,
    CMD_DIGIT_9 = 1009,
    CMD_BEGIN_WAIT = 1037,
    CMD_END_WAIT = 1038,
    CMD_OK = 1040,
    CMD_CANCEL = 1041,
    CMD_CLOSE = 1042,
  };
  // States of the descrambling thread.
  enum : WORD { DESC_WAIT_CAM = 0, DESC_SETTLING = 1, DESC_START = 2, DESC_IDLE = 3 };
  static constexpr DWORD kSettleMs = 2500;
  static constexpr DWORD kGuideFallbackMs = 5000;
  static constexpr size_t kMaxQueuedCalls = 4096;

  // The one dialog, or null; the context of the host callbacks.
  static std::atomic<CCamDlg*> m_pCamDlg;

  // Registers itself in m_pCamDlg and the services and the host front with the card driver API.
  // Create builds the window. The services must outlive the dialog.
  explicit CCamDlg(CProgramServices& services, QWidget* parent = nullptr);
  // Stops the descrambling thread, closes the Common Interface it opened, and then clears
  // both pointers.
  ~CCamDlg() override;

  // Builds the window (hidden and disabled), loads the page and starts waiting for it.
  BOOL Create();

  // The page's pseudo schemes, for platform::PrepareBrowser.
  static std::vector<std::string> PageSchemes();

  // The handle of the first receiver record: its digital part's, else its analog part's; null
  // (traced) without a record. GUI thread.
  static BDAAPI_HANDLE GetDeviceHandle();
  // Descramble the graph's current service now: restarts the thread's state, or starts it.
  // Nothing without a dialog. Any thread.
  static void StartDescramblingThread();

  // --- ICamDlg ---
  // GUI thread. Opens the Common Interface with the dialog's host callbacks; the answers go to
  // the handle it opened from then on.
  BOOL OpenCI(BDAAPI_HANDLE handle) override;
  // GUI thread. Stops the descrambling thread, then closes the Common Interface; once closed,
  // the module no longer counts as ready.
  BOOL CloseCI(BDAAPI_HANDLE handle) override;
  // GUI thread. When it returns the descrambling thread has ended.
  void StopDescramblingThread() override;
  // Any thread: StartDescramblingThread.
  void RestartDescrambling() override { StartDescramblingThread(); }
  // TRUE unless slot 0 is empty, only inserted or has no status. Any thread.
  BOOL IsCamReady() override;

  // --- GUI thread ---
  void OnIRCommand(UINT command);
  // The execute-command message's wait-cursor commands (CMD_BEGIN_WAIT, CMD_END_WAIT).
  void OnExecCommand(UINT command);
  void CI_InputReply(const std::string& text);
  void CI_CancelInput();
  void CI_EnterModuleMenu(int slot);
  void CallCIGetSlotStatus();
  void OnBeforeNavigate2(const std::string& url, BOOL* cancel);

  // --- host callbacks (CI worker) ---
  static void staticCI_OnSlotStatus(void* ctx, int slot, int status, CI_SLOT_CA_INFO* info);
  static void staticCI_OnCAStatus(void* ctx, int slot, int code, int value);
  static void staticCI_OnDisplayString(void* ctx, int slot, const char* text, int length);
  static void staticCI_OnDisplayMenu(void* ctx, int slot, uint16_t id, const uint8_t* data,
                                     int length);
  static void staticCI_OnDisplayList(void* ctx, int slot, uint16_t id, const uint8_t* data,
                                     int length);
  static void staticCI_OnSwitchOsdOff(void* ctx, int slot);
  static void staticCI_OnInputRequest(void* ctx, int slot, int blind, int expectedLength,
                                      uint32_t keyMask);
  void CI_OnSlotStatus(int slot, int status, CI_SLOT_CA_INFO* info);
  void CI_OnCAStatus(int slot, int code, int value);
  void CI_OnDisplayString(int slot, const char* text, int length);
  void CI_OnDisplayMenu(int slot, const uint8_t* data, int length);
  void CI_OnDisplayList(int slot, const uint8_t* data, int length);
  void CI_OnSwitchOsdOff(int slot);
  void CI_OnInputRequest(int slot, int blind, int expectedLength);

  // The descrambling thread's whole life.
  int Run() override;

  // For the main window and tests.
  platform::BrowserView* Browser() const { return m_pBrowser; }
  CCiPinDlg* PinDialog() const { return m_pPinDlg; }
  // TRUE once the page has loaded and been reset; page calls run at once from then on.
  BOOL IsPageReady() const { return m_bPageReady; }
  std::string GetModuleName(int slot) const;
  WORD GetDescramblingState() const;

 protected:
  // OK and Cancel only hide the dialog; the user never closes it.
  void accept() override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Host callbacks' helpers.
  BOOL CheckSlot(int slot, const char* function) const;
  void DisplayMenu(const char* function, int slot, const uint8_t* data, int length, bool list);
  void StoreSlotStatus(int slot, int status);
  // Post the execute-command message to the main window, when there is one. Any thread.
  void PostCamState(int state);
  void PostCommand(UINT command, int64_t value);
  // Queues page calls, in order, each batch followed by "EndWaitCursor()". Any thread.
  void RunScripts(std::vector<std::string> calls);
  // Runs the function on the GUI thread later (dropped when the dialog is gone first).
  void PostToGui(std::function<void()> work);

  // GUI thread.
  void QueueCalls(std::vector<std::string> calls);
  void FlushCalls();
  void OnPageTimer();
  void ResetPage();
  void ShowForMenu();
  void OpenPinDialog(bool blind, int expectedLength);
  void DismissPinDialog();
  BDAAPI_HANDLE CiHandle() const;
  std::string PagePath() const;

  // Descrambling thread.
  ITelvanaApp* SlotLockOwner() const;
  void DescrambleCurrentService(WORD* next);
  // FALSE when the thread is to end.
  BOOL Pause(DWORD ms);
  void StartGuide(bool onlyWhenStopped);

  CProgramServices& m_services;
  platform::BrowserView* m_pBrowser = nullptr;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
  QTimer* m_pPageTimer = nullptr;
  QPointer<CCiPinDlg> m_pPinDlg;
  std::deque<std::string> m_queuedCalls;  // GUI thread
  BOOL m_bPageReady = FALSE;              // GUI thread
  std::atomic<BDAAPI_HANDLE> m_hCI{BDAAPI_INVALID_HANDLE};  // the handle OpenCI opened

  mutable std::mutex m_slotLock;
  DWORD m_dwSlotStatus[2] = {255, 255};
  std::string m_strModuleName[2];

  mutable std::mutex m_descLock;
  WORD m_wDescState = DESC_WAIT_CAM;
  // Raised by every request for a state from outside the thread: a request for the state the
  // thread is working on must not be lost when the thread moves on.
  unsigned m_nDescRequests = 0;
  bool m_bClosing = false;  // the destructor runs: no more starts
  std::atomic<int> m_bStopFlag{0};
};
