#include "driver/ci/Physical.h"

#include "driver/ci/CIDriver.h"
#include "driver/ci/CisCheck.h"
#include "driver/ci/Driver.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/CiTrace.h"

namespace {
constexpr DWORD kStateTimeoutMs = 4000;
constexpr DWORD kSettleMs = 300;
// The module reset line is held this long, and the module given as long again after it.
constexpr DWORD kResetMs = 500;
// A module may stay busy this long during a write; it is tried again each round meanwhile.
constexpr DWORD kBusyLimitMs = 4000;
constexpr WORD kCisBytes = 512;
constexpr size_t kMaxPending = 16;
constexpr BYTE kRouteToLink = CiRoute(CI_TASK_PHYSICAL, CI_TASK_LINK);
// Back-off between bring-ups of a module that keeps failing: none for the first retry, then
// 1 s doubling up to 30 s; a module that stayed connected for a minute starts afresh.
constexpr DWORD kRetryFirstMs = 1000;
constexpr DWORD kRetryMaxMs = 30000;
constexpr DWORD kStableMs = 60000;

DWORD Backoff(unsigned attempts) {
  if (attempts == 0) return 0;
  DWORD delay = kRetryFirstMs << (attempts > 6 ? 5 : attempts - 1);
  return delay < kRetryMaxMs ? delay : kRetryMaxMs;
}
}  // namespace

int CPhysical::PHYSICAL_Init() {
  if (!m_owner.Itc().ITC_Init()) {
    m_owner.CI_Error("ERROR::ITC_Init(PHYSICAL)");
    return -1;
  }
  if (PHYS_DRVOpen() != 1) {
    m_owner.CI_Error("ERROR::PHYS_DRVOpen()");
    return -2;
  }
  m_entryState = ENTRY_FREE;
  m_entrySlotId = 0;
  CI_TRACE("PHYSICAL::init complete   ");
  return 1;
}

int CPhysical::PHYS_DRVOpen() {
  m_command = 0;
  m_startTime = 0;
  m_pnpState = PNP_NO_MODULE;
  m_waiting = false;
  m_slot.status = SLOT_IDLE;
  m_slot.pending.clear();
  m_busyWrite = BusyWrite{};
  m_slot.bufferSize = 0;
  m_slot.handle = m_owner.Driver().DRV_Open(0);
  m_open = true;
  if (m_slot.handle < 0) return -1;
  CI_TRACE("PHYSDRV Open PHYSICAL low level driver for slot %x", m_slot.handle);
  return 1;
}

void CPhysical::PHYSICAL_End() { PHYS_DRVClose(); }

void CPhysical::PHYS_DRVClose() {
  if (!m_open) return;
  m_open = false;
  if (m_slot.handle > 0) m_owner.Driver().DRV_Close(m_slot.handle);
  m_slot.handle = -1;
  m_slot.pending.clear();
  m_busyWrite = BusyWrite{};
}

int CPhysical::PHYS_ReadByte(int slot, BYTE reg, BYTE& value) {
  if (m_pnpState == PNP_NO_MODULE) return 1;
  DrvIoctlRecord record;
  record.address = reg;
  record.data = &value;
  if (m_owner.Driver().DRV_Ioctl(slot, DRV_READ_REG, record) < 0) {
    m_slot.status = SLOT_IDLE;
    m_owner.CI_Error("PHYS_ReadByte:DRV_Ioctl failed");
    return 1;
  }
  return 0;
}

int CPhysical::PHYS_WriteByte(int slot, BYTE reg, BYTE value) {
  if (m_pnpState == PNP_NO_MODULE) return 1;
  DrvIoctlRecord record;
  record.address = reg;
  record.data = &value;
  if (m_owner.Driver().DRV_Ioctl(slot, DRV_WRITE_REG, record) < 0) {
    m_slot.status = SLOT_IDLE;
    return 1;
  }
  return 0;
}

int CPhysical::PHYS_Card(int slot) {
  DrvIoctlRecord record;
  record.operation = 1;
  int result = m_owner.Driver().DRV_Ioctl(slot, DRV_CARD_DETECT, record);
  return (result > 0 && record.value != 0) ? 0 : 1;
}

// The raw status, unmasked: the 0xFF test (nothing answering) looks at all of it.
int CPhysical::ReadStatus(BYTE& raw) { return PHYS_ReadByte(m_slot.handle, CI_REG_COMSTAT, raw); }

int CPhysical::Command(BYTE set, BYTE clear) {
  m_command = static_cast<BYTE>((m_command | set) & ~clear);
  return PHYS_WriteByte(m_slot.handle, CI_REG_COMSTAT, m_command);
}

int CPhysical::PHYS_ReceiveData(int slot, std::vector<BYTE>& buffer, bool usePending) {
  if (m_slot.status == SLOT_IDLE) {
    CI_TRACE("slot in idle state");
    return PH_ERROR;
  }
  if (m_pnpState != PNP_READ_SIZE && m_pnpState != PNP_READY) return PH_ERROR;
  if (usePending && !m_slot.pending.empty()) {
    buffer = std::move(m_slot.pending.front());
    m_slot.pending.pop_front();
    return PH_OK;
  }
  BYTE raw = 0;
  if (ReadStatus(raw) != 0) return PH_ERROR;
  if ((raw & CI_STA_DA) == 0) return PH_NO_DATA;
  BYTE sizeLow = 0;
  BYTE sizeHigh = 0;
  if (PHYS_ReadByte(slot, CI_REG_SIZE_LOW, sizeLow) != 0) return PH_ERROR;
  if (PHYS_ReadByte(slot, CI_REG_SIZE_HIGH, sizeHigh) != 0) return PH_ERROR;
  WORD length = static_cast<WORD>(sizeHigh * 256 + sizeLow);
  if (length == 0xFFFF || length > CI_MAX_BUFFER || m_pnpState == PNP_NO_MODULE) {
    m_owner.CI_Error("PHYS_ReceiveData: refused size 0x%X", length);
    return PH_ERROR;
  }
  buffer.assign(length, 0);
  int read = length ? m_owner.Driver().DRV_Read(slot, length, buffer.data()) : 0;
  if (read != length) {
    m_owner.CI_Error("ERROR:DRV_Read don't returns requested buffersize %d (read = %d)", length,
                     read);
    buffer.clear();
    return PH_ERROR;
  }
  if (ReadStatus(raw) != 0) return PH_ERROR;
  if (raw & CI_STA_RE) {
    m_owner.CI_Error("\nPHYS_ReceiveData : RE not 0 after reading data");
    return PH_ERROR;
  }
  return PH_OK;
}

void CPhysical::StorePending(std::vector<BYTE>&& lpdu) {
  if (m_slot.pending.size() >= kMaxPending) {
    m_owner.CI_Error("PHYS_SendData: pending list full, LPDU of %zu bytes dropped", lpdu.size());
    return;
  }
  m_slot.pending.push_back(std::move(lpdu));
}

int CPhysical::PHYS_SendData(int slot, const BYTE* data, WORD length) {
  if (m_slot.status == SLOT_IDLE) return PH_ERROR;
  BYTE raw = 0;
  if (ReadStatus(raw) != 0) return PH_ERROR;
  if (raw == 0xFF) {  // nobody answers: a module that lost its configuration takes no data
    m_owner.CI_Error("PHYS_SendData: status 0xFF, no module answering");
    return PH_ERROR;
  }
  if (raw & CI_STA_DA) {
    // The module has an LPDU waiting: fetch it first and deliver it with the next poll.
    std::vector<BYTE> waiting;
    if (PHYS_ReceiveData(slot, waiting, false) == PH_OK) StorePending(std::move(waiting));
  }
  if (Command(CI_CMD_HC, 0) != 0) return PH_ERROR;
  if (ReadStatus(raw) != 0) return PH_ERROR;
  if ((raw & CI_STA_FR) == 0) {
    Command(0, CI_CMD_HC);
    CI_TRACE("\nPHYS_SendData : CAM busy");
    return PH_BUSY;
  }
  if (PHYS_WriteByte(slot, CI_REG_SIZE_LOW, length & 0xFF) != 0) return PH_ERROR;
  if (PHYS_WriteByte(slot, CI_REG_SIZE_HIGH, length >> 8) != 0) return PH_ERROR;
  if (m_owner.Driver().DRV_Write(slot, length, data) != length) {
    Command(0, CI_CMD_HC);
    return PH_ERROR;
  }
  if (ReadStatus(raw) != 0) return PH_ERROR;
  if (raw & CI_STA_WE) {
    m_owner.CI_Error("ERROR::PHYS_ReadByte:WE not down ");
    return Command(0, CI_CMD_HC) == 0 ? PH_WE_SET : PH_ERROR;
  }
  return Command(0, CI_CMD_HC) == 0 ? PH_OK : PH_ERROR;
}

// One try; a busy module's LPDU waits in m_busyWrite for the next rounds (RetryBusyWrite),
// so no caller of the stack waits on the module.
int CPhysical::PHYS_DRVWrite(int slotId, const BYTE* data, WORD length) {
  if (slotId != m_slot.handle) return PH_ERROR;
  return PHYS_SendData(slotId, data, length);
}

void CPhysical::RetryBusyWrite() {
  if (!m_busyWrite.active) return;
  int result = PHYS_DRVWrite(m_busyWrite.slotId, m_busyWrite.data.data(),
                             static_cast<WORD>(m_busyWrite.data.size()));
  if (result == PH_BUSY) {
    if (static_cast<int32_t>(m_owner.Itc().ITC_GetTime() - m_busyWrite.until) < 0) return;
    m_owner.CI_Error("PHYSDRV::PHYS_DRVWrite : BUSY - timeout");
  }
  m_busyWrite.active = false;
  AnswerWrite(m_busyWrite.slotId, result == PH_OK);
}

int CPhysical::PHYS_CIS(int slot) {
  std::vector<BYTE> cis(kCisBytes, 0);
  DrvIoctlRecord record;
  record.address = 0;
  record.length = kCisBytes;
  record.data = cis.data();
  if (m_owner.Driver().DRV_Ioctl(slot, DRV_READ_ATTR, record) < 0) {
    m_owner.CI_Error("ERROR reading CIS (DRV_Ioctl)");
    return 6;
  }
  size_t count = record.count < kCisBytes ? record.count : kCisBytes;
  CisResult result;
  // An unreadable attribute memory fails the same way every round of the CIS state.
  CCisCheck check(cis.data(), count, [this](const char* text) { m_owner.CI_Error("%s", text); });
  if (!check.Check(result)) return 6;
  CI_TRACE("CIS OK:");
  BYTE cor = result.corValue;
  DrvIoctlRecord write;
  write.address = result.corAddress;
  write.length = 1;
  write.data = &cor;
  CI_TRACE("set COR [%x] to %x", result.corAddress, cor);
  if (m_owner.Driver().DRV_Ioctl(slot, DRV_WRITE_ATTR, write) < 0) {
    m_owner.CI_Error("ERROR writing COR");
    return 6;
  }
  BYTE back = 0;
  DrvIoctlRecord read;
  read.address = result.corAddress;
  read.length = 1;
  read.data = &back;
  m_owner.Driver().DRV_Ioctl(slot, DRV_READ_ATTR, read);
  CI_TRACE("COR = 0x%X", back);
  return 0;
}

// --- card manager ---

void CPhysical::PHYS_PnpManager() {
  DWORD now = m_owner.Itc().ITC_GetTime();
  if (static_cast<int32_t>(now - m_startTime) < 0) return;
  RetryBusyWrite();
  // The module is given time (after its insertion, during and after its reset, after its
  // COR): the rounds go on meanwhile, so nobody waits for the stack.
  if (m_waiting) {
    if (static_cast<int32_t>(now - m_waitUntil) < 0) return;
    m_waiting = false;
  }
  DWORD state = m_pnpState;
  DWORD next = state;
  // A module pulled while it is brought up: the next one starts afresh, without the back-off
  // its predecessor's failures built up.
  if (((state >= PNP_CIS && state <= PNP_WAIT_READY) || state == PNP_INSERTED) &&
      PHYS_Card(m_slot.handle) != 0) {
    CI_TRACE("CAM %d removed", m_slot.handle);
    ModuleGone();
    m_pnpState = PNP_NO_MODULE;
    return;
  }
  switch (state) {
    case PNP_NO_MODULE: next = PnpNoModule(); break;
    case PNP_INSERTED: next = PnpInserted(); break;
    case PNP_RESETTING: next = PnpResetting(); break;
    case PNP_CIS: next = PnpCis(); break;
    case PNP_RESET: next = PnpReset(); break;
    case PNP_WAIT_FREE: next = PnpWaitFree(); break;
    case PNP_READ_SIZE: next = PnpReadSize(); break;
    case PNP_WRITE_SIZE: next = PnpWriteSize(); break;
    case PNP_WAIT_READY: next = PnpWaitReady(); break;
    case PNP_READY: next = PnpReady(); break;
    case PNP_HALT: break;
    case PNP_RECOVER: next = PnpRecover(); break;
    default:
      m_owner.CI_Error("**** ERROR:PHYS_PnpManager:unknown state 0x%X ****", state);
      return;
  }
  // A state's time starts when its wait is over.
  if (next != state && next >= PNP_CIS && next <= PNP_WAIT_READY)
    m_deadline = (m_waiting ? m_waitUntil : now) + kStateTimeoutMs;
  m_pnpState = next;
}

void CPhysical::Wait(DWORD ms) {
  m_waiting = true;
  m_waitUntil = m_owner.Itc().ITC_GetTime() + ms;
}

void CPhysical::ResetLine(bool hold) {
  DrvIoctlRecord record;
  record.operation = DRV_CONTROL_RESET;
  record.value = hold ? 1 : 0;
  m_owner.Driver().DRV_Ioctl(m_slot.handle, DRV_CONTROL, record);
}

DWORD CPhysical::CheckTimeout() {
  DWORD now = m_owner.Itc().ITC_GetTime();
  if (static_cast<int32_t>(now - m_deadline) > 0) {
    m_owner.CI_Error("TIMEOUT in PHYS_CheckTimeout state %d", static_cast<int>(m_pnpState));
    return GiveUp();
  }
  return m_pnpState;
}

DWORD CPhysical::Fail(const char* text) {
  m_owner.CI_Error("%s", text);
  return GiveUp();
}

// The bring-up failed: back to "no module", whose next reset waits for the back-off.
DWORD CPhysical::GiveUp() {
  ScheduleAttempt();
  return PNP_NO_MODULE;
}

void CPhysical::ScheduleAttempt() {
  DWORD delay = Backoff(m_attempts);
  if (m_attempts < 32) ++m_attempts;
  m_holdOff = delay != 0;
  m_attemptAt = m_owner.Itc().ITC_GetTime() + delay;
  if (delay)
    CI_TRACE("PHYSICAL::PHYS_PnpManager : next attempt for slot %d in %u ms", m_slot.handle,
             delay);
}

bool CPhysical::HoldingOff() {
  DWORD now = m_owner.Itc().ITC_GetTime();
  if (m_holdOff && static_cast<int32_t>(now - m_attemptAt) < 0) return true;
  m_holdOff = false;
  return false;
}

// The slot is empty: a module put in next starts without back-off.
void CPhysical::ModuleGone() {
  m_attempts = 0;
  m_holdOff = false;
}

// The ready module stopped answering as it should (its registers read 0xFF after a reset of
// its own, it offered a unit over the buffer size, it took no data): it is brought up again
// from its CIS, as the card manager does after an insertion, but without the module reset.
void CPhysical::StartRecovery() {
  if (m_pnpState != PNP_READY) return;  // the card manager is at it already
  if (m_owner.Itc().ITC_GetTime() - m_connectedAt >= kStableMs) m_attempts = 0;
  m_slot.pending.clear();
  ScheduleAttempt();
  m_pnpState = PNP_RECOVER;
}

void CPhysical::RouteStream() {
  DrvIoctlRecord record;
  record.operation = DRV_CONTROL_TS_ROUTE;
  record.value = 1;
  m_owner.Driver().DRV_Ioctl(m_slot.handle, DRV_CONTROL, record);
}

DWORD CPhysical::PnpNoModule() {
  if (PHYS_Card(m_slot.handle) != 0) {
    ModuleGone();
    return PNP_NO_MODULE;
  }
  if (HoldingOff()) return PNP_NO_MODULE;
  Wait(kSettleMs);
  return PNP_INSERTED;
}

DWORD CPhysical::PnpInserted() {
  ResetLine(true);
  Wait(kResetMs);
  return PNP_RESETTING;
}

DWORD CPhysical::PnpResetting() {
  // The release makes the host front re-run CI_InitLib, which re-initialises this object too
  // (and ends its wait): the wait for the module starts after it.
  ResetLine(false);
  Wait(kResetMs + kSettleMs);
  CI_TRACE("CAM inserted in slot %d", m_slot.handle);
  m_slot.status = SLOT_INSERTED;
  return PNP_CIS;
}

DWORD CPhysical::PnpCis() {
  if (PHYS_CIS(m_slot.handle) != 0) return CheckTimeout();
  m_command = 0;
  Wait(kSettleMs);
  return PNP_RESET;
}

DWORD CPhysical::PnpReset() {
  BYTE raw = 0;
  // A module that does not answer yet (or any more) reads 0xFF; the state's deadline ends it.
  if (ReadStatus(raw) != 0 || raw == 0xFF) return CheckTimeout();
  if (ReadStatus(raw) != 0) return Fail("ERROR:PHYS_PnpManager::PHYS_ReadByte OFF_STA_REG ");
  if (Command(CI_CMD_RS, 0) != 0) return Fail("ERROR:PHYS_PnpManager::PHYS_WriteByte OFF_COM_REG set RS ");
  ReadStatus(raw);
  m_command = 0;
  if (PHYS_WriteByte(m_slot.handle, CI_REG_COMSTAT, m_command) != 0)
    return Fail("ERROR:PHYS_PnpManager::OFF_COM_REG down RS ");
  if (m_owner.ConfigWord(CI_CFG_TS_ROUTING) == 0) RouteStream();
  return PNP_WAIT_FREE;
}

DWORD CPhysical::PnpWaitFree() {
  BYTE raw = 0;
  if (ReadStatus(raw) != 0) return Fail("ERROR:PHYS_PnpManager::PHYS_ReadByte for FR test");
  if ((raw & CI_STA_FR) && raw != 0xFF) {
    if (Command(CI_CMD_SR, 0) != 0)
      return Fail("ERROR:PHYS_PnpManager::PHYS_WriteByte OFF_COM_REG set SR bit ");
    return PNP_READ_SIZE;
  }
  return CheckTimeout();
}

DWORD CPhysical::PnpReadSize() {
  std::vector<BYTE> work;
  int result = PHYS_ReceiveData(m_slot.handle, work, false);
  if (result == PH_ERROR) return Fail("ERROR:PHYS_PnpManager::PHYS_ReceiveData failed ");
  if (result != PH_OK) return CheckTimeout();
  DWORD size = work.size() >= 2 ? work[0] * 256u + work[1] : 0;
  if (size == 0) {
    m_owner.CI_Error("ERROR::buffersize= 0x%x ", size);
    return GiveUp();
  }
  m_slot.bufferSize = size;
  if (Command(0, CI_CMD_SR) != 0)
    return Fail("ERROR:PHYS_PnpManager::down SR bit from Command register");
  if (Command(CI_CMD_SW, 0) != 0)
    return Fail("ERROR:PHYS_PnpManager::set SW bit from Command register");
  return PNP_WRITE_SIZE;
}

DWORD CPhysical::PnpWriteSize() {
  if (m_slot.bufferSize > CI_MAX_BUFFER) m_slot.bufferSize = CI_MAX_BUFFER;
  BYTE size[2] = {static_cast<BYTE>(m_slot.bufferSize >> 8),
                  static_cast<BYTE>(m_slot.bufferSize & 0xFF)};
  int result = PHYS_SendData(m_slot.handle, size, 2);
  if (result == PH_OK) {
    if (Command(0, CI_CMD_SW) != 0)
      return Fail("ERROR:PHYS_PnpManager::down SW bit from Command register");
    return PNP_WAIT_READY;
  }
  if (result == PH_ERROR) return GiveUp();
  return CheckTimeout();
}

DWORD CPhysical::PnpWaitReady() {
  BYTE raw = 0;
  if (ReadStatus(raw) != 0)
    return Fail("ERROR:PHYS_PnpManager::wait for module is free PHYS_ReadByte ");
  if ((raw & CI_STA_FR) && raw != 0xFF) {
    CI_TRACE("PHYSICAL::PHYS_InitModule : the module %x is initialized ", m_slot.handle);
    if (m_owner.ConfigWord(CI_CFG_TS_ROUTING) == 1) RouteStream();
    return PNP_READY;
  }
  return CheckTimeout();
}

DWORD CPhysical::PnpReady() {
  if (PHYS_Card(m_slot.handle) == 0) return PNP_READY;
  CI_TRACE("CAM %d removed", m_slot.handle);
  ModuleGone();
  return PNP_NO_MODULE;
}

DWORD CPhysical::PnpRecover() {
  if (PHYS_Card(m_slot.handle) != 0) {
    CI_TRACE("CAM %d removed", m_slot.handle);
    ModuleGone();
    return PNP_NO_MODULE;
  }
  if (HoldingOff()) return PNP_RECOVER;
  CI_TRACE("PHYSICAL::PHYS_PnpManager : initialising the module in slot %d again", m_slot.handle);
  m_slot.status = SLOT_INSERTED;
  return PNP_CIS;
}

// --- messages and polls ---

int CPhysical::PHYSICAL_ProcessMsg(int eventType, BYTE, ITC_Msg* msg) {
  if (eventType == 1) {
    if (msg) Dispatch(nullptr, msg);
    return 0;
  }
  Event event;
  if (Poll(event)) Dispatch(&event, nullptr);
  return 0;
}

bool CPhysical::Poll(Event& event) {
  event.slotId = static_cast<WORD>(m_slot.handle);
  if (m_slot.status == SLOT_CONNECTED) {
    int result = PHYS_ReceiveData(m_slot.handle, event.data, true);
    if (result == PH_OK) {
      event.code = EV_DATA;
      return true;
    }
    if (result == PH_ERROR) {
      m_slot.status = SLOT_LOST;
      event.code = EV_LOST;
      CI_TRACE("PHYS_ReceiveData returns W_SEACH ");
      StartRecovery();
      return true;
    }
    return false;
  }
  if (m_pnpState != PNP_READY) return false;
  event.code = EV_INITIALISED;
  event.bufferSize = static_cast<WORD>(m_slot.bufferSize);
  m_slot.status = SLOT_CONNECTED;
  m_connectedAt = m_owner.Itc().ITC_GetTime();
  m_owner.CI_FlushErrors();  // whatever went wrong before is over: its counts go out
  CI_TRACE("PHYS_InitModule initialised slot %x ", m_slot.handle);
  return true;
}

void CPhysical::Dispatch(Event* event, ITC_Msg* msg) {
  if (msg && msg->code != LN_LPDU && msg->code != LN_RESET) {
    m_owner.CI_Error("PHYSICAL::PHYSICAL_State : Unknown message is ignored 0x%x", msg->code);
    return;
  }
  if (event && event->code != EV_INITIALISED && event->code != EV_DATA && event->code != EV_LOST) {
    m_owner.CI_Error("PHYSICAL::PHYSICAL_State : Unknown event is ignored 0x%x", event->code);
    return;
  }
  WORD slotId = event ? event->slotId : msg->slotId;
  if (event && event->code == EV_INITIALISED) {
    if (m_entryState != ENTRY_FREE && m_entrySlotId == slotId) return;  // already held
    m_entryState = ENTRY_IDLE;
    m_entrySlotId = slotId;
  }
  BYTE state = ENTRY_FREE;
  if (m_entryState != ENTRY_FREE && m_entrySlotId == slotId) state = m_entryState;
  switch (state) {
    case ENTRY_IDLE: Idle(event, msg); break;
    case ENTRY_CONNECTED: Connected(event, msg); break;
    default:
      m_owner.CI_Error("LINK::PHYSICAL_Action : Unknown state %d", state);
      break;
  }
}

bool CPhysical::SendToLink(ITC_Msg&& msg) {
  return m_owner.Itc().ITC_MsgSend(kRouteToLink, std::move(msg)) != 0;
}

void CPhysical::ProtocolError(int code, BYTE state) {
  m_owner.CI_Error("PHYSICAL::PHYSICAL_Idle : protocol error . event %d received in %d state",
                   code, state);
}

void CPhysical::Idle(Event* event, ITC_Msg* msg) {
  if (!event || event->code != EV_INITIALISED) {
    ProtocolError(event ? event->code : msg->code, ENTRY_IDLE);
    return;
  }
  ITC_Msg connect;
  connect.code = LN_CONNECT;
  connect.length = 6;
  connect.slotId = event->slotId;
  connect.status = 1;
  connect.bufferSize = event->bufferSize;
  if (SendToLink(std::move(connect))) {
    m_entryState = ENTRY_CONNECTED;
    return;
  }
  m_owner.CI_Error("PHYSICAL::PHYSICAL_Idle : Can't send the LN_CONNECT for %d slot to LINK Task",
                   event->slotId);
  m_entryState = ENTRY_FREE;
}

void CPhysical::Connected(Event* event, ITC_Msg* msg) {
  if (msg) {
    if (msg->code == LN_RESET) {
      Lose(msg->slotId);
    } else {
      WriteLpdu(*msg);
    }
    return;
  }
  if (event->code == EV_DATA) {
    ITC_Msg lpdu;
    lpdu.code = LN_LPDU;
    lpdu.length = 8;
    lpdu.slotId = event->slotId;
    lpdu.data = std::move(event->data);
    if (!SendToLink(std::move(lpdu)))
      m_owner.CI_Error(
          "PHYSICAL::PHYSICAL_Connected : Can't send the LPDU for %d slot to LINK Task",
          event->slotId);
    return;
  }
  if (event->code == EV_LOST) {
    CI_TRACE("PHYSICAL_Connected:PH_EXTRACT slot %x", event->slotId);
    ITC_Msg disconnect;
    disconnect.code = LN_DISCONNECT;
    disconnect.length = 2;
    disconnect.slotId = event->slotId;
    if (!SendToLink(std::move(disconnect)))
      m_owner.CI_Error(
          "PHYSICAL::PHYSICAL_Connected : Can't send the LN_DISCONNECT for %d slot to LINK Task",
          event->slotId);
    m_entryState = ENTRY_FREE;
    return;
  }
  ProtocolError(event->code, ENTRY_CONNECTED);
}

// An LPDU of the link task. A failed write is reported, so the link can send it again or give
// the module up instead of waiting for an acknowledgement that never comes.
void CPhysical::WriteLpdu(ITC_Msg& msg) {
  WORD slotId = msg.slotId;
  int result = PHYS_DRVWrite(slotId, msg.data.data(), static_cast<WORD>(msg.data.size()));
  if (result == PH_BUSY) {
    // The link sends nothing more before this one is answered.
    m_busyWrite = BusyWrite{true, slotId, std::move(msg.data),
                            m_owner.Itc().ITC_GetTime() + kBusyLimitMs};
    return;
  }
  AnswerWrite(slotId, result == PH_OK);
}

void CPhysical::AnswerWrite(WORD slotId, bool written) {
  ITC_Msg answer;
  answer.code = written ? LN_ACK : LN_WRITE_ERROR;
  answer.length = 2;
  answer.slotId = slotId;
  if (!SendToLink(std::move(answer)))
    m_owner.CI_Error("PHYSICAL::PHYSICAL_Connected : Can't send the %s for %d slot to LINK Task",
                     written ? "LN_ACK" : "LN_WRITE_ERROR", slotId);
}

// The link gave the module up: the connection ends as for a module lost by the poll, and the
// module is brought up again.
void CPhysical::Lose(WORD slotId) {
  m_owner.CI_Error("PHYSICAL::PHYSICAL_Connected : module in slot %d takes no data, dropped",
                   slotId);
  m_slot.status = SLOT_LOST;
  m_busyWrite = BusyWrite{};
  StartRecovery();
  Event lost;
  lost.code = EV_LOST;
  lost.slotId = slotId;
  Connected(&lost, nullptr);
}
