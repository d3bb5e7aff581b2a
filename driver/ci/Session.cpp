/*
 * Runs the sessions between the module and the resource manager as a table of small state
 * machines, where session number n is entry n - 1. Messages and timers enter through
 * SESS_ProcessMsg, are matched to an entry, and go through Run to the handler for its state. An
 * open request takes a free entry and waits for the resource manager's answer; once active, the
 * session wraps outgoing APDUs and unwraps incoming ones. A handler ends a session by leaving
 * SS_IDLE behind, and Run then frees the entry.
 */
#include "driver/ci/Session.h"

#include "driver/ci/CIDriver.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/Trans.h"
#include "foundation/Trace.h"

namespace {
constexpr BYTE kRouteToTransport = CiRoute(CI_TASK_SESSION, CI_TASK_TRANSPORT);
constexpr BYTE kRouteToResMng = CiRoute(CI_TASK_SESSION, CI_TASK_RESMNG);
constexpr WORD kTimerBase = 0x70;
// Input::code holds SPDU tags, message codes and this event alike, so its value must differ from
// those the handlers compare with. That it equals kTimerBase has no meaning: this is an event, not
// a timer id.
constexpr BYTE EV_CLOSE_TIMER = 0x70;
constexpr BYTE kStatusNoSession = 0xF1;

void PutWord(CiBlock& out, WORD w) {
  out.push_back(static_cast<BYTE>(w >> 8));
  out.push_back(static_cast<BYTE>(w & 0xFF));
}
}  // namespace

// Appends to out and keeps what is already there, so the result counts the new bytes and not
// out.size(). SPDU_CLOSE_REQUEST for session 5 adds 95 02 00 05 and returns 4. In session_number
// the length byte stays 2, because it does not cover the APDU that follows.
int CSession::SESS_Code(BYTE tag, WORD ssnb, BYTE status, DWORD resource, const BYTE* apdu,
                        size_t apduLength, CiBlock& out) {
  size_t start = out.size();
  switch (tag) {
    case SPDU_SESSION_NUMBER:
      out.insert(out.end(), {SPDU_SESSION_NUMBER, 0x02});
      PutWord(out, ssnb);
      if (apduLength) out.insert(out.end(), apdu, apdu + apduLength);
      break;
    case SPDU_OPEN_RESPONSE:
      out.insert(out.end(), {SPDU_OPEN_RESPONSE, 0x07, status, static_cast<BYTE>(resource >> 24),
                             static_cast<BYTE>(resource >> 16), static_cast<BYTE>(resource >> 8),
                             static_cast<BYTE>(resource)});
      PutWord(out, ssnb);
      break;
    case SPDU_CLOSE_REQUEST:
      out.insert(out.end(), {SPDU_CLOSE_REQUEST, 0x02});
      PutWord(out, ssnb);
      break;
    case SPDU_CLOSE_RESPONSE:
      out.insert(out.end(), {SPDU_CLOSE_RESPONSE, 0x03, status});
      PutWord(out, ssnb);
      break;
    default:
      return -1;
  }
  return static_cast<int>(out.size() - start);
}

// out.apdu points into data, so the view may be used only while that buffer lives. Length byte and
// total must both fit the tag: 90 02 00 03 plus five bytes gives session 3 with a five-byte APDU,
// while 95 02 00 03 plus one byte gives -2.
int CSession::SESS_Decode(const BYTE* data, size_t length, SpduView& out) {
  out = SpduView{};
  if (!data || length < 2) return -2;
  out.tag = data[0];
  BYTE lengthByte = 0;
  size_t total = 0;
  switch (out.tag) {
    case SPDU_SESSION_NUMBER: lengthByte = 2; total = 4; break;
    case SPDU_OPEN_REQUEST: lengthByte = 4; total = 6; break;
    case SPDU_CLOSE_REQUEST: lengthByte = 2; total = 4; break;
    case SPDU_CLOSE_RESPONSE: lengthByte = 3; total = 5; break;
    case SPDU_CREATE_RESPONSE: lengthByte = 7; total = 9; break;
    default: return -1;
  }
  if (data[1] != lengthByte) return -2;
  // Only session_number carries bytes (the APDU) after its header.
  if (out.tag == SPDU_SESSION_NUMBER ? length < total : length != total) return -2;
  switch (out.tag) {
    case SPDU_SESSION_NUMBER:
      out.ssnb = static_cast<WORD>((data[2] << 8) | data[3]);
      out.apdu = data + 4;
      out.apduLength = length - 4;
      break;
    case SPDU_OPEN_REQUEST:
      out.resource = (DWORD{data[2]} << 24) | (DWORD{data[3]} << 16) | (DWORD{data[4]} << 8) |
                     data[5];
      break;
    case SPDU_CLOSE_REQUEST:
      out.ssnb = static_cast<WORD>((data[2] << 8) | data[3]);
      break;
    case SPDU_CLOSE_RESPONSE:
      out.status = data[2];
      out.ssnb = static_cast<WORD>((data[3] << 8) | data[4]);
      break;
    default:
      break;
  }
  return static_cast<int>(length);
}

int CSession::SESS_Init() {
  m_owner.Itc().ITC_Init();
  for (Entry& e : m_entries) e = Entry{};
  m_timers.fill(0);
  m_used = 0;
  return 1;
}

int CSession::SESS_ProcessMsg(int eventType, BYTE, ITC_Msg& msg) {
  if (eventType != 1 && eventType != 2) return -1;
  SESS_State(eventType, msg);
  return 0;
}

BYTE CSession::SessionState(WORD ssnb) const {
  if (ssnb < 1 || ssnb > kSessions) return SS_FREE;
  return m_entries[ssnb - 1].state;
}

bool CSession::SendSpdu(BYTE tcid, CiBlock&& spdu) {
  ITC_Msg msg;
  msg.code = SS_SPDU;
  msg.length = 12;
  msg.tcid = tcid;
  msg.data = std::move(spdu);
  return m_owner.Itc().ITC_MsgSend(kRouteToTransport, std::move(msg)) != 0;
}

bool CSession::ToResMng(ITC_Msg&& msg) {
  return m_owner.Itc().ITC_MsgSend(kRouteToResMng, std::move(msg)) != 0;
}

// TRPT_GetSlotId gives 0xFF for a tcid without a connection, and slot number 1 is reported then.
// Otherwise the number is the slot id plus one.
void CSession::ReportClosed(WORD ssnb, BYTE tcid) {
  ITC_Msg closed;
  closed.code = RM_SS_CLOSED;
  closed.length = 6;
  BYTE slotId = m_owner.Trans().TRPT_GetSlotId(tcid);
  closed.slotNumber = static_cast<BYTE>(slotId == 0xFF ? 1 : slotId + 1);
  closed.ssnb = ssnb;
  closed.status = 0;
  ToResMng(std::move(closed));
}

void CSession::SESS_State(int eventType, ITC_Msg& msg) {
  if (eventType == 2) {
    WORD id = msg.timerId;
    // The timer cells own ids 0x70 to 0x7F; any other id is ignored here.
    if (id < kTimerBase || id >= kTimerBase + kTimerCells) return;
    m_owner.Itc().ITC_KillTimer(id);
    m_timers[id - kTimerBase] = 0;
    for (int i = 0; i < kSessions; ++i) {
      if (m_entries[i].state != SS_FREE && m_entries[i].timerId == id) {
        // Cleared before Run, because freeing the entry would otherwise kill the timer a second
        // time.
        m_entries[i].timerId = 0;
        Input in;
        in.code = EV_CLOSE_TIMER;
        Run(i, in);
      }
    }
    return;
  }
  switch (msg.code) {
    case SS_TC_CREATED: {
      ITC_Msg created;
      created.code = RM_TC_CREATED;
      created.length = 1;
      created.tcid = msg.tcid;
      ToResMng(std::move(created));
      break;
    }
    case SS_TC_DELETED: OnTcDeleted(msg.tcid); break;
    case SS_SPDU: OnSpdu(msg); break;
    case RM_OPEN_SS_RSP:
    case RM_APDU:
    case RM_CLOSE_SS: OnResMng(msg); break;
    case RM_DELETE_TC: {
      ITC_Msg del;
      del.code = SS_DELETE_TC;
      del.length = 1;
      del.tcid = msg.tcid;
      if (!m_owner.Itc().ITC_MsgSend(kRouteToTransport, std::move(del)))
        TraceErr("SESS::SESS_DeleteTC : Can't send the SS_DELETE_TC message for %d tcid to TRANS Task",
                 msg.tcid);
      break;
    }
    default:
      TraceErr("SESS::SESS_State : Unknown message is ignored 0x%x", msg.code);
      break;
  }
}

// Each session of the lost connection is reported closed before RM_TC_DELETED goes out. No SPDU is
// sent, as the connection that would carry it has ended. FreeEntry also stops a running close
// timer, so it cannot hit a later session in the same entry.
void CSession::OnTcDeleted(BYTE tcid) {
  for (int i = 0; i < kSessions; ++i) {
    if (m_entries[i].state == SS_FREE || m_entries[i].tcid != tcid) continue;
    ReportClosed(static_cast<WORD>(i + 1), tcid);
    FreeEntry(i);
  }
  ITC_Msg deleted;
  deleted.code = RM_TC_DELETED;
  deleted.length = 1;
  deleted.tcid = tcid;
  if (!ToResMng(std::move(deleted)))
    TraceErr("SESS::SESS_TCDeleted : Can't send the RM_TC_DELETED message for %d tcid to RM Task",
             tcid);
}

void CSession::OnSpdu(ITC_Msg& msg) {
  SpduView spdu;
  int result = SESS_Decode(msg.data.data(), msg.data.size(), spdu);
  if (result < 0) {
    TraceErr("SESS::SESS_State : SPDU (tag 0x%x, %zu bytes) dropped, decoding error %d",
             msg.data.empty() ? 0 : msg.data[0], msg.data.size(), result);
    return;
  }
  Input in;
  in.code = spdu.tag;
  in.spdu = &spdu;
  if (spdu.tag == SPDU_OPEN_REQUEST) {
    int free = -1;
    for (int i = 0; i < kSessions && free < 0; ++i)
      if (m_entries[i].state == SS_FREE) free = i;
    if (free < 0) {
      SESS_NotOpen(msg.tcid, spdu.resource);
      return;
    }
    // SS_IDLE lasts only for this call: Idle turns it into SS_OPENING once the request has gone to
    // the resource manager, and if that fails Run frees the entry again.
    m_entries[free] = Entry{};
    m_entries[free].state = SS_IDLE;
    m_entries[free].tcid = msg.tcid;
    ++m_used;
    Run(free, in);
    return;
  }
  WORD ssnb = spdu.ssnb;
  // The session must belong to the connection the SPDU came in on; without the tcid test one
  // connection could use or close a session of another.
  if (ssnb < 1 || ssnb > kSessions || m_entries[ssnb - 1].state == SS_FREE ||
      m_entries[ssnb - 1].tcid != msg.tcid) {
    TraceErr("SESS::SESS_State : SPDU 0x%x for unknown session %d dropped", spdu.tag, ssnb);
    return;
  }
  Run(ssnb - 1, in);
}

// No entry stands behind this answer, so it carries session number 0 and repeats the resource that
// was asked for.
void CSession::SESS_NotOpen(BYTE tcid, DWORD resource) {
  CiBlock spdu;
  if (SESS_Code(SPDU_OPEN_RESPONSE, 0, kStatusNoSession, resource, nullptr, 0, spdu) < 0) {
    TraceErr("TRANS::SESS_NotOpen : Can't code a open_session_response for 0x%x%x%x%x",
             (resource >> 24) & 0xFF, (resource >> 16) & 0xFF, (resource >> 8) & 0xFF,
             resource & 0xFF);
    return;
  }
  if (!SendSpdu(tcid, std::move(spdu)))
    TraceErr("SESS::SESS_NotOpen : Can't send the open_session_response message for %d tcid to RM Task",
             tcid);
}

void CSession::OnResMng(ITC_Msg& msg) {
  WORD ssnb = msg.ssnb;
  if (ssnb < 1 || ssnb > kSessions || m_entries[ssnb - 1].state == SS_FREE) {
    TraceErr("SESS::SESS_State : message 0x%x for unknown session %d dropped", msg.code, ssnb);
    return;
  }
  Input in;
  in.code = msg.code;
  in.status = msg.status;
  in.resource = msg.resource;
  in.apdu = &msg.data;
  Run(ssnb - 1, in);
}

// The timer is stopped before the reset, which would lose its id. The early return keeps m_used
// from being counted down twice for one session.
void CSession::FreeEntry(int index) {
  Entry& e = m_entries[index];
  if (e.state == SS_FREE) return;
  SESS_Kill_Timer(e);
  e = Entry{};
  --m_used;
}

void CSession::Run(int index, Input& in) {
  Entry& e = m_entries[index];
  switch (e.state) {
    case SS_IDLE: Idle(index, e, in); break;
    case SS_OPENING: Open(index, e, in); break;
    case SS_ACTIVE: Active(index, e, in); break;
    case SS_CLOSING: Close(index, e, in); break;
    default: break;
  }
  if (e.state == SS_IDLE) FreeEntry(index);
}

void CSession::Idle(int index, Entry& e, Input& in) {
  if (in.code != SPDU_OPEN_REQUEST) return;
  e.resource = in.spdu->resource;
  ITC_Msg req;
  req.code = RM_OPEN_SS_REQ;
  req.length = 8;
  req.tcid = e.tcid;
  req.ssnb = static_cast<WORD>(index + 1);
  req.resource = e.resource;
  if (ToResMng(std::move(req))) e.state = SS_OPENING;
}

// Answers the module once the resource manager has decided. A non-zero status goes out as a
// refusal and ends in SS_IDLE, which gives the session number back; with status 0 the response is
// sent first and RM_SS_OPENED follows.
void CSession::Open(int index, Entry& e, Input& in) {
  if (in.code != RM_OPEN_SS_RSP) return;  // the transport connection's end frees it
  WORD ssnb = static_cast<WORD>(index + 1);
  if (in.resource) e.resource = in.resource;  // another version of the resource than asked
  CiBlock spdu;
  if (SESS_Code(SPDU_OPEN_RESPONSE, ssnb, in.status, e.resource, nullptr, 0, spdu) < 0) {
    TraceErr("TRANS::SESS_Open : Can't code a open_session_response for 0x%x%x%x%x",
             (e.resource >> 24) & 0xFF, (e.resource >> 16) & 0xFF, (e.resource >> 8) & 0xFF,
             e.resource & 0xFF);
    return;
  }
  SendSpdu(e.tcid, std::move(spdu));
  if (in.status != 0) {
    e.state = SS_IDLE;
    return;
  }
  ITC_Msg opened;
  opened.code = RM_SS_OPENED;
  opened.length = 4;
  opened.ssnb = ssnb;
  opened.tcid = e.tcid;
  if (ToResMng(std::move(opened))) e.state = SS_ACTIVE;
}

void CSession::Active(int index, Entry& e, Input& in) {
  WORD ssnb = static_cast<WORD>(index + 1);
  switch (in.code) {
    case SPDU_SESSION_NUMBER: {
      ITC_Msg apdu;
      apdu.code = RM_APDU;
      apdu.length = 12;
      apdu.ssnb = ssnb;
      apdu.data.assign(in.spdu->apdu, in.spdu->apdu + in.spdu->apduLength);
      ToResMng(std::move(apdu));
      break;
    }
    case RM_APDU: {
      CiBlock spdu;
      SESS_Code(SPDU_SESSION_NUMBER, ssnb, 0, 0, in.apdu->data(), in.apdu->size(), spdu);
      SendSpdu(e.tcid, std::move(spdu));
      break;
    }
    case RM_CLOSE_SS: {
      CiBlock spdu;
      SESS_Code(SPDU_CLOSE_REQUEST, ssnb, 0, 0, nullptr, 0, spdu);
      SendSpdu(e.tcid, std::move(spdu));
      // The module has kCloseWaitMs, one second, to answer; after that EV_CLOSE_TIMER ends the
      // session without its response.
      e.timerId = SESS_Set_Timer(kCloseWaitMs);
      e.state = SS_CLOSING;
      break;
    }
    case SPDU_CLOSE_REQUEST: {
      CiBlock spdu;
      SESS_Code(SPDU_CLOSE_RESPONSE, ssnb, 0, 0, nullptr, 0, spdu);
      SendSpdu(e.tcid, std::move(spdu));
      ReportClosed(ssnb, e.tcid);
      e.state = SS_IDLE;
      break;
    }
    default:
      break;
  }
}

// APDUs for a closing session are ignored in both directions. The module's response, its own close
// request and the timer all end the session the same way, and freeing the entry stops a timer that
// is still running.
void CSession::Close(int index, Entry& e, Input& in) {
  WORD ssnb = static_cast<WORD>(index + 1);
  if (in.code == SPDU_CLOSE_REQUEST) {
    // both sides closed at once: answer the module's request as well
    CiBlock spdu;
    SESS_Code(SPDU_CLOSE_RESPONSE, ssnb, 0, 0, nullptr, 0, spdu);
    SendSpdu(e.tcid, std::move(spdu));
  } else if (in.code != SPDU_CLOSE_RESPONSE && in.code != EV_CLOSE_TIMER) {
    return;
  }
  ReportClosed(ssnb, e.tcid);
  e.state = SS_IDLE;
}

// A cell holds the id of a running timer, or 0 when it is free; cell 2 asks for timer id 0x72.
// With all sixteen taken the result is 0, which SESS_Kill_Timer reads as no timer.
WORD CSession::SESS_Set_Timer(DWORD ms) {
  for (int c = 0; c < kTimerCells; ++c) {
    if (m_timers[c] != 0) continue;
    WORD id = m_owner.Itc().ITC_SetTimer(static_cast<WORD>(kTimerBase + c), CI_TASK_SESSION, ms);
    m_timers[c] = id;
    return id;
  }
  return 0;
}

void CSession::SESS_Kill_Timer(Entry& e) {
  if (!e.timerId) return;
  m_owner.Itc().ITC_KillTimer(e.timerId);
  if (e.timerId >= kTimerBase && e.timerId < kTimerBase + kTimerCells)
    m_timers[e.timerId - kTimerBase] = 0;
  e.timerId = 0;
}
