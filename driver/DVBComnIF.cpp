// The host front's life: opening and closing, the worker that pumps the stack, and the MMI
// operations the application calls.
#include "driver/DVBComnIF.h"

#include <chrono>

#include "driver/BdaApi.h"
#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLUsb2.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"

namespace {

constexpr DWORD kWorkerStepMs = 10;
constexpr DWORD kStopLimitMs = 200;
constexpr DWORD kEnterMenuPauseMs = 200;
// Words 0 to 3 of the stack's configuration as this host runs it (word 3: CaPmtControl).
constexpr DWORD kHostConfig[4] = {1, 0, 1, 4};

std::unique_ptr<ICIHostFront> MakeHostFront(CIOCTLBase* device, const CIHostCallbacks& callbacks,
                                            BOOL usb) {
  return std::make_unique<CDVBComnIF>(device, callbacks, usb);
}

}  // namespace

void RegisterCIHostFront() { SetCIHostFrontFactory(&MakeHostFront); }

CDVBComnIF::CDVBComnIF(CIOCTLBase* device, const CIHostCallbacks& callbacks, BOOL usb,
                       CiEnvironment environment)
    : m_env(std::move(environment)), m_bUsb(usb ? TRUE : FALSE), m_callbacks(callbacks) {
  if (!m_env.sleep) m_env.sleep = [](DWORD ms) { platform::Sleep(ms); };
  if (m_bUsb)
    m_pIOCTLUsb2 = dynamic_cast<CIOCTLUsb2*>(device);
  else
    m_pIOCTLMrl2 = dynamic_cast<CIOCTLMrl2*>(device);
  if (device && !m_pIOCTLUsb2 && !m_pIOCTLMrl2)
    DrvApiError("CDVBComnIF: the device object is not the %s one", m_bUsb ? "USB" : "PCI");
  m_PMTTimer.SetTimeout(kPmtCheckMs);
  m_pCIDriver = std::make_unique<CCIDriver>(this, m_env);
}

CDVBComnIF::~CDVBComnIF() {
  Close();
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver.reset();
}

int CDVBComnIF::Open() {
  if (m_nWorkerState.load() != WORKER_STOPPED) Close();
  m_bClosing = false;
  // A Linux DVB adapter answers for its CA device; the cards' drivers do not know the request.
  uint32_t caFlags = 0;
  m_bCaLink = m_bUsb && m_pIOCTLUsb2 && m_pIOCTLUsb2->CaLinkInfo(&caFlags);
  if (m_bCaLink) {
    int result = OpenCaLink(caFlags);
    if (result != 0) return result;
  } else {
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    SetTimeoutClass(0, true);
    m_wAddressMode = 0;
    m_cControl = 0;
    ClearInterrupt(0xC0);
    int version = ReadLogicVersion();
    if (!m_pCIDriver->CI_InitLib()) {
      DrvApiError("CDVBComnIF::Open: CI_InitLib failed");
      return 6;
    }
    if (version < 0 || (version & 0xA0) != 0xA0) {
      DrvApiError("CDVBComnIF::Open: no CI logic on the card (version %d)", version);
      return 6;
    }
    // Set before the worker runs, so its first round sees the host's configuration.
    ApplyConfiguration();
  }
  if (!StartWorker()) {
    DrvApiError("CDVBComnIF::Open: the CI worker cannot start");
    return 6;
  }
  return 0;
}

void CDVBComnIF::ApplyConfiguration() {
  BYTE config[CI_CONFIG_SIZE];
  m_pCIDriver->CI_GetCiLibraryConfig(config);
  for (int word = 0; word < 4; ++word)
    for (int b = 0; b < 4; ++b) config[word * 4 + b] = static_cast<BYTE>(kHostConfig[word] >> (8 * b));
  m_pCIDriver->CI_SetCiLibraryConfig(config);
}

int CDVBComnIF::Close() {
  // Wakes the section waits of other threads' descrambling calls.
  m_bClosing = true;
  StopWorker();
  {
    // Waits for a descrambling call in progress to leave.
    std::lock_guard<std::mutex> pmt(m_pmtLock);
    m_PMTTimer.Enable(FALSE);
  }
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  // A reset the card manager began is not left holding the module.
  if (m_bResetHeld) {
    ModuleReset(false);
    m_bResetHeld = false;
  }
  SwitchVideoPort(0);
  return 0;
}

BOOL CDVBComnIF::StartWorker() {
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (m_nWorkerState.load() != WORKER_STOPPED) return FALSE;
  if (m_worker.joinable()) m_worker.join();  // a worker that ended by itself
  m_pWorkerInterrupt = std::make_unique<platform::Interrupt>();
  m_nWorkerState = WORKER_RUNNING;
  try {
    m_worker = std::thread([this, interrupt = m_pWorkerInterrupt.get()] {
      platform::ScopedInterrupt scope(interrupt);
      WorkerLoop();
    });
  } catch (const std::system_error&) {
    m_nWorkerState = WORKER_STOPPED;
    return FALSE;
  }
  return TRUE;
}

void CDVBComnIF::StopWorker() {
  std::unique_lock<std::mutex> guard(m_threadLock);
  if (!m_worker.joinable()) return;
  if (m_worker.get_id() == std::this_thread::get_id()) {
    // A host callback may not close the interface it is called from.
    TraceErr("CDVBComnIF::Close: called on the CI worker itself, refused");
    return;
  }
  if (m_nWorkerState.load() == WORKER_RUNNING) m_nWorkerState = WORKER_STOP;
  m_pWorkerInterrupt->Request();
  if (!m_workerEnded.wait_for(guard, std::chrono::milliseconds(kStopLimitMs),
                              [this] { return m_nWorkerState.load() == WORKER_STOPPED; })) {
    // Nothing may be freed under a running worker, so the wait goes on.
    TraceErr("CDVBComnIF::Close: the CI worker did not end within %u ms, waiting for it",
             kStopLimitMs);
    m_workerEnded.wait(guard, [this] { return m_nWorkerState.load() == WORKER_STOPPED; });
  }
  std::thread worker = std::move(m_worker);
  guard.unlock();
  worker.join();
}

void CDVBComnIF::WorkerLoop() {
  m_dwLastTick = platform::TickCount();
  while (m_nWorkerState.load() == WORKER_RUNNING) {
    PumpStack();
    platform::Sleep(kWorkerStepMs);
    std::unique_lock<std::mutex> pmt(m_pmtLock, std::try_to_lock);
    // Another thread that reads a PMT holds the lock; the check waits for a later round.
    if (pmt.owns_lock() && m_PMTTimer.IsElapsed()) {
      CheckSetPMT();
      m_PMTTimer.Restart();
    }
  }
  std::lock_guard<std::mutex> guard(m_threadLock);
  m_nWorkerState = WORKER_STOPPED;
  m_workerEnded.notify_all();
}

void CDVBComnIF::PumpStack() {
  DWORD now = platform::TickCount();
  m_dwClock += now - m_dwLastTick;
  m_dwLastTick = now;
  if (m_bReInit.load()) return;
  if (m_bCaLink) ServiceCaLink();
  {
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    m_pCIDriver->CI_MainLoop(m_dwClock);
  }
  if (m_bCaLink) SendCaTpdus();
}

// --- MMI operations ---

int CDVBComnIF::GetSlotStatus(int slot) {
  if (!m_pCIDriver) return 2;
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver->CI_GetSlotInfo(static_cast<BYTE>(slot + 1));
  return 0;
}

int CDVBComnIF::Answer(int slot, const char* text, int length) {
  if (!m_pCIDriver) return 2;
  if (length < 0 || length > 255 || (length > 0 && !text)) {
    DrvApiError("CDVBComnIF::Answer: answer of %d bytes refused", length);
    return 7;
  }
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver->CI_Answer(static_cast<BYTE>(slot + 1), text, static_cast<WORD>(length));
  return 0;
}

int CDVBComnIF::MenuAnswer(int slot, int choice) {
  if (!m_pCIDriver) return 2;
  // A choice is one byte on the wire; a larger number would choose another item.
  if (choice < 0 || choice > 255) {
    DrvApiError("CDVBComnIF::MenuAnswer: choice %d refused", choice);
    return 7;
  }
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver->CI_MenuAnswer(static_cast<BYTE>(slot + 1), static_cast<BYTE>(choice));
  return 0;
}

int CDVBComnIF::CloseMMI(int slot) {
  if (!m_pCIDriver) return 2;
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver->CI_CloseMMI(static_cast<BYTE>(slot + 1));
  return 0;
}

int CDVBComnIF::EnterMenu(int slot) {
  if (!m_pCIDriver) return 2;
  if (slot == 0 || slot == 1) CloseMMI(slot);
  // The module first takes the close of its old dialogue; the pause holds no lock.
  m_env.sleep(kEnterMenuPauseMs);
  std::lock_guard<std::recursive_mutex> stack(m_stackLock);
  m_pCIDriver->CI_EnterMenu(static_cast<BYTE>(slot + 1));
  return 0;
}
