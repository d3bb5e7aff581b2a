// The link task: cuts TPDUs into LPDUs of the negotiated size, hands them one at a time to the
// physical task, queues further TPDUs per transport connection, and reassembles received LPDUs
// into TPDUs for the transport task. LPDU: tcid, more/last byte (0x80 more, 0x00 last), data.
#pragma once

#include <array>
#include <deque>

#include "driver/ci/CiDefs.h"

class CCIDriver;

class CLink {
 public:
  static constexpr int kConnections = 8;
  static constexpr size_t kSendQueue = 10;
  static constexpr int kWriteAttempts = 3;  // writes of one LPDU before the module is given up

  explicit CLink(CCIDriver& owner) : m_owner(owner) {}
  virtual ~CLink() = default;
  CLink(const CLink&) = delete;
  CLink& operator=(const CLink&) = delete;

  int LINK_Init();
  int LINK_ProcessMsg(int eventType, BYTE route, ITC_Msg& msg);

  BYTE SlotState() const { return m_slot.state; }
  WORD BufferSize() const { return m_slot.bufferSize; }

 private:
  enum : BYTE { SLOT_FREE = 1, SLOT_IDLE = 2, SLOT_CONNECTED = 3, SLOT_WAIT_ACK = 4 };
  enum : BYTE { CONN_FREE = 1, CONN_USED = 3 };
  struct Slot {
    WORD slotId = 0;
    BYTE state = SLOT_FREE;
    WORD bufferSize = 0;
    WORD connections = 0;
    int lastIndex = 0;
    CiBlock lastLpdu;  // handed down last, kept until acknowledged
    int failures = 0;  // failed writes of it
  };
  struct Connection {
    WORD slotId = 0xFFFF;
    BYTE state = CONN_FREE;
    BYTE tcid = 0;
    CiBlock sending;   // TPDU being cut
    size_t sendPos = 0;
    size_t left = 0;   // bytes of it still to send
    CiBlock receiving; // TPDU being reassembled
    std::deque<CiBlock> queue;
  };

  void LINK_State(ITC_Msg& msg);
  void OnConnect(ITC_Msg& msg);
  void OnDisconnect(ITC_Msg& msg);
  void OnLpdu(ITC_Msg& msg);
  void OnTpdu(ITC_Msg& msg);
  void OnAck(ITC_Msg& msg);
  void OnWriteError(ITC_Msg& msg);
  void Reassemble(Connection& c, const ITC_Msg& msg);
  bool SlotKnown(WORD slotId) const;
  int LINK_GetTcid(WORD slotId, BYTE tcid) const;
  int LINK_NewTcid(WORD slotId, BYTE tcid);
  int LINK_SendLPDU(int index, CiBlock* tpdu);
  void FreeSlot();
  void FreeConnection(Connection& c);

  CCIDriver& m_owner;
  Slot m_slot;
  std::array<Connection, kConnections> m_conns;
};
