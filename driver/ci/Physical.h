// The physical task: watches the one module slot, brings an inserted module up (reset, CIS
// check, COR write, buffer size negotiation), moves LPDUs between the module's data register
// and the link task, and reports insertion and removal.
//
// A module that fails while inserted (its registers read 0xFF after a reset of its own, it
// offers a unit over the buffer size, the link gives it up because it takes no data) is
// reported lost and brought up again from its CIS. Failed bring-ups and repeated losses wait
// longer each time before the next attempt, so a broken module costs little.
#pragma once

#include <deque>
#include <vector>

#include "driver/ci/CiDefs.h"

class CCIDriver;

class CPhysical {
 public:
  // Card-manager states.
  enum : DWORD {
    PNP_NO_MODULE = 0,
    PNP_CIS = 1,
    PNP_RESET = 2,
    PNP_WAIT_FREE = 3,
    PNP_READ_SIZE = 4,
    PNP_WRITE_SIZE = 5,
    PNP_WAIT_READY = 6,
    PNP_READY = 7,
    PNP_HALT = 8,
    PNP_RECOVER = 9,  // the ready module was lost: bring it up again once the back-off ends
    PNP_INSERTED = 10,   // a module came: it settles, then its reset line is raised
    PNP_RESETTING = 11,  // the reset line is held; its release re-initialises the stack
  };
  // Slot status values.
  enum : int { SLOT_IDLE = 1, SLOT_CONNECTED = 2, SLOT_LOST = 3, SLOT_INSERTED = 4 };
  // Results of PHYS_ReceiveData and PHYS_SendData.
  enum : int { PH_OK = 0, PH_ERROR = 1, PH_BUSY = 2, PH_NO_DATA = 3, PH_WE_SET = 4 };

  explicit CPhysical(CCIDriver& owner) : m_owner(owner) {}
  ~CPhysical() { PHYSICAL_End(); }
  CPhysical(const CPhysical&) = delete;
  CPhysical& operator=(const CPhysical&) = delete;

  int PHYSICAL_Init();
  int PHYS_DRVOpen();
  void PHYSICAL_End();
  void PHYS_DRVClose();

  // 0 on success, 1 on failure (the slot then turns idle).
  int PHYS_ReadByte(int slot, BYTE reg, BYTE& value);
  int PHYS_WriteByte(int slot, BYTE reg, BYTE value);
  // 0 when a module sits in the slot, else 1.
  int PHYS_Card(int slot);
  int PHYS_ReceiveData(int slot, std::vector<BYTE>& buffer, bool usePending);
  int PHYS_SendData(int slot, const BYTE* data, WORD length);
  // One try to write an LPDU: PH_OK, PH_BUSY or a failure. A busy module is tried again each
  // round, without waiting, for up to 4 s; then (or on a failure) the link hears
  // LN_WRITE_ERROR.
  int PHYS_DRVWrite(int slotId, const BYTE* data, WORD length);
  // 0 on success, 6 on failure.
  int PHYS_CIS(int slot);
  void PHYS_PnpManager();
  // eventType 1: a message of the link task; 0: poll the module.
  int PHYSICAL_ProcessMsg(int eventType, BYTE route, ITC_Msg* msg);

  void SetCardManagerStart(DWORD ms) { m_startTime = ms; }
  DWORD CardManagerState() const { return m_pnpState; }
  DWORD BufferSize() const { return m_slot.bufferSize; }
  size_t PendingCount() const { return m_slot.pending.size(); }

 private:
  struct Slot {
    int handle = -1;
    DWORD bufferSize = 0;
    int status = SLOT_IDLE;
    std::deque<std::vector<BYTE>> pending;  // LPDUs read while the host wanted to write
  };
  enum : BYTE { ENTRY_FREE = 1, ENTRY_IDLE = 2, ENTRY_CONNECTED = 3 };
  enum : BYTE { EV_INITIALISED = 1, EV_DATA = 2, EV_LOST = 4 };
  struct Event {
    BYTE code = 0;
    WORD slotId = 0;
    WORD bufferSize = 0;
    std::vector<BYTE> data;
  };

  // Card manager steps; each returns the next state.
  DWORD PnpNoModule();
  DWORD PnpInserted();
  DWORD PnpResetting();
  DWORD PnpCis();
  DWORD PnpReset();
  DWORD PnpWaitFree();
  DWORD PnpReadSize();
  DWORD PnpWriteSize();
  DWORD PnpWaitReady();
  DWORD PnpReady();
  DWORD PnpRecover();
  DWORD CheckTimeout();
  DWORD Fail(const char* text);
  DWORD GiveUp();
  void ScheduleAttempt();
  bool HoldingOff();
  void ModuleGone();
  void StartRecovery();
  int ReadStatus(BYTE& raw);
  int Command(BYTE set, BYTE clear);
  void RouteStream();
  // The card manager does nothing more for `ms` (the rounds go on).
  void Wait(DWORD ms);
  void ResetLine(bool hold);

  bool Poll(Event& event);
  void Dispatch(Event* event, ITC_Msg* msg);
  void Idle(Event* event, ITC_Msg* msg);
  void Connected(Event* event, ITC_Msg* msg);
  void WriteLpdu(ITC_Msg& msg);
  void AnswerWrite(WORD slotId, bool written);
  void RetryBusyWrite();
  void Lose(WORD slotId);
  bool SendToLink(ITC_Msg&& msg);
  void ProtocolError(int code, BYTE state);
  void StorePending(std::vector<BYTE>&& lpdu);

  CCIDriver& m_owner;
  BYTE m_command = 0;
  Slot m_slot;
  // The LPDU a busy module did not take yet, and the stack time its tries end.
  struct BusyWrite {
    bool active = false;
    WORD slotId = 0;
    std::vector<BYTE> data;
    DWORD until = 0;
  };
  BusyWrite m_busyWrite;
  DWORD m_startTime = 0;
  DWORD m_pnpState = PNP_NO_MODULE;
  DWORD m_deadline = 0;
  bool m_waiting = false;  // the card manager leaves the module be until m_waitUntil
  DWORD m_waitUntil = 0;
  WORD m_entrySlotId = 0;
  BYTE m_entryState = ENTRY_FREE;
  bool m_open = false;
  // Bring-ups that failed, or modules that were lost, since the module last stayed connected
  // for a while; each makes the next attempt wait longer. Kept through CI_InitLib.
  unsigned m_attempts = 0;
  bool m_holdOff = false;
  DWORD m_attemptAt = 0;
  DWORD m_connectedAt = 0;
};
