/*
 * Keeps the module's side of the session layer: it asks the host for sessions, records those the
 * host opens and passes their APDUs up to the resources. Two maps keyed by session number, one for
 * the resource and one for the transport connection, gain and lose entries together. Queuing an
 * open or close request changes neither map; they change when the host's SPDU arrives in OnSpdu,
 * when a connection goes or on Reset. Outgoing SPDUs wait in the transport until the host fetches
 * them.
 */
#include <cstdio>

#include "platform/vcam/Cam_p.h"

namespace platform::vcam {
namespace {
enum : uint8_t {
  S_NUMBER = 0x90, S_OPEN_REQUEST = 0x91, S_OPEN_RESPONSE = 0x92, S_CLOSE_REQUEST = 0x95,
  S_CLOSE_RESPONSE = 0x96,
};

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08X", v);
  return text;
}
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
}  // namespace

// The dropped sessions get no OnClosed; the resources are told once, through their own Reset.
void CamSessions::Reset() {
  m_resource.clear();
  m_tcid.clear();
  m_firstTcid = 0;
  if (m_resources) m_resources->Reset();
}

// Further connections are ignored until the first one goes and m_firstTcid is 0 again.
void CamSessions::OnConnection(uint8_t tcid) {
  if (m_firstTcid) return;
  m_firstTcid = tcid;
  if (m_resources) m_resources->OnConnection();
}

void CamSessions::OnDisconnection(uint8_t tcid) {
  // Closed erases from m_tcid, so the numbers are collected first; closing inside the loop would
  // invalidate its iterator.
  std::vector<uint16_t> gone;
  for (auto& [ssnb, t] : m_tcid)
    if (t == tcid) gone.push_back(ssnb);
  for (uint16_t ssnb : gone) Closed(ssnb);
  if (tcid != m_firstTcid) return;
  m_firstTcid = 0;  // the next connection starts the resources afresh
  if (m_resources) m_resources->Reset();
}

void CamSessions::Open(uint32_t resource) {
  m_ctx.log.Event("open_session_request " + Hex(resource));
  Bytes spdu{S_OPEN_REQUEST, 0x04, static_cast<uint8_t>(resource >> 24),
             static_cast<uint8_t>(resource >> 16), static_cast<uint8_t>(resource >> 8),
             static_cast<uint8_t>(resource)};
  m_transport.QueueSpdu(m_firstTcid, std::move(spdu));
}

bool CamSessions::Close(uint16_t ssnb) {
  auto it = m_tcid.find(ssnb);
  if (it == m_tcid.end()) return false;
  m_transport.QueueSpdu(it->second, Bytes{S_CLOSE_REQUEST, 0x02, static_cast<uint8_t>(ssnb >> 8),
                                          static_cast<uint8_t>(ssnb & 0xFF)});
  return true;
}

bool CamSessions::SendApdu(uint16_t ssnb, const Bytes& apdu) {
  auto it = m_tcid.find(ssnb);
  if (it == m_tcid.end()) return false;
  Bytes spdu{S_NUMBER, 0x02, static_cast<uint8_t>(ssnb >> 8), static_cast<uint8_t>(ssnb & 0xFF)};
  spdu.insert(spdu.end(), apdu.begin(), apdu.end());
  m_transport.QueueSpdu(it->second, std::move(spdu));
  return true;
}

// Compares identifier bits 16 to 29, so 0x00400041 matches class 0x0040. Identifiers with both top
// bits set are skipped. The map is ordered, so the lowest session number wins.
uint16_t CamSessions::Find(uint16_t resourceClass) const {
  for (auto& [ssnb, resource] : m_resource)
    if (((resource >> 16) & 0x3FFF) == resourceClass && (resource >> 30) != 3) return ssnb;
  return 0;
}

// An unknown number is ignored, so a repeated close does not reach the resources twice. Both
// entries are gone before OnClosed runs, hence the saved resource.
void CamSessions::Closed(uint16_t ssnb) {
  auto it = m_resource.find(ssnb);
  if (it == m_resource.end()) return;
  uint32_t resource = it->second;
  m_resource.erase(it);
  m_tcid.erase(ssnb);
  m_ctx.log.Event("session closed " + std::to_string(ssnb));
  if (m_resources) m_resources->OnClosed(ssnb, resource);
}

void CamSessions::OnOpenResponse(const uint8_t* s, size_t n) {
  if (n != 9 || s[1] != 7) {
    m_ctx.log.Event("error: malformed open_session_response");
    return;
  }
  VcamOpenResult result;
  result.status = s[2];
  result.resource = (uint32_t{s[3]} << 24) | (uint32_t{s[4]} << 16) | (uint32_t{s[5]} << 8) | s[6];
  result.ssnb = Word(s + 7);
  m_ctx.log.openResults.push_back(result);
  m_ctx.log.Event("open_session_response " + Hex(result.resource) + " status " +
                  std::to_string(result.status));
  if (result.status != 0) return;
  // Find returns 0 for "none", so 0 cannot name a session. Accepting a number already in use would
  // overwrite a live session.
  if (result.ssnb == 0 || m_resource.count(result.ssnb)) {
    m_ctx.log.Event("error: session number " + std::to_string(result.ssnb) + " refused");
    return;
  }
  m_resource[result.ssnb] = result.resource;
  m_tcid[result.ssnb] = m_firstTcid;
  if (m_resources) m_resources->OnOpened(result.ssnb, result.resource);
}

void CamSessions::OnSpdu(uint8_t tcid, const Bytes& spdu) {
  const uint8_t* s = spdu.data();
  size_t n = spdu.size();
  if (n < 2) {
    m_ctx.log.Event("error: short SPDU");
    return;
  }
  switch (s[0]) {
    case S_OPEN_RESPONSE:
      OnOpenResponse(s, n);
      return;
    case S_NUMBER: {
      if (n < 4 || s[1] != 2) break;
      uint16_t ssnb = Word(s + 2);
      if (!m_resource.count(ssnb)) {
        m_ctx.log.Event("error: APDU on unknown session " + std::to_string(ssnb));
        return;
      }
      if (m_resources) m_resources->OnApdu(ssnb, s + 4, n - 4);
      return;
    }
    case S_CLOSE_REQUEST: {
      if (n != 4 || s[1] != 2) break;
      uint16_t ssnb = Word(s + 2);
      // Must be worked out before Closed erases the entry, or a known session would be answered
      // with 0xF0.
      uint8_t status = m_resource.count(ssnb) ? 0x00 : 0xF0;
      m_transport.QueueSpdu(tcid, Bytes{S_CLOSE_RESPONSE, 0x03, status, s[2], s[3]});
      m_ctx.log.Event("close_session_request " + std::to_string(ssnb));
      Closed(ssnb);
      return;
    }
    case S_CLOSE_RESPONSE:
      if (n != 5 || s[1] != 3) break;
      Closed(Word(s + 3));
      return;
    default:
      break;
  }
  m_ctx.log.Event("error: malformed SPDU " + std::to_string(s[0]));
}

}  // namespace platform::vcam
