#include "driver/RemoteControl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLUsb2.h"
#include "foundation/Trace.h"
#include "platform/devices/ControlCodes.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/threads/ArrivalTick.h"

// What the receiving thread uses. It lives as long as the object or its thread, whichever is
// longer, so a thread that Stop gave up never reaches into a deleted object.
struct CRemoteControl::Shared {
  platform::DeviceEvent event{platform::DeviceEventKind::Counting};
  std::mutex lock;  // state changes, thread, callback, exit code, late threads
  std::condition_variable changed;
  std::atomic<int> state{STATE_STOPPED};  // polled without the lock
  bool hasThread = false;
  std::thread::id threadId;
  int exitCode = 0;
  int lateThreads = 0;  // given-up threads that have not ended yet
  BDAAPI_IR_CALLBACK callback = nullptr;
  void* userData = nullptr;
  // Held around each device request of the thread; taken before `lock`.
  std::mutex deviceLock;
  CIOCTLMrl2* pci = nullptr;
  CIOCTLUsb2* usb = nullptr;
};

namespace {

using Shared = CRemoteControl::Shared;

// One word from the device; true with a whole code.
bool ReadOne(Shared& s, uint16_t* previous, uint32_t* code) {
  std::lock_guard<std::mutex> guard(s.deviceLock);
  if (s.pci) {
    // A failed read gives 0, which the pairing takes like any other word.
    uint16_t word = s.pci->DebiReadWord(platform::ctl::kDebiLogic);
    BOOL paired = CRemoteControl::PairWords(*previous, word, code);
    *previous = word;
    return paired;
  }
  return s.usb && s.usb->ReadIrCode(code);
}

void Deliver(Shared& s, uint32_t code, uint32_t arrived) {
  BDAAPI_IR_CALLBACK callback;
  void* userData;
  {
    // Decided under the lock: once Stop has asked the thread to end, no callback begins.
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.state != CRemoteControl::STATE_RUNNING || !s.callback) return;
    callback = s.callback;
    userData = s.userData;
  }
  platform::ScopedArrivalTick arrival(arrived);
  callback(userData, &code);  // the pointer is valid during the call only
}

void ReadCode(Shared& s) {
  uint16_t previous = 0;
  while (s.state == CRemoteControl::STATE_RUNNING) {
    // The driver signals each word as it comes: the signal's time is the word's arrival.
    uint32_t arrived = 0;
    if (s.event.Wait(INFINITE_WAIT, &arrived) != platform::WaitResult::Signaled) {
      TraceErr("CRemoteControl::ReadCode() waiting for the IR event failed!");
      return;
    }
    if (s.state != CRemoteControl::STATE_RUNNING) return;
    uint32_t code = 0;
    if (ReadOne(s, &previous, &code)) Deliver(s, code, arrived);
  }
}

void ThreadProc(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  ReadCode(s);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.hasThread && s.threadId == std::this_thread::get_id()) {
    s.hasThread = false;
    s.state = CRemoteControl::STATE_STOPPED;
    s.exitCode = CRemoteControl::EXIT_NORMAL;
  } else {
    --s.lateThreads;  // Stop gave this thread up before
  }
  s.changed.notify_all();
}

// After this the thread finds neither device nor callback; a device request in progress ends
// first, since the device object may be freed as soon as Stop returns.
void ClearAccess(Shared& s) {
  std::lock_guard<std::mutex> deviceGuard(s.deviceLock);
  std::lock_guard<std::mutex> guard(s.lock);
  s.pci = nullptr;
  s.usb = nullptr;
  s.callback = nullptr;
}

void GiveUp(Shared& s, DWORD timeoutMs) {
  ClearAccess(s);
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.hasThread) return;  // it ended meanwhile
  s.hasThread = false;
  s.state = CRemoteControl::STATE_STOPPED;
  s.exitCode = CRemoteControl::EXIT_FORCED;
  ++s.lateThreads;
  TraceErr("CRemoteControl::Stop() thread did not end within %u ms, left to end on its own!",
           timeoutMs);
}

}  // namespace

CRemoteControl::CRemoteControl(CIOCTLMrl2* device, BDAAPI_IR_CALLBACK callback, void* userData)
    : m_shared(std::make_shared<Shared>()),
      m_pPciDevice(device),
      m_pUsbDevice(nullptr),
      m_callback(callback),
      m_userData(userData) {
  Init();
}

CRemoteControl::CRemoteControl(CIOCTLUsb2* device, BDAAPI_IR_CALLBACK callback, void* userData)
    : m_shared(std::make_shared<Shared>()),
      m_pPciDevice(nullptr),
      m_pUsbDevice(device),
      m_callback(callback),
      m_userData(userData) {
  Init();
}

CRemoteControl::~CRemoteControl() {
  EnableIR(FALSE);
  Stop(DESTRUCTOR_STOP_MS);
  JoinEndedThread();
}

void CRemoteControl::JoinEndedThread() {
  // Stop detaches a thread it gives up and one that stops itself, so a thread still here has
  // left its loop: joining it is quick, and its last reference to the shared state is gone.
  std::thread ended;
  {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    ended = std::move(m_thread);
  }
  if (ended.joinable()) ended.join();
}

void CRemoteControl::DetachThread() {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  if (m_thread.joinable()) m_thread.detach();
}

std::unique_ptr<ICardIrReceiver> CRemoteControl::Create(CIOCTLMrl2* pci, CIOCTLUsb2* usb,
                                                        BDAAPI_IR_CALLBACK callback,
                                                        void* userData) {
  if (pci) return std::make_unique<CRemoteControl>(pci, callback, userData);
  return std::make_unique<CRemoteControl>(usb, callback, userData);
}

void CRemoteControl::Init() {
  m_bOk = m_callback ? TRUE : FALSE;
  m_dwLastError = 0;
  if (!m_shared->event.IsValid()) {
    // Without the event there is nothing to wait on: no thread, no driver request.
    m_bOk = FALSE;
    m_dwLastError = static_cast<DWORD>(m_shared->event.Error());
    TraceErr("CRemoteControl::Init() cannot create the IR event: %s",
             strerror(m_shared->event.Error()));
    return;
  }
  if (!Start()) m_bOk = FALSE;
  if (!EnableIR(TRUE)) m_bOk = FALSE;
}

BOOL CRemoteControl::EnableIR(BOOL on) {
  uint32_t event = on ? m_shared->event.Id() : 0;
  if (m_pPciDevice) return m_pPciDevice->SetIrEvent(event);
  if (m_pUsbDevice) return m_pUsbDevice->SetIrEvent(on, event);
  return FALSE;
}

BOOL CRemoteControl::Start() {
  Shared& s = *m_shared;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.state != STATE_STOPPED) return FALSE;
  }
  JoinEndedThread();  // one that ended by itself
  std::lock_guard<std::mutex> deviceGuard(s.deviceLock);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.state != STATE_STOPPED) return FALSE;
  if (s.lateThreads > 0) {
    TraceErr("CRemoteControl::Start() refused: a given-up thread still runs!");
    return FALSE;
  }
  s.pci = m_pPciDevice;
  s.usb = m_pUsbDevice;
  s.callback = m_callback;
  s.userData = m_userData;
  s.state = STATE_RUNNING;
  try {
    m_thread = std::thread(ThreadProc, m_shared);
    s.threadId = m_thread.get_id();
  } catch (const std::system_error&) {
    s.state = STATE_STOPPED;
    return FALSE;
  }
  s.hasThread = true;
  return TRUE;
}

BOOL CRemoteControl::Stop(DWORD timeoutMs) {
  Shared& s = *m_shared;
  bool self;
  {
    std::unique_lock<std::mutex> lock(s.lock);
    self = s.hasThread && s.threadId == std::this_thread::get_id();
    if (s.state != STATE_RUNNING) {
      // The thread asked itself to stop and may still be in its callback: the caller may rely
      // on its end as after a stop of its own.
      if (s.state == STATE_STOP_REQUESTED && !self)
        s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return !s.hasThread; });
      return FALSE;
    }
    s.state = STATE_STOP_REQUESTED;
  }
  s.event.Set();  // wakes the wait
  if (self) {
    // The thread ends when the callback that called this returns.
    ClearAccess(s);
    DetachThread();
    return TRUE;
  }
  bool ended;
  {
    std::unique_lock<std::mutex> lock(s.lock);
    ended = s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return !s.hasThread; });
  }
  if (ended) {
    JoinEndedThread();
  } else {
    GiveUp(s, timeoutMs);
    DetachThread();
  }
  return TRUE;
}

BOOL CRemoteControl::IsRunning() const { return m_shared->state == STATE_RUNNING; }

int CRemoteControl::GetState() const { return m_shared->state; }

int CRemoteControl::GetExitCode() const {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  return m_shared->exitCode;
}

BOOL CRemoteControl::PairWords(uint16_t previous, uint16_t word, uint32_t* code) {
  if (!(previous & 0x4000) || (word & 0x4000) || ((previous ^ word) & 0x8000)) return FALSE;
  *code = 0x3000 | (((word >> 8) & 0x3Fu) << 6) | ((previous >> 8) & 0x3Fu);
  return TRUE;
}
