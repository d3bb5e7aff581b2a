/*
 * Handles the APDUs of all resources except the MMI. OnApdu picks a handler by tag; a handler
 * answers the module through Reply, passes a record to the host through HostMessage, or stores
 * what it learned in CResMng. A true result means the tag was dealt with, even if the body was too
 * short and dropped, while false makes the caller report an unknown tag. Timer expiries enter
 * separately, through SendDateTime.
 */
#include "driver/ci/Resources.h"

#include <ctime>
#include <string>
#include <vector>

#include "driver/ci/CIDriver.h"
#include "driver/ci/CaPmt.h"
#include "driver/ci/CiLength.h"
#include "driver/ci/Driver.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/CiTrace.h"

namespace {
// Three-byte APDU tags as CI_ParseApdu delivers them, first byte highest.
enum : DWORD {
  AOT_RM_ENQ_0 = 0x9F8000,
  AOT_PROFILE_ENQ = 0x9F8010,
  AOT_PROFILE = 0x9F8011,
  AOT_PROFILE_CHANGE = 0x9F8012,
  AOT_RM_ENQ_13 = 0x9F8013,
  AOT_APPLICATION_INFO = 0x9F8021,
  AOT_CA_INFO = 0x9F8031,
  AOT_CA_PMT_REPLY = 0x9F8033,
  AOT_TUNE = 0x9F8400,
  AOT_REPLACE = 0x9F8401,
  AOT_CLEAR_REPLACE = 0x9F8402,
  AOT_DATE_TIME_ENQ = 0x9F8440,
  AOT_DATE_TIME = 0x9F8441,
  AOT_COMMS_CMD = 0x9F8C00,
  AOT_CONNECTION_DESCRIPTOR = 0x9F8C01,
  AOT_COMMS_SEND_LAST = 0x9F8C03,
  AOT_COMMS_SEND_MORE = 0x9F8C04,
};
// Entries of the resource table in profile order.
constexpr int kHostControlEntry = 3;
// Both constants index CResMng's entry table and must stay equal to E_HC and E_LSC in ResMng.cpp.
constexpr int kLowSpeedEntry = 6;

// Packs 0 to 99 as two decimal digits: 59 becomes 0x59.
BYTE Bcd(int v) { return static_cast<BYTE>(((v / 10) << 4) | (v % 10)); }
}  // namespace

// A null body is passed with length 0. The result of sending is not returned, as RM_Send_Msg
// traces a failure itself.
void CResources::Reply(WORD ssnb, DWORD tag, const BYTE* body, size_t length) {
  m_rm.RM_Send_Msg(ssnb, CI_MakeApdu(tag, body, length));
}

// A case that finds its body too short breaks out to the trace at the end; the other cases return
// directly.
bool CResources::OnApdu(WORD ssnb, const CiApdu& apdu) {
  switch (apdu.tag) {
    case AOT_PROFILE_ENQ: Profile(ssnb); return true;
    // The module's own profile is not stored; it is answered with an empty profile change.
    case AOT_PROFILE: Reply(ssnb, AOT_PROFILE_CHANGE, nullptr, 0); return true;
    case AOT_RM_ENQ_13: {
      if (apdu.length < 1) break;
      BYTE b = apdu.body[0] & 0x3F;
      Reply(ssnb, 0x9F8014, &b, 1);
      return true;
    }
    case AOT_RM_ENQ_0: {
      if (apdu.length < 3) break;
      // Returns the first three bytes of the request followed by 0x01; further bytes are ignored.
      BYTE body[] = {apdu.body[0], apdu.body[1], apdu.body[2], 0x01};
      Reply(ssnb, 0x9F8001, body, sizeof body);
      return true;
    }
    case AOT_APPLICATION_INFO: ApplicationInfo(ssnb, apdu); return true;
    case AOT_CA_INFO: CaInfo(ssnb, apdu); return true;
    case AOT_CA_PMT_REPLY:
      m_rm.Owner().CaPmtLayer().CI_DumpCaPmtReply(apdu.body, apdu.length);
      return true;
    case AOT_DATE_TIME_ENQ: DateTimeEnquiry(ssnb, apdu); return true;
    case AOT_TUNE:
    case AOT_REPLACE:
    case AOT_CLEAR_REPLACE: return HostControl(ssnb, apdu);
    case AOT_COMMS_CMD:
    case AOT_CONNECTION_DESCRIPTOR:
    case AOT_COMMS_SEND_LAST:
    case AOT_COMMS_SEND_MORE: return LowSpeed(ssnb, apdu);
    default: return false;
  }
  TraceErr("RM::ERROR: APDU %x with a body of %zu bytes is too short", apdu.tag, apdu.length);
  return true;
}

// Lists the offered identifiers in table order, four bytes each with the high byte first. With
// neither HC nor LSC configured, eight entries remain and the body has 32 bytes.
void CResources::Profile(WORD ssnb) {
  std::vector<BYTE> body;
  for (int e = 0; e < CResMng::kEntries; ++e) {
    if (!m_rm.Offered(e)) continue;
    DWORD id = m_rm.OfferedIdentifier(e);
    body.insert(body.end(), {static_cast<BYTE>(id >> 24), static_cast<BYTE>(id >> 16),
                             static_cast<BYTE>(id >> 8), static_cast<BYTE>(id)});
  }
  Reply(ssnb, AOT_PROFILE, body.data(), body.size());
}

void CResources::ApplicationInfo(WORD ssnb, const CiApdu& apdu) {
  // application_type, manufacturer (2), code (2), menu string length, menu string
  if (apdu.length < 6 || 6u + apdu.body[5] > apdu.length) {
    // The fixed part must be present before body[5] can be read, and the announced title must fit:
    // a title of 10 bytes needs a body of at least 16.
    TraceErr("RM::ERROR: application_info of %zu bytes is malformed", apdu.length);
    return;
  }
  std::string title(reinterpret_cast<const char*>(apdu.body + 6), apdu.body[5]);
  // Cuts the title at its first zero byte, because the slot report ends the title with a zero.
  // Without one, find gives npos and the title stays whole.
  title = title.substr(0, title.find('\0'));
  m_rm.SetMenuTitle(title);
  m_rm.SetModuleState(CResMng::MODULE_INFO);
  CI_TRACE("AI_app_info slot %d", m_rm.RM_GetSlotIdFromSsnb(ssnb));
}

void CResources::CaInfo(WORD ssnb, const CiApdu& apdu) {
  // Two bytes per id; an odd last byte is ignored, so 5 bytes give 2 ids.
  size_t n = apdu.length / 2;
  if (n > CResMng::kMaxCaIds) {
    TraceErr("RM::ERROR: ca_info lists %zu CA system ids, the first %zu are kept", n,
             CResMng::kMaxCaIds);
    n = CResMng::kMaxCaIds;
  }
  std::vector<WORD> ids;
  for (size_t i = 0; i < n; ++i) {
    WORD id = static_cast<WORD>((apdu.body[2 * i] << 8) | apdu.body[2 * i + 1]);
    CI_TRACE("CA_System_id %i = %x ", static_cast<int>(i), id);
    ids.push_back(id);
  }
  m_rm.SetCaSystemIds(std::move(ids));
  if (m_rm.Owner().ConfigWord(CI_CFG_TS_ROUTING) == 2) {
    DrvIoctlRecord record;
    record.operation = DRV_CONTROL_TS_ROUTE;
    record.value = 1;
    m_rm.Owner().Driver().DRV_Ioctl(0, DRV_CONTROL, record);
  }
  m_rm.SetModuleState(CResMng::MODULE_INFO);
  // RM_GetSlotInfo counts slots from 0, hence the - 1. It comes last so that the report carries
  // the new ids and state.
  m_rm.RM_GetSlotInfo(static_cast<BYTE>(m_rm.RM_GetSlotIdFromSsnb(ssnb) - 1));
}

void CResources::DateTimeEnquiry(WORD ssnb, const CiApdu& apdu) {
  BYTE interval = apdu.length >= 1 ? apdu.body[0] : 0;
  if (interval) {
    // The interval is in seconds: 30 gives 30000 ms. Without a free timer the id is 0, and
    // SetDateTimeTimer then only stops the previous one.
    WORD id = m_rm.RM_Set_Timer(interval * 1000u, ssnb, RM_TIMER_DATE_TIME);
    m_rm.SetDateTimeTimer(ssnb, id);
    CI_TRACE("CI module needs time every %u ms (TID=%u) on ssnr %u", interval * 1000u, id, ssnb);
  }
  // The first answer goes out at once, whether or not a repeat was asked for.
  SendDateTime(ssnb);
}

void CResources::SendDateTime(WORD ssnb) {
  time_t now = m_rm.Owner().UtcNow();
  struct tm utc;
  gmtime_r(&now, &utc);
  // Modified Julian Date: day 40587 is 1 January 1970
  long mjd = 40587 + static_cast<long>(now / 86400);
  // Division rounds towards zero, so times before 1970 need one day less: -1 second gives day
  // 40586, not 40587.
  if (now < 0 && now % 86400) --mjd;
  // Two bytes of day number, then hour, minute and second in BCD; day 40587 is sent as 9E 8B.
  BYTE body[] = {static_cast<BYTE>((mjd >> 8) & 0xFF), static_cast<BYTE>(mjd & 0xFF),
                 Bcd(utc.tm_hour), Bcd(utc.tm_min), Bcd(utc.tm_sec)};
  CI_TRACE("TIME::%x:%x:%x:%x:%x:", body[0], body[1], body[2], body[3], body[4]);
  Reply(ssnb, AOT_DATE_TIME, body, sizeof body);
}

bool CResources::HostControl(WORD ssnb, const CiApdu& apdu) {
  // Not offered counts as not handled, so the caller reports the tag as unknown.
  if (!m_rm.Offered(kHostControlEntry)) return false;
  BYTE slot = m_rm.RM_GetSlotIdFromSsnb(ssnb);
  // Room for the record code and the longest body, the 8 bytes of a tune request.
  BYTE record[9] = {};
  size_t need = 0;
  switch (apdu.tag) {
    case AOT_TUNE: record[0] = CI_HOST_TUNE; need = 8; break;
    case AOT_REPLACE: record[0] = CI_HOST_REPLACE; need = 5; break;
    default: record[0] = CI_HOST_CLEAR_REPLACE; need = 1; break;
  }
  if (apdu.length < need) {
    TraceErr("RM::ERROR: host control APDU %x of %zu bytes is too short", apdu.tag, apdu.length);
    return true;
  }
  // Copies only the bytes this tag needs; anything beyond them is dropped.
  for (size_t i = 0; i < need; ++i) record[1 + i] = apdu.body[i];
  m_rm.HostMessage(slot, record, need + 1, need + 1);
  return true;
}

bool CResources::LowSpeed(WORD ssnb, const CiApdu& apdu) {
  if (!m_rm.Offered(kLowSpeedEntry)) return false;
  BYTE slot = m_rm.RM_GetSlotIdFromSsnb(ssnb);
  std::vector<BYTE> record;
  size_t pass = 0;
  switch (apdu.tag) {
    case AOT_COMMS_CMD:
      CI_TRACE("LSC_CommsCmd:");
      record.push_back(CI_HOST_LSC_COMMAND);
      record.insert(record.end(), apdu.body, apdu.body + apdu.length);
      // The record has length + 1 bytes. Bodies under 3 bytes get four zeros more, so a 1-byte
      // command is passed as 6 bytes, while a 3-byte one is passed as 4.
      pass = apdu.length + (apdu.length < 3 ? 5 : 1);
      break;
    case AOT_CONNECTION_DESCRIPTOR:
      CI_TRACE("LSC_ConnDescriptor");
      record.push_back(CI_HOST_LSC_DESCRIPTOR);
      record.insert(record.end(), apdu.body, apdu.body + apdu.length);
      pass = apdu.length + 1;
      break;
    // Both send tags end here and give the host the same kind of record: code, a length byte and
    // the data, so 3 bytes of data make 5.
    default:
      CI_TRACE("LSC_CommsSendLast : %u bytes to transmit", static_cast<unsigned>(apdu.length));
      record.push_back(CI_HOST_LSC_DATA);
      record.push_back(static_cast<BYTE>(apdu.length & 0xFF));
      record.insert(record.end(), apdu.body, apdu.body + apdu.length);
      pass = apdu.length + 2;
      break;
  }
  m_rm.HostMessage(slot, record.data(), record.size(), pass);
  return true;
}
