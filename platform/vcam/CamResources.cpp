/*
 * Dispatches the application objects of all sessions and opens the module's sessions in order.
 * OnConnection opens the resource manager, and the first host profile, arriving through OnApdu,
 * opens application information, CA and date-time. ca_pmt objects go to m_ca and MMI objects to
 * m_mmi, while the other answers are built here from the configuration.
 */
#include <algorithm>
#include <cstdio>

#include "platform/vcam/Cam_p.h"

namespace platform::vcam {
namespace {
enum : uint32_t {
  RES_RM = 0x00010040, RES_AI = 0x00020040, RES_CA = 0x00030040, RES_DT = 0x00240040,
};
enum : uint16_t { CLASS_DT = 0x24, CLASS_MMI = 0x40 };
}  // namespace

uint32_t CamResources::Resource(uint32_t id) const {
  // The low six bits of a resource id are its version; 0x00030040 with version 2 configured
  // becomes 0x00030042.
  return (id & ~0x3Fu) | (m_ctx.config.resourceVersion & 0x3F);
}

void CamResources::Reset() {
  m_profiled = false;
  m_mmi.Reset();
}

void CamResources::OnConnection() { m_sessions.Open(Resource(RES_RM)); }

void CamResources::OnOpened(uint16_t ssnb, uint32_t resource) {
  // Drops the two id type bits above the 14-bit class: 0x00240041 gives 0x24, the date-time class.
  uint16_t cls = static_cast<uint16_t>((resource >> 16) & 0x3FFF);
  if (cls == CLASS_DT)
    m_sessions.SendApdu(ssnb, MakeApdu(0x9F8440, Bytes{m_ctx.config.dateTimeInterval}));
  if (cls == CLASS_MMI) m_mmi.OnOpened(ssnb);
}

void CamResources::OnClosed(uint16_t ssnb, uint32_t resource) {
  if (((resource >> 16) & 0x3FFF) == CLASS_MMI) m_mmi.OnClosed(ssnb);
}

void CamResources::OnProfile(const uint8_t* body, size_t length) {
  m_ctx.log.hostResources.clear();
  // Each resource id is four big-endian bytes; a trailing remainder is ignored.
  for (size_t i = 0; i + 4 <= length; i += 4)
    m_ctx.log.hostResources.push_back((uint32_t{body[i]} << 24) | (uint32_t{body[i + 1]} << 16) |
                                      (uint32_t{body[i + 2]} << 8) | body[i + 3]);
  m_ctx.log.Event("host profile of " + std::to_string(length / 4) + " resources");
  // The host may send its profile again, after a profile_change for one. The list above is
  // refreshed, but the sessions are opened only once until Reset.
  if (m_profiled) return;
  m_profiled = true;
  m_sessions.Open(Resource(RES_AI));
  m_sessions.Open(Resource(RES_CA));
  m_sessions.Open(Resource(RES_DT));
}

void CamResources::OnApdu(uint16_t ssnb, const uint8_t* apdu, size_t length) {
  size_t n = 0;
  size_t used = 0;
  // After the three tag bytes comes a length field of variable size: used is its own size and n
  // the body's. The check keeps apdu + 3 + used + n within the input, which the cases below rely
  // on.
  if (length < 4 || !ReadLength(apdu + 3, length - 3, n, used) || 3 + used + n > length) {
    m_ctx.log.Event("error: malformed APDU");
    return;
  }
  uint32_t tag = (uint32_t{apdu[0]} << 16) | (uint32_t{apdu[1]} << 8) | apdu[2];
  const uint8_t* body = apdu + 3 + used;
  switch (tag) {
    case 0x9F8010:  // profile_enq: this module offers no resources of its own
      m_sessions.SendApdu(ssnb, MakeApdu(0x9F8011, {}));
      return;
    case 0x9F8011:
      OnProfile(body, n);
      return;
    case 0x9F8012:  // profile_change
      // A change notice carries no list, so the module asks for the new profile; the answer
      // arrives as 0x9F8011.
      m_sessions.SendApdu(ssnb, MakeApdu(0x9F8010, {}));
      return;
    case 0x9F8020: {  // application_info_enq
      const std::string& menu = m_ctx.config.menuString;
      Bytes info(6 + menu.size());
      const uint8_t head[] = {0x01, 0x12, 0x34, 0x56, 0x78, static_cast<uint8_t>(menu.size())};
      std::copy(head, head + 6, info.begin());
      std::copy(menu.begin(), menu.end(), info.begin() + 6);
      m_sessions.SendApdu(ssnb, MakeApdu(0x9F8021, info));
      return;
    }
    case 0x9F8022:  // enter_menu
      m_ctx.log.Event("enter_menu");
      // Screen 0 is the entry point of the configured menu.
      m_mmi.Show(0);
      return;
    case 0x9F8030: {  // ca_info_enq
      Bytes ids;
      for (uint16_t id : m_ctx.config.caSystemIds) {
        ids.push_back(static_cast<uint8_t>(id >> 8));
        ids.push_back(static_cast<uint8_t>(id & 0xFF));
      }
      m_sessions.SendApdu(ssnb, MakeApdu(0x9F8031, ids));
      return;
    }
    case 0x9F8032: {
      // m_ca gets the whole object for its log besides the body. Its reply is already a complete
      // APDU, and is empty when there is nothing to answer.
      Bytes reply = m_ca.OnCaPmt(Bytes(apdu, apdu + 3 + used + n), body, n);
      if (!reply.empty()) m_sessions.SendApdu(ssnb, reply);
      return;
    }
    case 0x9F8441:
      if (n != 5) {
        m_ctx.log.Event("error: malformed date_time");
        return;
      }
      m_ctx.log.dateTimes.emplace_back(body, body + n);
      m_ctx.log.Event("date_time");
      return;
    default:
      break;
  }
  // The MMI tags share the first two bytes 9F 88, so one test passes them all on, with the session
  // number for m_mmi to check.
  if ((tag >> 8) == 0x9F88) {
    m_mmi.OnApdu(ssnb, tag, body, n);
    return;
  }
  char text[48];
  snprintf(text, sizeof text, "error: unknown APDU %06X", tag);
  m_ctx.log.Event(text);
}

}  // namespace platform::vcam
