/*
 * Turns changes of a shared registry key into callbacks on a worker thread. The starting thread
 * opens the key, arms the notification and starts Run, which sleeps on the event and makes one
 * pass per wake-up. A pass repeatedly picks one command under the mailbox lock, overwrites it with
 * the consumed marker, releases the lock and only then delivers it; markers are deleted once no
 * command is left. Whatever fails on the way sets m_retryPending, which turns the next endless
 * wait into a timed one. The key and the event are released only while no Run is active.
 */
#include "foundation/system/CmdLineProcess.h"

#include <cstring>
#include <vector>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"

using platform::RegKey;
using platform::RegResult;
using platform::RegRoot;

namespace {

constexpr const char* kMailboxKey = "SOFTWARE\\Korvalen\\Lumivox\\CmdLine";
constexpr const char* kEventName = "TelvanaRegistryNotifyEvent";

// Shared by all readers of the process and atomic, since it may be replaced while a worker is
// delivering.
std::atomic<RegistryCallback> g_RegistryCallback{nullptr};

void TraceTimerAndMsg(const std::string& text) {
  TraceTimer("%s", text.c_str());
  TraceMsg("%s", text.c_str());
}

bool IsTelvana(const char* productKey) {
  return productKey && std::strcmp(productKey, kProductTelvana) == 0;
}

// A mailbox value as it is stored.
enum class Raw { Missing, Text, TooLong, NotText, Error };

Raw ReadRaw(const RegKey& key, int slot, std::string& text) {
  // Room for 519 characters and the terminator, 520 bytes; a longer value comes back as
  // REG_MORE_DATA and is reported as TooLong, not cut.
  std::vector<char> buffer(kMailboxMaxCommand + 1);
  DWORD type = 0, size = static_cast<DWORD>(buffer.size());
  RegResult r = key.QueryValue(std::to_string(slot), &type, buffer.data(), &size);
  if (r == platform::REG_NOT_FOUND) return Raw::Missing;
  if (r == platform::REG_MORE_DATA) return Raw::TooLong;
  if (r != platform::REG_OK) return Raw::Error;
  if (type != platform::REG_TYPE_SZ && type != platform::REG_TYPE_EXPAND_SZ) return Raw::NotText;
  // The stored bytes need not end in a terminator, so the search for it is bounded by the size
  // read.
  text.assign(buffer.data(), strnlen(buffer.data(), size));
  return Raw::Text;
}

// Marks Run as active, for a stop that gave the worker up.
class RunScope {
 public:
  // The flag is set and cleared under the caller's mutex, so that the start and stop code, which
  // read it under the same mutex, see whether Run is active even after the thread state has gone
  // back to stopped.
  RunScope(std::mutex& lock, bool& inRun) : m_lock(lock), m_inRun(inRun) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_inRun = true;
  }
  ~RunScope() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_inRun = false;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  std::mutex& m_lock;
  bool& m_inRun;
};

}  // namespace

CCmdLineProcess::CCmdLineProcess() = default;

CCmdLineProcess::~CCmdLineProcess() {
  // The order matters: this sets m_bStop and wakes the worker, but keeps the key and the event if
  // Run is still active. They are released at the end, when no thread can use them.
  StopRegistryCheck();
  // A worker given up by the stop may still be in Run: the members go after it has returned.
  StopAndWait(500);
  ReleaseResources();
}

BOOL CCmdLineProcess::GetRegistryKey(const char* productKey, std::string& keyPath) {
  keyPath.clear();
  if (!IsTelvana(productKey)) {
    TraceErr("CCmdLineProcess::GetRegistryKey() Unknow Product!");
    return FALSE;
  }
  keyPath = kMailboxKey;
  return TRUE;
}

BOOL CCmdLineProcess::Init(const char* productKey, std::string& eventName) {
  if (!IsTelvana(productKey)) {
    TraceErr("CCmdLineProcess::Init() Unknow Product!");
    return FALSE;
  }
  eventName = kEventName;
  return TRUE;
}

BOOL CCmdLineProcess::SetRegistryCallback(RegistryCallback callback) {
  g_RegistryCallback = callback;
  return TRUE;
}

void CCmdLineProcess::SetPauses(DWORD commandPauseMs, DWORD retryMs) {
  m_commandPauseMs = commandPauseMs;
  m_retryMs = retryMs;
}

BOOL CCmdLineProcess::StartRegistryCheck(const char* keyPath, const char* eventName,
                                         WORD deviceType, WORD deviceIndex) {
  if (!keyPath || !*keyPath) {
    TraceTimer("CCmdLineProcess::StartRegistryCheck() lpstrRegistryKey = NULL");
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(m_runLock);
    // Both tests are needed: after a forced stop IsRunning is already FALSE while the old Run may
    // still be using the members that are replaced below.
    if (IsRunning() || m_inRun) {
      TraceErr("CCmdLineProcess::StartRegistryCheck() the mailbox reader runs already!");
      return FALSE;
    }
  }
  ReleaseResources();
  m_wDeviceType = deviceType;
  m_wDeviceIndex = deviceIndex;
  m_strKeyPath = keyPath;
  m_strEventName = eventName ? eventName : "";
  {
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_pRegistryChangeEvent = std::make_shared<platform::Event>(true, false);
  }
  // Cleared before the thread exists, because Run reads both. m_retryPending must also come before
  // the arming in the next step, which may set it.
  m_bStop = false;
  m_retryPending = false;
  // The result is not checked: a failure sets m_retryPending, so the first wait of Run ends after
  // m_retryMs, 1000 ms by default, and the arming is tried again there.
  SetRegistryNotifyOn();
  return Start(THREAD_PRIORITY_NORMAL);
}

BOOL CCmdLineProcess::StopRegistryCheck() {
  // The flag goes before the event, so the worker that wakes finds it set and leaves instead of
  // starting a pass. It also ends a pass between two commands.
  m_bStop = true;
  if (auto event = ChangeEvent()) event->Set();
  Stop(500);
  bool inRun;
  {
    std::lock_guard<std::mutex> guard(m_runLock);
    inRun = m_inRun;
  }
  // A worker given up by Stop (or a stop asked from the callback) may still use the key and
  // the event; they go when it has ended.
  if (!inRun) ReleaseResources();
  return TRUE;
}

BOOL CCmdLineProcess::TriggerRegistryCheck() {
  auto event = ChangeEvent();
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

// Hands out a shared copy taken under the lock, so a caller can go on using the event even if
// ReleaseResources drops the member meanwhile.
std::shared_ptr<platform::Event> CCmdLineProcess::ChangeEvent() const {
  std::lock_guard<std::mutex> guard(m_eventLock);
  return m_pRegistryChangeEvent;
}

void CCmdLineProcess::ReleaseResources() {
  m_hKey.Close();  // cancels the notification first, so it never sets a dropped event
  std::lock_guard<std::mutex> guard(m_eventLock);
  m_pRegistryChangeEvent.reset();
}

int CCmdLineProcess::Run() {
  // Covers every return below, so m_inRun falls back to false however the loop ends.
  RunScope scope(m_runLock, m_inRun);
  std::shared_ptr<platform::Event> event = ChangeEvent();
  while (event && IsRunning() && !m_bStop) {
    DWORD limit = m_retryPending ? m_retryMs.load() : INFINITE_WAIT;
    // An interrupted wait goes back to the loop condition, which decides whether to end. A wait
    // that timed out is treated like a set event and makes a full pass.
    if (event->Wait(limit) == platform::WaitResult::Interrupted) continue;
    if (!IsRunning() || m_bStop) {
      TraceTimer("+ + + Close RegistryChangeEvent Thread! + + +");
      return 0;
    }
    // Reset before re-arming and scan after it: a command written before the notification is
    // armed is found by the scan, one written after it sets the event again.
    event->Reset();
    // Cleared before the two calls below, as either may set it again for the next wait.
    m_retryPending = false;
    SetRegistryNotifyOn();
    CheckRegistryComanndos();
    TraceTimer("+ + + RegistryChangeEvent + + +");
  }
  TraceTimer("Exit the RegistryChangeEvent Thread!!!");
  return 0;
}

BOOL CCmdLineProcess::OpenRegistry() {
  // Each arming works on a freshly opened handle. A missing key is created, so that there is
  // something to watch before any writer has been there.
  m_hKey.Close();
  RegResult r = RegKey::Open(RegRoot::CurrentUser, m_strKeyPath, m_hKey);
  if (r == platform::REG_NOT_FOUND) {
    bool created = false;
    r = RegKey::Create(RegRoot::CurrentUser, m_strKeyPath, m_hKey, &created);
    if (r == platform::REG_OK && created)
      TraceTimer("CCmdLineProcess::OpenRegistry New Registrykey was created: %s",
                 m_strKeyPath.c_str());
  }
  if (r != platform::REG_OK) {
    TraceTimerAndMsg("CCmdLineProcess::OpenRegistry() Error in RegOpenKeyEx.");
    return FALSE;
  }
  return TRUE;
}

BOOL CCmdLineProcess::SetRegistryNotifyOn() {
  std::shared_ptr<platform::Event> event = ChangeEvent();
  if (!OpenRegistry() || !event) {
    TraceTimerAndMsg("CCmdLineProcess::SetRegistryNotifyOn() Error! Invalid Registryhandle");
    m_retryPending = true;
    return FALSE;
  }
  // The callback holds its own reference to the event, so a notification arriving late never
  // touches a freed one.
  if (m_hKey.NotifyChange([event] { event->Set(); }) != platform::REG_OK) {
    TraceErr("CCmdLineProcess::SetRegistryNotifyOn() change notification not armed: %s",
             m_strKeyPath.c_str());
    m_retryPending = true;
    return FALSE;
  }
  return TRUE;
}

void CCmdLineProcess::CheckRegistryComanndos() {
  // A pass that is already under way, or a reader without an event, is turned away before any slot
  // is read.
  if (m_bBusy || !ChangeEvent()) {
    TraceTimerAndMsg("CCmdLineProcess::CheckRegistryComanndos() Invalid Pointer");
    return;
  }
  m_bBusy = true;
  std::string command;
  Take take = Take::Nothing;
  // The stop tests come first, so no further command is consumed once a stop is asked; commands
  // not yet taken stay in the mailbox.
  while (!m_bStop && !platform::StopRequested() &&
         (take = GetCommandLine(command)) == Take::Command)
    Deliver(command);
  // On Retry the markers are left for the later pass. After a stop they stay too, and a later
  // reader's pass deletes them.
  if (take == Take::Retry)
    m_retryPending = true;
  else if (!m_bStop && !platform::StopRequested())
    DeleteAllRegistryKeys();
  m_bBusy = false;
}

void CCmdLineProcess::Deliver(const std::string& command) {
  CCmdLineParams params;
  // The slot is already consumed here, so a command that fails to parse is dropped, without
  // callback or pause.
  if (!ParseCmdLine(command.c_str(), params, FALSE, FALSE)) {
    TraceTimerAndMsg("CCmdLineProcess::CheckRegistryComanndos() Error in ParseCmdLine(" + command +
                     ")");
    return;
  }
  // Loaded once, so that a change to nullptr between the test and the call cannot lead to a null
  // call.
  if (RegistryCallback callback = g_RegistryCallback.load()) {
    TraceTimer("CCmdLineProcess::CheckRegistryComanndos() Send a new Event to MainFrame");
    callback(&params);
  } else {
    TraceTimer("CCmdLineProcess::CheckRegistryComanndos() g_RegistryCallback = NULL");
  }
  // The mailbox lock is not held during this pause, so other programs can work on the mailbox. A
  // stop request cuts the sleep short.
  platform::Sleep(m_commandPauseMs);
}

CCmdLineProcess::Take CCmdLineProcess::GetCommandLine(std::string& command) {
  Take result = Take::Nothing;
  // A look without the lock first: a pass that finds nothing to do writes nothing, so its own
  // lock does not wake this reader (or another) again.
  if (AnySlot(Slot::Ours, Slot::Invalid)) {
    if (!LockMailbox()) return Take::Retry;
    // Slots are read again under the lock, since another reader may have taken the command after
    // the first look. The loop ends at the first own command: with slot 1 for another receiver, 2
    // invalid and 3 ours, it skips 1, consumes 2 and returns 3. The next call begins at 1 again.
    for (int slot = 1; slot <= kMailboxSlots && result == Take::Nothing; ++slot) {
      std::string text, reason;
      Slot kind = ReadSlot(slot, text, &reason);
      if (kind == Slot::Invalid) {
        TraceWarning("CCmdLineProcess::GetCommandLine() value %d removed, %s: %s", slot,
                     reason.c_str(), text.c_str());
        if (!ConsumeSlot(slot)) result = Take::Retry;
      } else if (kind == Slot::Ours) {
        // The command is given out only once its marker is written. If that fails it stays in the
        // slot and is not delivered now, so it cannot run twice.
        result = ConsumeSlot(slot) ? Take::Command : Take::Retry;
        if (result == Take::Command) command = text;
      }
    }
    UnlockMailbox();
  }
  if (result == Take::Nothing)
    TraceTimer("CCmdLineProcess::GetCommandLine() failed! Give no valid Cmdline back!");
  return result;
}

CCmdLineProcess::Slot CCmdLineProcess::ReadSlot(int slot, std::string& text, std::string* reason) {
  text.clear();
  switch (ReadRaw(m_hKey, slot, text)) {
    case Raw::Missing:
      return Slot::Missing;
    case Raw::Error:
      if (reason)
        TraceErr("CCmdLineProcess::GetCommandLine() value %d of %s cannot be read", slot,
                 m_strKeyPath.c_str());
      // Unknown is neither taken nor consumed: the value stays as it is for a later pass.
      return Slot::Unknown;
    case Raw::TooLong:
      if (reason) *reason = "longer than 519 characters";
      return Slot::Invalid;
    case Raw::NotText:
      if (reason) *reason = "no text";
      return Slot::Invalid;
    case Raw::Text:
      break;
  }
  // Tested before parsing, or the marker would be judged as a command.
  if (text == kMailboxConsumed) return Slot::Consumed;
  return Classify(text, reason);
}

CCmdLineProcess::Slot CCmdLineProcess::Classify(const std::string& text, std::string* reason) {
  CCmdLineParams code;
  // The first parse serves the device numbers alone. Negative ones must be refused before
  // MatchesReceiver narrows them to WORD: -1 would become 65535 and match a receiver value of
  // 0xFFFF.
  if (!ParseCmdLine(text.c_str(), code, FALSE, TRUE) || code.GetDeviceType(0) < 0 ||
      code.GetDeviceIndex(0) < 0) {
    if (reason) *reason = "invalid device code";
    return Slot::Invalid;
  }
  CCmdLineParams full;
  if (!ParseCmdLine(text.c_str(), full, FALSE, FALSE)) {
    if (reason) {
      TraceTimerAndMsg("CCmdLineProcess::CheckRegistryComanndos() Error in ParseCmdLine(" + text +
                       ")");
      *reason = "malformed";
    }
    return Slot::Invalid;
  }
  if (full.m_strProductKey != kProductTelvana) {
    if (reason) *reason = "for another product";
    return Slot::Invalid;
  }
  // Both branches compare the same device pair; the one for work also traces a mismatch. A command
  // for another receiver is not Invalid, so it is left for the instance it belongs to.
  bool ours = reason ? IsValidCmdLine(text.c_str()) : MatchesReceiver(code);
  return ours ? Slot::Ours : Slot::OtherReceiver;
}

bool CCmdLineProcess::MatchesReceiver(CCmdLineParams& params) {
  return static_cast<WORD>(params.GetDeviceType(0)) == m_wDeviceType &&
         static_cast<WORD>(params.GetDeviceIndex(0)) == m_wDeviceIndex;
}

BOOL CCmdLineProcess::IsValidCmdLine(const char* text) {
  if (!text) {
    TraceErr("CCmdLineProcess::IsValidCmdLine: Invalid Pointer");
    return FALSE;
  }
  CCmdLineParams params;
  if (!ParseCmdLine(text, params, FALSE, TRUE))
    TraceTimer("CCmdLineProcess::IsValidCmdLine() ParseCmdLine() failed!");
  if (MatchesReceiver(params)) return TRUE;
  TraceTimer("CCmdLineProcess::IsValidCmdLine() No Valid Cmdline found! Other Hardware? Cmdline:");
  TraceTimer(": %s", text);
  return FALSE;
}

// Reads without lock and without the traces tied to a reason. The answer may be outdated at once,
// so callers that act on it read the slots again under the lock.
bool CCmdLineProcess::AnySlot(Slot wanted, Slot alsoWanted) {
  for (int slot = 1; slot <= kMailboxSlots; ++slot) {
    std::string text;
    Slot kind = ReadSlot(slot, text, nullptr);
    if (kind == wanted || kind == alsoWanted) return true;
  }
  return false;
}

bool CCmdLineProcess::ConsumeSlot(int slot) {
  const std::string marker = kMailboxConsumed;
  // The size includes the terminator: "xxx" is stored as 4 bytes.
  RegResult r = m_hKey.SetValue(std::to_string(slot), platform::REG_TYPE_SZ, marker.c_str(),
                                static_cast<DWORD>(marker.size() + 1));
  if (r == platform::REG_OK) return true;
  TraceErr("CCmdLineProcess::GetCommandLine() value %d of %s not consumed (error %d)", slot,
           m_strKeyPath.c_str(), r);
  return false;
}

void CCmdLineProcess::DeleteAllRegistryKeys() {
  // With no marker to delete it returns before taking the lock, whose write to the key would wake
  // the readers again.
  if (!AnySlot(Slot::Consumed, Slot::Consumed)) return;
  if (!LockMailbox()) {
    m_retryPending = true;
    return;
  }
  for (int slot = 1; slot <= kMailboxSlots; ++slot) {
    std::string text;
    // Checked again under the lock: a slot seen as consumed before may hold a new command by now,
    // which must not be deleted.
    if (ReadRaw(m_hKey, slot, text) != Raw::Text || text != kMailboxConsumed) continue;
    TraceTimer("CCmdLineProcess::DeleteAllRegistryKeys() Regkey: %s", m_strKeyPath.c_str());
    RegResult r = m_hKey.DeleteValue(std::to_string(slot));
    // A value that is already gone counts as deleted. Any other error keeps the loop going and
    // asks for another pass.
    if (r != platform::REG_OK && r != platform::REG_NOT_FOUND) {
      TraceErr("CCmdLineProcess::DeleteAllRegistryKeys() value %d not deleted (error %d)", slot, r);
      m_retryPending = true;
    }
  }
  UnlockMailbox();
}

bool CCmdLineProcess::LockMailbox() {
  if (CRegistry().Lock(m_strKeyPath.c_str(), TRUE)) return true;
  // Neither work nor unlock: the lock is another program's; the pass is tried again later.
  TraceWarning("CCmdLineProcess: mailbox lock of %s not free, the pass is tried again later",
               m_strKeyPath.c_str());
  return false;
}

// Call only after LockMailbox returned true, otherwise it would release a lock held by another
// program. The arguments must be the same as there, since each call uses a CRegistry object of its
// own.
void CCmdLineProcess::UnlockMailbox() { CRegistry().Unlock(m_strKeyPath.c_str(), TRUE); }
