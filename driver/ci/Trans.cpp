/*
 * Runs the transport connections to a module, one state machine per table entry. Messages and
 * timers find their connection by tcid or timer id and reach the handler for its state through
 * TRPT_Action. After sending, the host waits for the module's status byte, which decides whether
 * to fetch data, send more or rest until the poll timer; what the session task sends meanwhile is
 * queued. A handler ends a connection by leaving ST_IDLE, the caller frees the entry, and if the
 * link is up with no connection left a new one is created.
 */
#include "driver/ci/Trans.h"

#include "driver/ci/CIDriver.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/CiTrace.h"

namespace {
constexpr BYTE kRouteToLink = CiRoute(CI_TASK_TRANSPORT, CI_TASK_LINK);
constexpr BYTE kRouteToSession = CiRoute(CI_TASK_TRANSPORT, CI_TASK_SESSION);
constexpr BYTE kRouteToResMng = CiRoute(CI_TASK_TRANSPORT, CI_TASK_RESMNG);
// Timer ids are a base plus the tcid: connection 3 has timeout 0x53 and poll timer 0x63. Tcids
// start at 1, so the ranges tested in OnTimer leave out the base itself.
constexpr WORD kTimeoutTimerBase = 0x50;
constexpr WORD kPollTimerBase = 0x60;
}  // namespace

int CTrans::TRPT_Init() {
  m_used = 0;
  m_linkUp = false;
  m_owner.Itc().ITC_Init();
  for (Conn& c : m_conns) c = Conn{};
  return 1;
}

int CTrans::TRPT_ProcessMsg(int eventType, BYTE, ITC_Msg& msg) {
  if (eventType != 1 && eventType != 2) return -1;
  TRPT_State(eventType, msg);
  return 0;
}

// 0xFF stands for no such connection, and CSession::ReportClosed depends on that value.
BYTE CTrans::TRPT_GetSlotId(BYTE tcid) const {
  int i = FindByTcid(tcid);
  return i < 0 ? 0xFF : static_cast<BYTE>(m_conns[i].slotId & 0xFF);
}

BYTE CTrans::ConnectionState(BYTE tcid) const {
  int i = FindByTcid(tcid);
  if (i < 0) return ST_FREE;
  return m_conns[i].state;
}

size_t CTrans::QueuedBytes(BYTE tcid) const {
  int i = FindByTcid(tcid);
  return i < 0 ? 0 : m_conns[i].queuedBytes;
}

// --- entries and timers ---

int CTrans::TRPT_GetIndex(WORD slotId) {
  int free = -1;
  for (int i = 0; i < kConnections && free < 0; ++i)
    if (m_conns[i].state == ST_FREE) free = i;
  if (free < 0) return -1;
  // Takes the lowest tcid not in use: with 1 and 3 taken the new connection gets 2. Free entries
  // do not count, so a tcid is used again once its entry is freed.
  BYTE tcid = 1;
  while (FindByTcid(tcid) >= 0) ++tcid;  // at most eight in use: tcid stays within 1..8
  Conn& c = m_conns[free];
  c = Conn{};
  c.slotId = slotId;
  c.state = ST_IDLE;
  c.tcid = tcid;
  ++m_used;
  CI_TRACE("\nTRANS::TRPT_GetIndex : new entry %d with tcid %d", free, tcid);
  return free;
}

// Both timers are stopped before the reset, which would lose their ids. The reset also discards
// queued events and any half-sent or half-received SPDU.
int CTrans::TRPT_FreeIndex(int index) {
  if (index < 0 || index >= kConnections) return -1;
  Conn& c = m_conns[index];
  if (c.state == ST_FREE) return 0;
  CI_TRACE("TRANS::TRPT_FreeIndex : delete entry %d with tcid %d", index, c.tcid);
  TRPT_Kill_Timer(c);
  TRPT_Kill_PollTimer(c);
  c = Conn{};
  --m_used;
  return 0;
}

void CTrans::FreeIfIdle(int index) {
  if (index < 0 || m_conns[index].state != ST_IDLE) return;
  TRPT_FreeIndex(index);
  Reconnect();
}

// A module whose last connection ended (deleted by either side, or timed out) while its link is
// up would stay unusable until it is pulled: the host creates a new connection, as at insertion.
void CTrans::Reconnect() {
  // m_linkUp keeps a pulled module from being reconnected, and m_used limits this to the moment
  // the last connection is gone.
  if (!m_linkUp || m_used != 0) return;
  TraceErr("TRANS::TRPT_State : no transport connection left on slot %d, creating a new one",
           m_slotId);
  int i = TRPT_GetIndex(m_slotId);
  if (i < 0) return;
  Input in;
  in.code = EV_CONNECT;
  if (!TRPT_Action(i, in)) TRPT_FreeIndex(i);
}

int CTrans::FindByTcid(BYTE tcid) const {
  for (int i = 0; i < kConnections; ++i)
    if (m_conns[i].state != ST_FREE && m_conns[i].tcid == tcid) return i;
  return -1;
}

int CTrans::FindByTimer(WORD id, bool poll) const {
  for (int i = 0; i < kConnections; ++i) {
    const Conn& c = m_conns[i];
    if (c.state != ST_FREE && (poll ? c.pollTimer : c.timeoutTimer) == id) return i;
  }
  return -1;
}

void CTrans::TRPT_Kill_Timer(Conn& c) {
  if (c.timeoutTimer) m_owner.Itc().ITC_KillTimer(c.timeoutTimer);
  c.timeoutTimer = 0;
}

void CTrans::TRPT_Kill_PollTimer(Conn& c) {
  if (c.pollTimer) m_owner.Itc().ITC_KillTimer(c.pollTimer);
  c.pollTimer = 0;
}

// --- messages ---

void CTrans::TRPT_State(int eventType, ITC_Msg& msg) {
  if (eventType == 2) {
    OnTimer(msg.timerId);
    return;
  }
  switch (msg.code) {
    case TP_CONNECT: OnConnect(msg); break;
    case TP_DISCONNECT: OnDisconnect(msg); break;
    case TP_TPDU: TRPT_Tpdu(msg); break;
    case SS_DELETE_TC:
    case SS_SPDU: OnSession(msg); break;
    default: break;  // its data block goes with the message
  }
}

void CTrans::OnTimer(WORD id) {
  m_owner.Itc().ITC_KillTimer(id);
  if (id > kTimeoutTimerBase && id <= kTimeoutTimerBase + kConnections) {
    TraceErr("TRANS::Timeout-Timer expired!!!");
    int i = FindByTimer(id, false);
    if (i < 0) return;
    // Cleared before the action, which may set a new timer under the same id; clearing it
    // afterwards would lose track of that one.
    m_conns[i].timeoutTimer = 0;
    Input in;
    in.code = EV_TIMEOUT;
    TRPT_Action(i, in);
    FreeIfIdle(i);
    return;
  }
  if (id > kPollTimerBase && id <= kPollTimerBase + kConnections) {
    int i = FindByTimer(id, true);
    if (i < 0) {
      TraceErr("TRANS::TCID for polltimer not found -> timer ID=%x", id);
      return;
    }
    m_conns[i].pollTimer = 0;
    Input in;
    in.code = EV_POLL;
    TRPT_Action(i, in);
    FreeIfIdle(i);
    return;
  }
  TraceErr("TRANS::TRPT_State : Unknown timer id is ignored 0x%x", id);
}

void CTrans::OnConnect(const ITC_Msg& msg) {
  m_linkUp = true;
  m_slotId = msg.slotId;
  int i = TRPT_GetIndex(msg.slotId);
  if (i < 0) return;
  Input in;
  in.code = EV_CONNECT;
  // If Create_T_C cannot be sent the entry is given back at once, but the resource manager is
  // still told that a module is there.
  if (!TRPT_Action(i, in)) TRPT_FreeIndex(i);
  ITC_Msg inserted;
  inserted.code = RM_MOD_INSERTED;
  inserted.length = 2;
  inserted.slotId = msg.slotId;
  ToResMng(std::move(inserted));
}

void CTrans::OnDisconnect(const ITC_Msg& msg) {
  m_linkUp = false;
  for (int i = 0; i < kConnections; ++i) {
    if (m_conns[i].state == ST_FREE || m_conns[i].slotId != msg.slotId) continue;
    Input in;
    in.code = EV_DISCONNECT;
    TRPT_Action(i, in);
    TRPT_FreeIndex(i);  // the module is gone: nothing of this connection can be used again
  }
  CI_TRACE("TRPT_Disconnect slot %d", msg.slotId);
  ITC_Msg removed;
  removed.code = RM_MOD_REMOVED;
  removed.length = 2;
  removed.slotId = msg.slotId;
  ToResMng(std::move(removed));
}

void CTrans::TRPT_Tpdu(ITC_Msg& msg) {
  int i = FindByTcid(msg.tcid);
  if (i < 0) {
    TraceErr("TRANS::TRPT_Tpdu : Unknown tcid %d", msg.tcid);
    return;
  }
  // A response and the status byte after it; the rest is copied out before the connection runs.
  CiBlock buffer = std::move(msg.data);
  for (int n = 0; n < 2 && !buffer.empty(); ++n) {
    TpduView tpdu;
    int length = CTpdu::TRPT_Decode(buffer.data(), buffer.size(), msg.tcid, tpdu);
    if (length < 0) {
      TraceErr("TRANS::TRPT_Tpdu : decoding error tag=0x%x tcid=%d iRet=%d", buffer[0], msg.tcid,
               length);
      return;
    }
    // tpdu.data points into buffer, so buffer keeps its content until the action is over and takes
    // the rest afterwards.
    CiBlock rest(buffer.begin() + length, buffer.end());
    Input in;
    in.code = tpdu.tag;
    in.tpdu = &tpdu;
    TRPT_Action(i, in);
    FreeIfIdle(i);
    if (m_conns[i].state == ST_FREE) return;
    buffer = std::move(rest);
  }
  if (!buffer.empty())
    CI_TRACE("TRANS::TRPT_Tpdu : %zu bytes after the status byte dropped", buffer.size());
}

void CTrans::OnSession(ITC_Msg& msg) {
  int i = FindByTcid(msg.tcid);
  if (i < 0) {
    if (msg.code == SS_SPDU) TraceErr("TRANS::TRPT_Spdu : Unknown tcid %d", msg.tcid);
    return;
  }
  Input in;
  // The message code serves as the event code, so EV_SPDU and EV_DELETE_TC must have the values of
  // SS_SPDU and SS_DELETE_TC.
  in.code = msg.code;
  in.spdu = &msg.data;
  TRPT_Action(i, in);
  FreeIfIdle(i);
}

bool CTrans::ToSession(ITC_Msg&& msg) {
  return m_owner.Itc().ITC_MsgSend(kRouteToSession, std::move(msg)) != 0;
}

bool CTrans::ToResMng(ITC_Msg&& msg) {
  return m_owner.Itc().ITC_MsgSend(kRouteToResMng, std::move(msg)) != 0;
}

// Codes one TPDU, hands it to the link task and starts the time the module has to answer. It
// leaves c.state alone, so the caller changes the state after success; on failure neither timer is
// touched.
bool CTrans::SendTpdu(Conn& c, BYTE tag, const BYTE* data, size_t length, BYTE extra,
                      const char* state, const char* what, const char* sent) {
  ITC_Msg msg;
  msg.code = TP_TPDU;
  msg.length = 12;
  msg.slotId = c.slotId;
  msg.tcid = c.tcid;
  if (CTpdu::TRPT_Code(tag, c.tcid, data, length, extra, msg.data) <= 0) {
    TraceErr("TRANS::%s : Can't code a %s for %d slot_id", state, what, c.slotId);
    return false;
  }
  if (!m_owner.Itc().ITC_MsgSend(kRouteToLink, std::move(msg))) {
    TraceErr("TRANS::%s : Can't send the %s for %d slot_id to LINK Task", state,
             sent ? sent : what, c.slotId);
    return false;
  }
  // Polling starts again with the module's next status byte; a poll timer left armed would
  // fire in a state that does not expect it.
  TRPT_Kill_PollTimer(c);
  c.timeoutTimer = m_owner.Itc().ITC_SetTimer(static_cast<WORD>(kTimeoutTimerBase + c.tcid),
                                              CI_TASK_TRANSPORT, kTimeoutMs);
  return true;
}

bool CTrans::Enter(Conn& c, BYTE tag, BYTE next, const char* state, const char* what,
                   const char* sent) {
  if (!SendTpdu(c, tag, nullptr, 0, 0, state, what, sent)) return false;
  c.state = next;
  return true;
}

// --- connection state machine ---

bool CTrans::TRPT_Action(int index, Input& in) {
  Conn& c = m_conns[index];
  CI_TRACE("TRANS::TRPT_Action : tcid %d : state %d event %x timer=0x%x timerpoll=0x%x  ",
              c.tcid, c.state, in.code, c.timeoutTimer, c.pollTimer);
  BYTE before = c.state;
  bool ok = false;
  switch (c.state) {
    case ST_IDLE: ok = Idle(c, in); break;
    case ST_CREATION: ok = Creation(c, in); break;
    case ST_ACTIVE: ok = Active(c, in); break;
    case ST_POLLING: ok = Polling(c, in, false); break;
    case ST_POLLMORE: ok = Polling(c, in, true); break;
    case ST_RECEPTION: ok = Reception(c, in); break;
    case ST_DELETION: ok = Deletion(c, in); break;
    default: TraceErr("TRANS::TRPT_Action : Unknown state %d", c.state); return false;
  }
  // A connection that has just come to rest sends its oldest queued event at once instead of
  // waiting for the next poll. One event is enough, because sending it leaves ST_ACTIVE and the
  // next follows when the connection rests again. SendTpdu stops the poll timer that StatusByte
  // has just set.
  if (ok && c.state == ST_ACTIVE &&
      (before == ST_POLLING || before == ST_POLLMORE || before == ST_RECEPTION))
    RunQueued(index);
  return ok;
}

void CTrans::RunQueued(int index) {
  Conn& c = m_conns[index];
  Queued q;
  if (!PopEvent(c, q)) return;
  Input in;
  in.code = q.code;
  in.spdu = &q.spdu;
  Active(c, in);
}

bool CTrans::PopEvent(Conn& c, Queued& q) {
  if (c.events.empty()) return false;
  q = std::move(c.events.front());
  c.events.pop_front();
  c.queuedBytes -= q.spdu.size();
  return true;
}

// With the module's data waiting, the host still takes every other turn for what it queued
// meanwhile (never in the middle of an SPDU it receives), and every turn while its queue is
// full: the module's further requests then wait in the module, and no answer of the host's is
// dropped.
bool CTrans::OwnTurn(const Conn& c) const {
  if (c.events.empty() || !c.receiving.empty()) return false;
  return c.fetched || c.queuedBytes + kAnswerRoom >= kQueueBytes;
}

// The oldest queued event goes out as from the Active state; the module's data is fetched
// with a later status byte.
bool CTrans::SendQueued(Conn& c) {
  Queued q;
  if (!PopEvent(c, q)) return false;
  Input in;
  in.code = q.code;
  in.spdu = &q.spdu;
  BYTE state = c.state;
  c.state = ST_ACTIVE;
  if (Active(c, in)) return true;
  // With the old state back, StatusByte goes on to fetch the module's data instead.
  c.state = state;
  return false;
}

// The result is false even when the release succeeds. Idle, Creation and Deletion pass no release,
// as the connection is not yet in use there or its deletion is already under way.
bool CTrans::ProtocolError(Conn& c, Input& in, const char* state, bool release) {
  TraceErr("TRANS::%s : protocol error . event 0x%x received in %d state", state, in.code,
           c.state);
  if (release) TRPT_Release(c);
  return false;
}

bool CTrans::TRPT_Release(Conn& c) {
  return Enter(c, T_DELETE_T_C, ST_DELETION, "TRPT_Release", "delete_t_c");
}

// Leaves the entry in ST_IDLE but still allocated, because the handlers up the call chain still
// hold a reference to it; the caller of TRPT_Action frees it.
bool CTrans::TRPT_Disc(Conn& c) {
  ITC_Msg deleted;
  deleted.code = SS_TC_DELETED;
  deleted.length = 1;
  deleted.tcid = c.tcid;
  if (!ToSession(std::move(deleted)))
    TraceErr("TRANS::TRPT_Disc : Can't send the SS_TC_DELETED for %d tcid to SESS Task", c.tcid);
  c.state = ST_IDLE;
  return true;
}

bool CTrans::Idle(Conn& c, Input& in) {
  if (in.code == EV_CONNECT)
    return Enter(c, T_CREATE_T_C, ST_CREATION, "TRPT_Idle", "create_t_c");
  if (in.code == T_SB) return true;
  return ProtocolError(c, in, "TRPT_Idle", false);
}

bool CTrans::Creation(Conn& c, Input& in) {
  switch (in.code) {
    case T_C_T_C_REPLY: {
      ITC_Msg created;
      created.code = SS_TC_CREATED;
      created.length = 1;
      created.tcid = c.tcid;
      if (!ToSession(std::move(created))) {
        TraceErr("TRANS::TRPT_Creation : Can't send the SS_TC_CREATED for %d tcid to SESS Task",
                 c.tcid);
        return false;
      }
      // The state stays ST_CREATION: the status byte after the reply chooses between fetching and
      // polling.
      return true;
    }
    case T_SB:
      if (in.tpdu->dataAvailable) return Enter(c, T_RCV, ST_RECEPTION, "TRPT_Creation", "t_rcv");
      return Enter(c, T_POLL, ST_POLLING, "TRPT_Creation", "t_data_last(poll)", "tpdu(poll)");
    case T_DELETE_T_C:
      return Enter(c, T_D_T_C_REPLY, ST_IDLE, "TRPT_Creation", "d_t_c_reply");
    case EV_DISCONNECT:
    case EV_TIMEOUT:
      // If this was the last connection, freeing it makes Reconnect try again, so a silent module
      // is asked anew after each timeout.
      c.state = ST_IDLE;
      return true;
    default:
      return ProtocolError(c, in, "TRPT_Creation", false);
  }
}

bool CTrans::Active(Conn& c, Input& in) {
  switch (in.code) {
    case EV_POLL:
      return Enter(c, T_POLL, ST_POLLING, "TRPT_Active", "t_data_last(poll)", "tpdu(poll)");
    case EV_SPDU:
      // Overwriting c.sending loses nothing here: an SPDU still going out in parts keeps the
      // connection in ST_POLLMORE, where new ones are queued.
      c.sending = std::move(*in.spdu);
      c.sendPos = 0;
      return SendPart(c, "TRPT_Active");
    case EV_DELETE_TC:
      return Enter(c, T_DELETE_T_C, ST_DELETION, "TRPT_Active", "delete_t_c");
    case EV_DISCONNECT:
      return TRPT_Disc(c);
    default:
      return ProtocolError(c, in, "TRPT_Active", true);
  }
}

// Sends the next part of the SPDU being sent: all that is left when it fits one T_Data_Last,
// else 1023 bytes in a T_Data_More.
bool CTrans::SendPart(Conn& c, const char* state) {
  size_t left = c.sending.size() - c.sendPos;
  // An SPDU of 2500 bytes goes out as 1023, 1023 and 454, the last as T_Data_Last. Exactly 1024
  // bytes still fit one T_Data_Last, and an empty SPDU gives one without payload.
  bool last = left <= kMaxSpduPart;
  size_t n = last ? left : kMaxSpduPart - 1;
  BYTE tag = last ? T_DATA_LAST : T_DATA_MORE;
  if (!SendTpdu(c, tag, c.sending.data() + c.sendPos, n, 0, state,
                last ? "t_data_last" : "t_data_more")) {
    // A failed part abandons the whole SPDU; if the rest stayed, the next status byte would try to
    // send it.
    c.sending.clear();
    c.sendPos = 0;
    return false;
  }
  c.sendPos += n;
  if (last) {
    c.sending.clear();
    c.sendPos = 0;
  }
  c.state = last ? ST_POLLING : ST_POLLMORE;
  return true;
}

// A status byte with nothing left to send: with DA the module's data is fetched (or the host
// takes its turn, OwnTurn); without, it is passed over once after the module's own Request_T_C
// or Delete_T_C, else the connection rests until its poll timer.
bool CTrans::StatusByte(Conn& c, bool da, const char* state) {
  if (da && OwnTurn(c) && SendQueued(c)) {
    c.fetched = false;
    return true;
  }
  if (da) return c.fetched = Enter(c, T_RCV, ST_RECEPTION, state, "t_rcv");
  if (c.pendingMark) {
    c.pendingMark = 0;
    return true;
  }
  c.pollTimer =
      m_owner.Itc().ITC_SetTimer(static_cast<WORD>(kPollTimerBase + c.tcid), CI_TASK_TRANSPORT,
                                 kPollMs);
  c.state = ST_ACTIVE;
  return true;
}

bool CTrans::Queue(Conn& c, Input& in) {
  // Read before the SPDU is moved into the queue, since afterwards in.spdu no longer holds it and
  // queuedBytes would come out wrong.
  size_t size = in.spdu ? in.spdu->size() : 0;
  // While an SPDU of the module comes in parts the host cannot send, so nothing of its own is
  // dropped then; the reception is bounded (CI_MAX_UNIT, the connection's timeout).
  if (c.queuedBytes + size > kQueueBytes && c.receiving.empty()) {
    m_owner.CI_Error("TRANS::TRPT_Polling : event queue of tcid %d full, event 0x%x dropped",
                     c.tcid, in.code);
    return true;
  }
  Queued q;
  q.code = in.code;
  if (in.spdu) q.spdu = std::move(*in.spdu);
  c.events.push_back(std::move(q));
  c.queuedBytes += size;
  return true;
}

// The entry is taken first because New_T_C must name its tcid. That answer goes out on the old
// connection, then Create_T_C under the new tcid; if either cannot be sent the new entry is given
// back. With the table full the module gets T_C_Error instead.
bool CTrans::RequestTc(Conn& c) {
  c.pendingMark = T_REQUEST_T_C;
  int n = TRPT_GetIndex(c.slotId);
  if (n < 0) {
    SendTpdu(c, T_T_C_ERROR, nullptr, 0, 1, "TRPT_Polling", "t_c_error");
    return true;
  }
  Conn& created = m_conns[n];
  if (!SendTpdu(c, T_NEW_T_C, nullptr, 0, created.tcid, "TRPT_Polling", "new_t_c")) {
    TRPT_FreeIndex(n);
    return true;
  }
  if (!Enter(created, T_CREATE_T_C, ST_CREATION, "TRPT_Idle", "create_t_c")) TRPT_FreeIndex(n);
  return true;
}

bool CTrans::Polling(Conn& c, Input& in, bool daClear) {
  const char* state = daClear ? "TRPT_Pollmore" : "TRPT_Polling";
  switch (in.code) {
    case T_SB: {
      // In ST_POLLMORE the module's DA is passed over, so the parts of an SPDU go out with no
      // fetch between them; the data waits for a status byte after the last part.
      bool da = !daClear && in.tpdu->dataAvailable;
      if (!da && c.sendPos < c.sending.size()) return SendPart(c, "TRPT_Polling");
      return StatusByte(c, da, "TRPT_Polling");
    }
    case EV_SPDU:
    case EV_DELETE_TC:
      return Queue(c, in);
    case EV_POLL:
      return true;
    case T_REQUEST_T_C:
      if (daClear) break;
      return RequestTc(c);
    case T_DELETE_T_C:
      c.pendingMark = T_DELETE_T_C;
      // The reply needs the connection's tcid, so it goes out before the connection ends. The
      // timeout it starts is stopped when the entry is freed.
      SendTpdu(c, T_D_T_C_REPLY, nullptr, 0, 0, "TRPT_Polling", "d_t_c_reply");
      return TRPT_Disc(c);
    case EV_TIMEOUT:
      return Enter(c, T_DELETE_T_C, ST_DELETION, "TRPT_Polling", "delete_t_c");
    case EV_DISCONNECT:
      return TRPT_Disc(c);
    default:
      break;
  }
  return ProtocolError(c, in, state, true);
}

bool CTrans::Reception(Conn& c, Input& in) {
  switch (in.code) {
    case T_DATA_MORE:
    case T_DATA_LAST: {
      const TpduView& t = *in.tpdu;
      // Checked before the insert, so a module that keeps sending T_Data_More cannot grow the
      // buffer past CI_MAX_UNIT.
      if (c.receiving.size() + t.length > CI_MAX_UNIT) {
        TraceErr("TRANS::TRPT_Reception : SPDU on tcid %d exceeds %zu bytes, dropped", c.tcid,
                 CI_MAX_UNIT);
        c.receiving.clear();
        return false;
      }
      c.receiving.insert(c.receiving.end(), t.data, t.data + t.length);
      // T_Data_More leaves the SPDU open, and an empty T_Data_Last with nothing collected means
      // there is nothing to pass on. Either way the status byte that follows drives the next step.
      if (in.code == T_DATA_MORE || c.receiving.empty()) return true;
      ITC_Msg spdu;
      spdu.code = SS_SPDU;
      spdu.length = 12;
      spdu.tcid = c.tcid;
      spdu.data = std::move(c.receiving);
      c.receiving.clear();
      if (!ToSession(std::move(spdu)))
        TraceErr("TRANS::TRPT_Polling : Can't send the SPDU for %d tcid to SESS Task", c.tcid);
      return true;
    }
    case T_SB:
      return StatusByte(c, in.tpdu->dataAvailable, "TRPT_Reception");
    case EV_POLL:
      return true;
    case EV_DISCONNECT:
      return TRPT_Disc(c);
    case EV_DELETE_TC:
    case EV_SPDU:
    case EV_TIMEOUT:
    case T_DELETE_T_C:
      return Polling(c, in, false);
    default:
      return ProtocolError(c, in, "TRPT_Reception", true);
  }
}

// The session task is told once the reply arrives or the timeout runs out, so a module that
// ignores Delete_T_C cannot hold the entry. Status bytes and late polls do not disturb the wait.
bool CTrans::Deletion(Conn& c, Input& in) {
  switch (in.code) {
    case T_D_T_C_REPLY:
    case EV_TIMEOUT:
    case EV_DISCONNECT:
      return TRPT_Disc(c);
    case T_SB:
    case EV_POLL:
      return true;
    default:
      return ProtocolError(c, in, "TRPT_Deletion", false);
  }
}
