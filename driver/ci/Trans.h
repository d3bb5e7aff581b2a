// The transport task: creates and deletes transport connections on the module, polls each
// connection, carries the session task's SPDUs in T_Data_Last / T_Data_More TPDUs, fetches the
// module's data with T_RCV when its status byte says data is available, and reassembles the
// module's SPDUs.
#pragma once

#include <array>
#include <deque>

#include "driver/ci/CiDefs.h"
#include "driver/ci/Tpdu.h"

class CCIDriver;

class CTrans {
 public:
  static constexpr int kConnections = 8;
  // SPDUs waiting on one connection while the module sends its own data: at most kQueueBytes
  // (more only while an SPDU of the module comes in parts, when the host cannot send).
  // While the module has data the host alternates, fetching one unit and sending one of its
  // own; once kQueueBytes - kAnswerRoom are waiting it sends only its own until there is room
  // again, so the rest stays free for the answers to what it fetched last.
  static constexpr size_t kQueueBytes = 16384;
  static constexpr size_t kAnswerRoom = 12288;
  static constexpr size_t kMaxSpduPart = 1024;
  static constexpr DWORD kTimeoutMs = 10000;
  static constexpr DWORD kPollMs = 300;

  enum : BYTE {
    ST_FREE = 1,
    ST_IDLE = 2,
    ST_CREATION = 3,
    ST_ACTIVE = 4,
    ST_POLLING = 5,
    ST_POLLMORE = 6,
    ST_RECEPTION = 7,
    ST_DELETION = 8,
  };

  explicit CTrans(CCIDriver& owner) : m_owner(owner) {}
  virtual ~CTrans() = default;
  CTrans(const CTrans&) = delete;
  CTrans& operator=(const CTrans&) = delete;

  int TRPT_Init();
  int TRPT_ProcessMsg(int eventType, BYTE route, ITC_Msg& msg);
  // Slot id (low byte) of the connection with that tcid; 0xFF when none.
  BYTE TRPT_GetSlotId(BYTE tcid) const;
  // State of the connection with that tcid; ST_FREE when none.
  BYTE ConnectionState(BYTE tcid) const;
  int ConnectionCount() const { return m_used; }
  size_t QueuedBytes(BYTE tcid) const;

 private:
  enum : BYTE {
    EV_CONNECT = 0x21,
    EV_DISCONNECT = 0x22,
    EV_DELETE_TC = 0x32,
    EV_SPDU = 0x34,
    EV_TIMEOUT = 0x50,
    EV_POLL = 0x60,
  };
  struct Queued {
    BYTE code = 0;
    CiBlock spdu;
  };
  struct Conn {
    WORD slotId = 0x00FF;
    BYTE state = ST_FREE;
    BYTE tcid = 0;
    WORD timeoutTimer = 0;
    WORD pollTimer = 0;
    CiBlock sending;     // SPDU being sent
    size_t sendPos = 0;  // next byte of it
    CiBlock receiving;   // SPDU being received
    BYTE pendingMark = 0;
    std::deque<Queued> events;
    size_t queuedBytes = 0;  // of the SPDUs in events
    bool fetched = false;    // the last status byte with DA was answered with T_RCV
  };
  // What a connection runs with: an internal event, a TPDU of the module or an SPDU to send.
  struct Input {
    BYTE code = 0;
    const TpduView* tpdu = nullptr;
    CiBlock* spdu = nullptr;
  };

  void TRPT_State(int eventType, ITC_Msg& msg);
  void OnTimer(WORD id);
  void OnConnect(const ITC_Msg& msg);
  void OnDisconnect(const ITC_Msg& msg);
  void TRPT_Tpdu(ITC_Msg& msg);
  void OnSession(ITC_Msg& msg);

  int TRPT_GetIndex(WORD slotId);
  int TRPT_FreeIndex(int index);
  int FindByTcid(BYTE tcid) const;
  int FindByTimer(WORD id, bool poll) const;
  void TRPT_Kill_Timer(Conn& c);
  void TRPT_Kill_PollTimer(Conn& c);
  void FreeIfIdle(int index);
  void Reconnect();

  bool TRPT_Action(int index, Input& in);
  void RunQueued(int index);
  bool PopEvent(Conn& c, Queued& q);
  bool SendQueued(Conn& c);
  bool OwnTurn(const Conn& c) const;
  bool Idle(Conn& c, Input& in);
  bool Creation(Conn& c, Input& in);
  bool Active(Conn& c, Input& in);
  bool Polling(Conn& c, Input& in, bool daClear);
  bool Reception(Conn& c, Input& in);
  bool Deletion(Conn& c, Input& in);
  bool StatusByte(Conn& c, bool da, const char* state);
  bool SendPart(Conn& c, const char* state);
  bool Queue(Conn& c, Input& in);
  bool RequestTc(Conn& c);
  bool ProtocolError(Conn& c, Input& in, const char* state, bool release);
  bool TRPT_Release(Conn& c);
  bool TRPT_Disc(Conn& c);

  // Codes and sends a TPDU and re-arms the connection's timeout; traces "TRANS::<state> : Can't
  // code a <what> ..." or "... Can't send the <sent> ..." on failure.
  bool SendTpdu(Conn& c, BYTE tag, const BYTE* data, size_t length, BYTE extra,
                const char* state, const char* what, const char* sent = nullptr);
  // A TPDU without data (SendTpdu); once sent the connection is in state `next`.
  bool Enter(Conn& c, BYTE tag, BYTE next, const char* state, const char* what,
             const char* sent = nullptr);
  bool ToSession(ITC_Msg&& msg);
  bool ToResMng(ITC_Msg&& msg);

  CCIDriver& m_owner;
  std::array<Conn, kConnections> m_conns;
  int m_used = 0;
  bool m_linkUp = false;  // between TP_CONNECT and TP_DISCONNECT
  WORD m_slotId = 0;
};
