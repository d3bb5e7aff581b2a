// The TV program's side of the command mailbox: a worker thread that wakes when the mailbox key
// changes, takes the commands meant for this instance's receiver and hands each to the main
// window's callback.
//
// The mailbox is the key "SOFTWARE\Korvalen\Lumivox\CmdLine" of the current user: string values
// "1" to "20" hold one mailbox command each (see MailboxWriter.h), "xxx" marks a consumed one;
// the DWORD "Lock" is the cooperative lock that readers and writers take around their work.
// Several TV program instances with different receivers share it: each takes only the commands
// whose first device is its own receiver and leaves the others alone. A command no reader could
// ever deliver (unreadable, over kMailboxMaxCommand characters, a bad device code, malformed, or
// for another product) is consumed by whichever reader sees it, with a trace, so it cannot fill
// the mailbox for good.
//
// The change event is private to the process: it is set by the registry's change notification
// and by TriggerRegistryCheck. Each wake-up runs one pass: reset the event, re-arm the
// notification, then take commands until none is left, so a command written at any moment is
// either taken by this pass or wakes the next one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/CmdLineParams.h"
#include "foundation/WorkerThread.h"
#include "platform/core/Types.h"
#include "platform/registry/Registry.h"
#include "platform/threads/Wait.h"

constexpr int kMailboxSlots = 20;           // values "1" .. "20"
constexpr size_t kMailboxMaxCommand = 519;  // characters of one command (bytes of UTF-8)
constexpr const char* kMailboxConsumed = "xxx";

// Receives one parsed mailbox command, on the mailbox worker thread. The record is valid only
// during the call: copy what you keep. Must not touch widgets (post to the GUI thread) and
// should return quickly; a stop of the reader waits for it.
using RegistryCallback = void (*)(const CCmdLineParams* params);

class CCmdLineProcess : public CWorkerThread {
 public:
  CCmdLineProcess();
  ~CCmdLineProcess() override;

  // The mailbox key path for the product key ("_BDA" exactly); FALSE, with a trace and an empty
  // path, for any other product.
  static BOOL GetRegistryKey(const char* productKey, std::string& keyPath);
  // The change event's name for the product key ("TelvanaRegistryNotifyEvent" for "_BDA"); FALSE
  // with a trace for any other product. The event is private to the process; the name shows in
  // traces only.
  static BOOL Init(const char* productKey, std::string& eventName);
  // The one receiver of the process for every reader; nullptr: commands are consumed and traced.
  static BOOL SetRegistryCallback(RegistryCallback callback);

  // Starts watching the mailbox at keyPath for commands of this receiver. FALSE without a key
  // path, while a reader of this object runs, or when the thread cannot start. A command that
  // was in the mailbox before the start is taken on the next change or trigger.
  BOOL StartRegistryCheck(const char* keyPath, const char* eventName, WORD deviceType,
                          WORD deviceIndex);
  // Stops the worker (a wait or a pause between commands ends at once); then closes the key and
  // the event. Returns TRUE. Main window's thread; not from the callback.
  BOOL StopRegistryCheck();
  // Makes the worker look into the mailbox now. FALSE when not started. Any thread.
  BOOL TriggerRegistryCheck();

  // The pause after each delivered command (10000 ms by default, so the main window can start
  // one job before it gets the next) and the delay before a pass is tried again when the lock
  // was held by another process or the notification could not be armed (1000 ms). Set before
  // StartRegistryCheck.
  void SetPauses(DWORD commandPauseMs, DWORD retryMs);

  int Run() override;

 private:
  enum class Take { Command, Nothing, Retry };
  enum class Slot { Missing, Consumed, Ours, OtherReceiver, Invalid, Unknown };

  void CheckRegistryComanndos();
  Take GetCommandLine(std::string& command);
  BOOL IsValidCmdLine(const char* text);
  void DeleteAllRegistryKeys();
  BOOL OpenRegistry();
  BOOL SetRegistryNotifyOn();

  // With a reason the slot is read for work: the reason of an invalid command is given and the
  // checks trace; without one it is a quiet look.
  Slot ReadSlot(int slot, std::string& text, std::string* reason);
  Slot Classify(const std::string& text, std::string* reason);
  bool MatchesReceiver(CCmdLineParams& params);
  bool AnySlot(Slot wanted, Slot alsoWanted);
  bool ConsumeSlot(int slot);
  void Deliver(const std::string& command);
  bool LockMailbox();
  void UnlockMailbox();
  std::shared_ptr<platform::Event> ChangeEvent() const;
  void ReleaseResources();

  std::atomic<bool> m_bBusy{false};
  platform::RegKey m_hKey;  // worker thread while it runs; the owner's thread otherwise
  std::shared_ptr<platform::Event> m_pRegistryChangeEvent;  // also held by the notification
  std::atomic<bool> m_bStop{false};
  std::string m_strKeyPath;
  WORD m_wDeviceType = 0xFFFF;
  WORD m_wDeviceIndex = 0xFFFF;

  std::string m_strEventName;
  std::atomic<DWORD> m_commandPauseMs{10000};
  std::atomic<DWORD> m_retryMs{1000};
  bool m_retryPending = false;  // worker thread

  mutable std::mutex m_eventLock;  // guards m_pRegistryChangeEvent
  // Whether Run is active: a worker given up by Stop may still use the key and the event, so
  // they are released only after Run has returned.
  std::mutex m_runLock;
  bool m_inRun = false;
};
