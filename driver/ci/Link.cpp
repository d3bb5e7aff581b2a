/*
 * Cuts outgoing TPDUs into LPDUs and joins incoming ones, for one slot shared by several
 * connections. The slot state is the gate for sending: OnTpdu sends at once in SLOT_CONNECTED and
 * queues in SLOT_WAIT_ACK, so one LPDU at a time is under way. An LN_ACK makes OnAck send the next
 * piece or open the gate again, while LN_WRITE_ERROR repeats the last LPDU or asks for a reset. In
 * transport-only mode outgoing TPDUs go straight to the host and bypass this state.
 */
#include "driver/ci/Link.h"

#include "driver/ci/CIDriver.h"
#include "driver/ci/CiHost.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/CiTrace.h"

namespace {
constexpr BYTE kRouteToPhysical = CiRoute(CI_TASK_LINK, CI_TASK_PHYSICAL);
constexpr BYTE kRouteToTransport = CiRoute(CI_TASK_LINK, CI_TASK_TRANSPORT);
constexpr BYTE kMore = 0x80;
}  // namespace

int CLink::LINK_Init() {
  // This empties the queues and timers of all tasks, not just this one's, so it must run before
  // anything is queued or armed.
  if (!m_owner.Itc().ITC_Init()) return 0;
  m_slot = Slot{};
  for (Connection& c : m_conns) c = Connection{};
  return 1;
}

int CLink::LINK_ProcessMsg(int eventType, BYTE, ITC_Msg& msg) {
  if (eventType != 1) return -1;
  LINK_State(msg);
  return 0;
}

void CLink::LINK_State(ITC_Msg& msg) {
  switch (msg.code) {
    case LN_CONNECT: OnConnect(msg); break;
    case LN_DISCONNECT: OnDisconnect(msg); break;
    case LN_LPDU: OnLpdu(msg); break;
    case TP_TPDU: OnTpdu(msg); break;
    case LN_ACK: OnAck(msg); break;
    case LN_WRITE_ERROR: OnWriteError(msg); break;
    default:
      m_owner.CI_Error("LINK::LINK_State : Unknown message is ignored 0x%x", msg.code);
      break;
  }
}

bool CLink::SlotKnown(WORD slotId) const {
  return m_slot.state != SLOT_FREE && m_slot.slotId == slotId;
}

void CLink::OnConnect(ITC_Msg& msg) {
  // A connect for a slot already in use is ignored; the slot has to be freed by a disconnect
  // first.
  if (msg.status != 1 || m_slot.state != SLOT_FREE) return;
  m_slot = Slot{};
  m_slot.slotId = msg.slotId;
  m_slot.state = SLOT_IDLE;
  // The size is checked before the slot can become connected, because LINK_SendLPDU subtracts the
  // two header bytes from it. A refused size leaves the slot idle, where LPDUs are rejected.
  if (msg.bufferSize < CI_MIN_BUFFER || msg.bufferSize > CI_MAX_BUFFER) {
    m_owner.CI_Error("LINK::LINK_State : buffer size %d of slot %d out of range", msg.bufferSize,
                     msg.slotId);
    return;
  }
  m_slot.bufferSize = msg.bufferSize;
  ITC_Msg connect;
  connect.code = TP_CONNECT;
  connect.length = 2;
  connect.slotId = msg.slotId;
  if (m_owner.Itc().ITC_MsgSend(kRouteToTransport, std::move(connect))) {
    m_slot.state = SLOT_CONNECTED;
    return;
  }
  // The transport task was not told, so the slot is freed and a later connect can try again.
  FreeSlot();
}

void CLink::OnDisconnect(ITC_Msg& msg) {
  if (!SlotKnown(msg.slotId)) return;
  // The transport task hears of the loss only if it was told of the connection before.
  if (m_slot.state == SLOT_CONNECTED || m_slot.state == SLOT_WAIT_ACK) {
    ITC_Msg disconnect;
    disconnect.code = TP_DISCONNECT;
    disconnect.length = 2;
    disconnect.slotId = msg.slotId;
    CI_TRACE("linkstat:TP_DISCONNECT (LINK_Connected) slot %d", msg.slotId);
    m_owner.Itc().ITC_MsgSend(kRouteToTransport, std::move(disconnect));
    m_slot.state = SLOT_IDLE;
  }
  FreeSlot();
}

void CLink::FreeConnection(Connection& c) { c = Connection{}; }

void CLink::FreeSlot() {
  // Must come before the slot is cleared, since its slotId picks the connections to free.
  for (Connection& c : m_conns)
    if (c.state != CONN_FREE && c.slotId == m_slot.slotId) FreeConnection(c);
  m_slot = Slot{};
}

void CLink::OnLpdu(ITC_Msg& msg) {
  if (!SlotKnown(msg.slotId) ||
      (m_slot.state != SLOT_CONNECTED && m_slot.state != SLOT_WAIT_ACK)) {
    m_owner.CI_Error("LINK::ERROR::invalid slot");
    return;
  }
  if (msg.data.size() < 2) {
    m_owner.CI_Error("LINK::ERROR::LPDU of %zu bytes is too short", msg.data.size());
    return;
  }
  // Entries are created only by outgoing TPDUs, so an LPDU is accepted only on a tcid that has
  // been sent to before.
  int index = LINK_GetTcid(msg.slotId, msg.data[0]);
  if (index < 0) {
    m_owner.CI_Error("LINK::ERROR::invalid tcid für slot %u ", msg.slotId);
    m_owner.CI_Error("msg:");
    return;
  }
  Reassemble(m_conns[index], msg);
}

void CLink::Reassemble(Connection& c, const ITC_Msg& msg) {
  const CiBlock& lpdu = msg.data;
  bool more = (lpdu[1] & kMore) != 0;
  // Only the last LPDU of a TPDU may be shorter than the negotiated size; one that announces more
  // must fill it exactly.
  if (more && lpdu.size() != m_slot.bufferSize) {
    m_owner.CI_Error(
        "\nLINK::LINK_Connected : bad size (%d) for intermediate received LPDU on slot_id %d . "
        "The negociated size is %d",
        static_cast<int>(lpdu.size()), msg.slotId, m_slot.bufferSize);
    return;
  }
  size_t n = lpdu.size() - 2;
  // Checked before appending, so a module that keeps announcing more cannot make the buffer grow
  // without limit.
  if (c.receiving.size() + n > CI_MAX_UNIT) {
    m_owner.CI_Error("LINK::LINK_Connected : TPDU on tcid %d exceeds %zu bytes, dropped",
                     c.tcid, CI_MAX_UNIT);
    c.receiving.clear();
    return;
  }
  c.receiving.insert(c.receiving.end(), lpdu.begin() + 2, lpdu.end());
  if (more) return;
  ITC_Msg tpdu;
  tpdu.code = TP_TPDU;
  tpdu.length = 12;
  tpdu.slotId = msg.slotId;
  tpdu.tcid = c.tcid;
  tpdu.data = std::move(c.receiving);
  // A moved-from block has no guaranteed content; clearing it makes the next TPDU start empty.
  c.receiving.clear();
  m_owner.Itc().ITC_MsgSend(kRouteToTransport, std::move(tpdu));
}

int CLink::LINK_GetTcid(WORD slotId, BYTE tcid) const {
  for (int i = 0; i < kConnections; ++i)
    if (m_conns[i].state != CONN_FREE && m_conns[i].slotId == slotId && m_conns[i].tcid == tcid)
      return i;
  CI_TRACE("LINK_GetTcid:: TCID %x not found for slot %x  ", tcid, slotId);
  return -1;
}

int CLink::LINK_NewTcid(WORD slotId, BYTE tcid) {
  // Entries are given back only with the whole slot, so the connection count does not fall while
  // the slot is in use.
  for (int i = 0; i < kConnections; ++i) {
    Connection& c = m_conns[i];
    if (c.state != CONN_FREE) continue;
    c = Connection{};
    c.state = CONN_USED;
    c.slotId = slotId;
    c.tcid = tcid;
    ++m_slot.connections;
    CI_TRACE("LINK_NewTcid new tcid %x for slot %x", tcid, slotId);
    return i;
  }
  return -1;
}

void CLink::OnTpdu(ITC_Msg& msg) {
  if (m_owner.TransportOnly()) {  // the host's device frames the TPDU itself
    CCiHost* host = m_owner.Host();
    WORD n = static_cast<WORD>(msg.data.size());
    if (!host || host->TpduWrite(msg.slotId, msg.tcid, msg.data.data(), n) != n)
      m_owner.CI_Error("LINK::LINK_State : TPDU for tcid %d not written", msg.tcid);
    return;
  }
  if (!SlotKnown(msg.slotId)) {
    m_owner.CI_Error("LINK::LINK_State : TPDU for unknown slot %d dropped", msg.slotId);
    return;
  }
  int index = LINK_GetTcid(msg.slotId, msg.tcid);
  if (index < 0) index = LINK_NewTcid(msg.slotId, msg.tcid);
  if (index < 0) {
    m_owner.CI_Error("LINK::LINK_State : no connection entry for tcid %d, TPDU dropped",
                     msg.tcid);
    return;
  }
  if (m_slot.state == SLOT_CONNECTED) {
    // The gate closes only when the LPDU was really queued; otherwise no acknowledgement would
    // come to open it.
    if (LINK_SendLPDU(index, &msg.data)) m_slot.state = SLOT_WAIT_ACK;
    return;
  }
  if (m_slot.state == SLOT_WAIT_ACK) {
    Connection& c = m_conns[index];
    if (c.queue.size() >= kSendQueue) {
      m_owner.CI_Error("LINK::LINK_State : send queue of tcid %d full, TPDU dropped", msg.tcid);
      return;
    }
    c.queue.push_back(std::move(msg.data));
  }
}

void CLink::OnAck(ITC_Msg& msg) {
  if (!SlotKnown(msg.slotId) || m_slot.state != SLOT_WAIT_ACK) return;
  m_slot.lastLpdu.clear();
  m_slot.failures = 0;
  // With several connections the search starts behind the one served last, so a long TPDU cannot
  // hold up the others: after index 2 the order is 3 to 7, then 0, 1, 2.
  int start = m_slot.connections == 1 ? m_slot.lastIndex : (m_slot.lastIndex + 1) % kConnections;
  for (int n = 0; n < kConnections; ++n) {
    int i = (start + n) % kConnections;
    Connection& c = m_conns[i];
    if (c.state == CONN_FREE || c.slotId != m_slot.slotId) continue;
    // The rest of a TPDU goes before the queue, because starting a new one would overwrite the
    // block being cut.
    if (c.left > 0) {
      if (LINK_SendLPDU(i, nullptr)) return;
      continue;
    }
    if (!c.queue.empty()) {
      CiBlock tpdu = std::move(c.queue.front());
      c.queue.pop_front();
      if (LINK_SendLPDU(i, &tpdu)) return;
    }
  }
  m_slot.state = SLOT_CONNECTED;
}

// A block starts a new TPDU; nullptr continues the one already in the connection.
int CLink::LINK_SendLPDU(int index, CiBlock* tpdu) {
  Connection& c = m_conns[index];
  if (tpdu) {
    c.sending = std::move(*tpdu);
    c.sendPos = 0;
    c.left = c.sending.size();
  }
  size_t room = m_slot.bufferSize - 2u;
  // With a buffer size of 1024 the room is 1022, so a TPDU of 2500 bytes goes out as 1022, 1022
  // and 456 bytes, marked 0x80, 0x80 and 0x00. A remainder that fits exactly is already the last
  // piece.
  bool more = c.left > room;
  size_t n = more ? room : c.left;
  ITC_Msg lpdu;
  lpdu.code = LN_LPDU;
  lpdu.length = 8;
  lpdu.slotId = m_slot.slotId;
  lpdu.data.reserve(n + 2);
  lpdu.data.push_back(c.tcid);
  lpdu.data.push_back(more ? kMore : 0x00);
  lpdu.data.insert(lpdu.data.end(), c.sending.begin() + c.sendPos,
                   c.sending.begin() + c.sendPos + n);
  c.sendPos += n;
  c.left -= n;
  if (c.left == 0) {
    c.sending.clear();
    c.sendPos = 0;
  }
  // Copied before the message is moved away, because OnWriteError may have to send the same bytes
  // again.
  CiBlock copy = lpdu.data;
  if (!m_owner.Itc().ITC_MsgSend(kRouteToPhysical, std::move(lpdu))) {
    // A TPDU with a gap would be useless, so the rest of it is dropped along with the piece that
    // could not be queued.
    c.sending.clear();
    c.sendPos = 0;
    c.left = 0;
    return 0;
  }
  m_slot.lastIndex = index;
  m_slot.lastLpdu = std::move(copy);
  m_slot.failures = 0;
  return 1;
}

// The physical task could not write the LPDU handed down last (the module stayed busy, or its
// registers failed). It goes again; after kWriteAttempts failures the module is given up as a
// lost one would be, and the slot does not wait for an acknowledgement that never comes.
void CLink::OnWriteError(ITC_Msg& msg) {
  if (!SlotKnown(msg.slotId) || m_slot.state != SLOT_WAIT_ACK) return;
  // With three attempts, failures 1 and 2 repeat the LPDU and the third gives the module up. A
  // repeat that cannot be queued also ends in the reset below.
  if (++m_slot.failures < kWriteAttempts) {
    m_owner.CI_Error("LINK::LINK_WaitAck : LPDU for slot %d not written, retry %d", msg.slotId,
                     m_slot.failures);
    ITC_Msg lpdu;
    lpdu.code = LN_LPDU;
    lpdu.length = 8;
    lpdu.slotId = m_slot.slotId;
    // Copied, not moved, since another failure would need it again.
    lpdu.data = m_slot.lastLpdu;
    if (m_owner.Itc().ITC_MsgSend(kRouteToPhysical, std::move(lpdu))) return;
  }
  m_owner.CI_Error("LINK::LINK_WaitAck : module in slot %d takes no data, giving it up",
                   msg.slotId);
  ITC_Msg reset;
  reset.code = LN_RESET;
  reset.length = 2;
  reset.slotId = m_slot.slotId;
  // The slot keeps waiting here; it and its connections are freed when LN_DISCONNECT arrives.
  m_owner.Itc().ITC_MsgSend(kRouteToPhysical, std::move(reset));
}
