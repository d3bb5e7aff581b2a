/*
 * Carries SPDUs between the session layer and the host, split over TPDUs. The host drives it:
 * QueueSpdu only stores an SPDU on its connection, the next status byte announces it with the DA
 * bit, and each T_RCV then fetches one fragment. In the other direction OnTpdu checks the unit,
 * OnData joins the fragments and the finished SPDU goes to the sessions. Scripted faults and
 * requests are held as flags and take effect while a host TPDU is being answered.
 */
#include <algorithm>

#include "platform/vcam/Cam_p.h"

namespace platform::vcam {
namespace {
enum : uint8_t {
  T_SB = 0x80, T_RCV = 0x81, T_CREATE = 0x82, T_CREATE_REPLY = 0x83, T_DELETE = 0x84,
  T_DELETE_REPLY = 0x85, T_REQUEST = 0x86, T_NEW = 0x87, T_ERROR = 0x88,
  T_DATA_LAST = 0xA0, T_DATA_MORE = 0xA1,
};
constexpr size_t kMaxSpdu = 0xFFF0;
}  // namespace

// Below 128 the length is its own byte; otherwise a count byte comes first: 200 becomes 81 C8 and
// 300 becomes 82 01 2C. n must fit in 16 bits, as higher bits are dropped.
void PutLength(Bytes& out, size_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n & 0xFF));
  }
}

// Turns 82 01 2C into value 300 with used 3. A lone 0x80 is refused. The value is not compared
// with the bytes that follow, so the caller has to do that, as OnTpdu does.
bool ReadLength(const uint8_t* p, size_t available, size_t& value, size_t& used) {
  if (available < 1) return false;
  if (p[0] < 0x80) {
    value = p[0];
    used = 1;
    return true;
  }
  size_t bytes = p[0] & 0x7F;
  if (bytes == 0 || bytes > 4 || available < 1 + bytes) return false;
  value = 0;
  for (size_t i = 1; i <= bytes; ++i) value = (value << 8) | p[i];
  used = 1 + bytes;
  return true;
}

Bytes MakeApdu(uint32_t tag, const Bytes& body) {
  Bytes apdu;
  apdu.reserve(body.size() + 6);
  apdu.push_back(static_cast<uint8_t>(tag >> 16));
  apdu.push_back(static_cast<uint8_t>(tag >> 8));
  apdu.push_back(static_cast<uint8_t>(tag));
  PutLength(apdu, body.size());
  size_t header = apdu.size();
  apdu.resize(header + body.size());
  std::copy(body.begin(), body.end(), apdu.begin() + header);
  return apdu;
}

// m_silent is left alone, so a scripted silence outlasts a reset.
void CamTransport::Reset() {
  m_conns.clear();
  m_inject.reset();
  m_requestTc = false;
  m_deleteTc.clear();
  if (m_sessions) m_sessions->Reset();
}

void CamTransport::Respond(uint8_t tcid, Bytes response) {
  if (m_link && !response.empty()) m_link->SendTpdu(tcid, response);
}

// The module's status byte, after the connection requests the script asked for.
Bytes CamTransport::StatusByte(uint8_t tcid) {
  Bytes out;
  // The flag is cleared as it is sent, so one request goes out however often it was set before.
  if (m_requestTc) {
    m_requestTc = false;
    out.insert(out.end(), {T_REQUEST, 0x01, tcid});
  }
  if (m_deleteTc.erase(tcid)) out.insert(out.end(), {T_DELETE, 0x01, tcid});
  auto it = m_conns.find(tcid);
  // Reads the queue as it is now, so callers must finish queuing or removing SPDUs first.
  bool da = it != m_conns.end() && !it->second.out.empty();
  out.insert(out.end(), {T_SB, 0x02, tcid, static_cast<uint8_t>(da ? 0x80 : 0x00)});
  return out;
}

void CamTransport::OnTpdu(uint8_t tcid, const Bytes& tpdu) {
  size_t n = 0;
  size_t used = 0;
  // The length counts the connection id, so it is at least 1: A0 04 01 and three data bytes has n
  // 4 and needs 6 bytes in all. The id is read only after the size test has passed, and it must
  // match the one from the link layer.
  if (tpdu.size() < 3 || !ReadLength(tpdu.data() + 1, tpdu.size() - 1, n, used) || n < 1 ||
      1 + used + n > tpdu.size() || tpdu[1 + used] != tcid) {
    m_ctx.log.Event("error: malformed TPDU");
    return;
  }
  if (m_silent) return;
  // The injected bytes replace the whole handling: the host's TPDU is dropped unprocessed. Empty
  // bytes make the module skip one answer.
  if (m_inject) {
    Bytes raw = std::move(*m_inject);
    m_inject.reset();
    Respond(tcid, std::move(raw));
    return;
  }
  uint8_t tag = tpdu[0];
  const uint8_t* body = tpdu.data() + 1 + used + 1;  // after the tcid
  bool known = m_conns.count(tcid) != 0;
  switch (tag) {
    case T_CREATE: {
      if (known && m_sessions) m_sessions->OnDisconnection(tcid);  // the host starts afresh
      m_conns[tcid] = Conn{};
      m_ctx.log.Event("create_t_c " + std::to_string(tcid));
      // The connection must already be in m_conns, since QueueSpdu refuses SPDUs without one. The
      // status byte is built afterwards so that its DA bit covers anything queued here.
      if (m_sessions) m_sessions->OnConnection(tcid);
      Bytes reply{T_CREATE_REPLY, 0x01, tcid};
      Bytes sb = StatusByte(tcid);
      reply.insert(reply.end(), sb.begin(), sb.end());
      Respond(tcid, std::move(reply));
      return;
    }
    case T_DELETE:
      m_conns.erase(tcid);
      m_ctx.log.Event("delete_t_c " + std::to_string(tcid));
      if (m_sessions) m_sessions->OnDisconnection(tcid);
      Respond(tcid, Bytes{T_DELETE_REPLY, 0x01, tcid});
      return;
    case T_DELETE_REPLY:
      m_conns.erase(tcid);
      m_ctx.log.Event("d_t_c_reply " + std::to_string(tcid));
      if (m_sessions) m_sessions->OnDisconnection(tcid);
      return;
    case T_RCV:
      OnReceive(tcid);
      return;
    case T_DATA_LAST:
    case T_DATA_MORE:
      // OnData indexes m_conns and would create a connection for an unknown id.
      if (!known) break;
      OnData(tcid, tag, body, n - 1);
      Respond(tcid, StatusByte(tcid));
      return;
    case T_NEW:
    case T_ERROR:
      m_ctx.log.Event((tag == T_NEW ? "new_t_c " : "t_c_error ") +
                      std::to_string(n >= 2 ? body[0] : 0));
      Respond(tcid, StatusByte(tcid));
      return;
    default:
      break;
  }
  m_ctx.log.Event("error: unexpected TPDU " + std::to_string(tag) + " on tcid " +
                  std::to_string(tcid));
}

void CamTransport::OnData(uint8_t tcid, uint8_t tag, const uint8_t* data, size_t length) {
  Conn& c = m_conns[tcid];
  if (c.in.size() + length > kMaxSpdu) {
    m_ctx.log.Event("error: SPDU too long");
    c.in.clear();
    return;
  }
  c.in.insert(c.in.end(), data, data + length);
  // An empty T_DATA_LAST with nothing collected is a poll: no SPDU goes up and the host just gets
  // the status byte.
  if (tag != T_DATA_LAST || c.in.empty()) return;
  Bytes spdu = std::move(c.in);
  c.in.clear();
  if (m_sessions) m_sessions->OnSpdu(tcid, spdu);
}

void CamTransport::OnReceive(uint8_t tcid) {
  auto it = m_conns.find(tcid);
  if (it == m_conns.end() || it->second.out.empty()) {
    Respond(tcid, StatusByte(tcid));
    return;
  }
  Conn& c = it->second;
  const Bytes& spdu = c.out.front();
  size_t left = spdu.size() - c.outPos;
  // With maxTpduData 255, an SPDU of 600 bytes leaves as 255, 255 and 90 bytes over three T_RCVs,
  // the last one tagged T_DATA_LAST. A limit of 0 sends it whole.
  size_t chunk = m_ctx.config.maxTpduData ? m_ctx.config.maxTpduData : left;
  bool last = left <= chunk;
  size_t n = last ? left : chunk;
  Bytes tpdu{static_cast<uint8_t>(last ? T_DATA_LAST : T_DATA_MORE)};
  PutLength(tpdu, n + 1);
  tpdu.push_back(tcid);
  tpdu.insert(tpdu.end(), spdu.begin() + c.outPos, spdu.begin() + c.outPos + n);
  c.outPos += n;
  // spdu refers to the front of the queue, so it is removed only after its bytes are copied, and
  // before StatusByte so that DA tells of further SPDUs only.
  if (last) {
    c.out.pop_front();
    c.outPos = 0;
  }
  Bytes sb = StatusByte(tcid);
  tpdu.insert(tpdu.end(), sb.begin(), sb.end());
  Respond(tcid, std::move(tpdu));
}

void CamTransport::QueueSpdu(uint8_t tcid, Bytes spdu) {
  if (tcid == 0) tcid = FirstTcid();
  auto it = m_conns.find(tcid);
  if (it == m_conns.end()) {
    m_ctx.log.Event("error: no transport connection for an SPDU");
    return;
  }
  it->second.out.push_back(std::move(spdu));
}

}  // namespace platform::vcam
