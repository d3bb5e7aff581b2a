/*
 * Decides which sessions a module may open and routes what arrives on them. RM_ProcessMsg takes
 * one message or timer expiry at a time, RM_State sorts messages by code, and answers go back to
 * the session task through ToSession. A session lives in m_sessions from a granted open request
 * until RM_FreeResource, and m_entries holds the matching count or busy flag, so the two must
 * change together. APDUs whose tag starts with 9F88 go to the MMI object, the others to
 * CResources. RM_Init must run first: until it fills the identifiers, Admit refuses every
 * resource.
 */
#include "driver/ci/ResMng.h"

#include <cstring>

#include "driver/ci/CIDriver.h"
#include "driver/ci/CiLength.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/Mmi.h"
#include "driver/ci/Resources.h"
#include "driver/ci/Trans.h"
#include "driver/ci/CiTrace.h"

namespace {
constexpr BYTE kRouteToSession = CiRoute(CI_TASK_RESMNG, CI_TASK_SESSION);
// Indexes into m_entries. The order is also the order of the profile and of kNames, and
// Resources.cpp relies on 3 for HC and 6 for LSC. E_NONE never gets an identifier, so it is never
// offered.
enum : int {
  E_RM = 0, E_AI = 1, E_CA = 2, E_HC = 3, E_DT = 4, E_MMI = 5, E_LSC = 6, E_NONE = 7,
  E_AUTH = 8, E_CP = 9, E_PIN = 10,
};
// Bit of m_word6 that permits each modem type. A 0 refuses the type whatever the configuration,
// since the AND in OnOpenRequest then gives 0; type 4, for example, needs bit 0x0008.
constexpr WORD kModemBits[16] = {0, 0, 0x0004, 0, 0x0008, 0x0010, 0x0020, 0,
                                 0x0040, 0x0080, 0x0100, 0, 0, 0, 0x0200, 0x0400};
constexpr BYTE kOfferedVersion = 1;

// These resources count their sessions; the others admit one session at a time.
bool MultiSession(int entry) {
  return entry == E_RM || entry == E_AI || entry == E_CA || entry == E_DT;
}
// Both top bits set mark a private identifier, whose lower bits must not be read as a public
// class.
bool IsPrivate(DWORD resource) { return (resource >> 30) == 3; }
// Compares the upper 16 bits only, so every type and version under that prefix matches.
bool IsPin(DWORD resource) { return (resource & 0xFFFF0000u) == 0xC1700000u; }
}  // namespace

CResMng::CResMng(CCIDriver& owner)
    : m_owner(owner),
      m_resources(std::make_unique<CResources>(*this)),
      m_mmi(std::make_unique<CMmi>(*this)) {}

// Defined here because unique_ptr needs the complete CResources and CMmi types to delete them; the
// header only declares them.
CResMng::~CResMng() = default;

// Starts again with empty tables and no module. A nonzero word5 offers HC, and nonzero low 16 bits
// of word6 offer LSC; the whole of word6 is also kept as the mask of permitted modem types. An
// identifier of 0 means not offered.
int CResMng::RM_Init(DWORD word5, DWORD word6) {
  m_moduleState = MODULE_UNKNOWN;
  m_title.clear();
  m_caIds.clear();
  m_word6 = word6;
  m_entries = {};
  m_entries[E_RM].identifier = 0x00010041;
  m_entries[E_AI].identifier = 0x00020041;
  m_entries[E_CA].identifier = 0x00030041;
  m_entries[E_HC].identifier = word5 ? 0x00200041 : 0;
  m_entries[E_DT].identifier = 0x00240041;
  m_entries[E_MMI].identifier = 0x00400041;
  m_entries[E_LSC].identifier = word6 & 0xFFFF;
  m_entries[E_AUTH].identifier = 0x00100041;
  m_entries[E_CP].identifier = 0x00041001;
  m_entries[E_PIN].identifier = 0xC1700001;
  m_dateTimeTimers.fill(0);
  m_sessions = {};
  m_owner.Itc().ITC_Init();
  m_timers = {};
  m_mmi->Reset();
  SetMmiSwitch(true);
  return 1;
}

// While the switch is off, Admit answers new MMI requests as busy. A session that is already open
// is not touched.
void CResMng::SetMmiSwitch(bool on) {
  m_mmiSwitch = on ? 1 : 0;
  CI_TRACE("MMI switched %s", on ? "on" : "off");
}

// Event type 2 is a timer expiry, of which only timerId is read, and 1 is a message. Other types
// are traced and give -1.
int CResMng::RM_ProcessMsg(int eventType, BYTE, ITC_Msg& msg) {
  if (eventType == 2) {
    RM_Timer_Action(msg.timerId);
    return 0;
  }
  if (eventType != 1) {
    TraceErr("RM::ITC_WaitEvt . Error in received event");
    return -1;
  }
  RM_State(msg);
  return 0;
}

// The message is moved away, so callers must not use it afterwards, even when false comes back.
bool CResMng::ToSession(ITC_Msg&& msg) {
  return m_owner.Itc().ITC_MsgSend(kRouteToSession, std::move(msg)) != 0;
}

void CResMng::RM_State(ITC_Msg& msg) {
  switch (msg.code) {
    case RM_TC_CREATED: break;
    case RM_OPEN_SS_REQ: OnOpenRequest(msg); break;
    case RM_SS_OPENED: OnOpened(msg); break;
    case RM_APDU: OnApdu(msg); break;
    case RM_SS_CLOSED:
      CI_TRACE("RM_SS_CLOSED received ssnb=%d status=%d", msg.ssnb, msg.status);
      RM_FreeResource(msg.ssnb);
      break;
    case RM_TC_DELETED:
      CI_TRACE("RM_TC_DELETED received tcid=%d ", msg.tcid);
      // A deleted connection takes all its sessions with it. RM_FreeResource clears only the slot
      // it is given, so the walk can go on while entries vanish.
      for (WORD s = 1; s <= kSessions; ++s)
        if (m_sessions[s].resource && m_sessions[s].tcid == msg.tcid) RM_FreeResource(s);
      break;
    case RM_MOD_INSERTED: OnInserted(msg); break;
    case RM_MOD_REMOVED: OnRemoved(msg); break;
    default: TraceErr("RM::RM_State : Unknown message is ignored"); break;
  }
}

// --- sessions ---

int CResMng::EntryOfClass(DWORD resource) const {
  // Private identifiers are settled before the class switch: the PIN prefix gives E_PIN, any other
  // gives -1.
  if (IsPrivate(resource)) return IsPin(resource) ? E_PIN : -1;
  // Bits 16 to 29 hold the class: 0x00400041 gives 0x40, which is E_MMI.
  switch ((resource >> 16) & 0x3FFF) {
    case RES_CLASS_RM: return E_RM;
    case RES_CLASS_AI: return E_AI;
    case RES_CLASS_CA: return E_CA;
    case RES_CLASS_CP: return E_CP;
    case RES_CLASS_AUTH: return E_AUTH;
    case RES_CLASS_HC: return E_HC;
    case RES_CLASS_DT: return E_DT;
    case RES_CLASS_MMI: return E_MMI;
    case RES_CLASS_LSC: return E_LSC;
    default: return -1;
  }
}

// Sets name to a valid string in every case, empty when the result is -1, so callers can trace it
// directly.
int CResMng::EntryOfRequest(DWORD resource, const char*& name) {
  static const char* const kNames[kEntries] = {"RM", "AI", "CA", "HC", "DT", "MMI", "LSC", "",
                                               "AUTH", "CP", "PIN"};
  int entry = EntryOfClass(resource);
  name = entry >= 0 ? kNames[entry] : "";
  return entry;
}

// Every request is answered, so the session layer frees the entries of those refused: a module
// that asks again and again for what the host does not offer cannot fill its session table.
void CResMng::OnOpenRequest(const ITC_Msg& msg) {
  DWORD resource = msg.resource;
  CI_TRACE("RM_OPEN_SS_REQ received resource=%X tcid=%d ssnb=%d ", resource, msg.tcid,
              msg.ssnb);
  // The number indexes m_sessions, where 1 to 32 are in use and slot 0 stays empty.
  if (msg.ssnb < 1 || msg.ssnb > kSessions) return;
  const char* name = "";
  int entry = EntryOfRequest(resource, name);
  if (entry < 0) {  // an unknown class, or someone else's private resource
    m_owner.CI_Error("RM ERROR::resource %x not supported ! ", resource);
    SendOpenResponse(msg.ssnb, SS_STATUS_NOT_EXISTING);
    return;
  }
  CI_TRACE("RM_OPEN_SS_REQ to ressource %s", name);
  if (entry == E_LSC) {
    // Bits 10 to 13 of an LSC identifier select the modem type, 0 to 15, which always fits
    // kModemBits.
    int modem = (resource >> 10) & 0x0F;
    if ((m_word6 & kModemBits[modem]) == 0) {
      CI_TRACE("LSC resource for modem type %d requested", modem);
      SendOpenResponse(msg.ssnb, SS_STATUS_NOT_EXISTING);
      return;
    }
  }
  // A newer version than the host's is opened at the host's version: the module learns it from
  // the answer and speaks the older one.
  DWORD opened = resource;
  if ((resource & 0x3F) > kOfferedVersion) {
    CI_TRACE("RM_OPEN_SS_REQ to ressource %s -> version %d opened at version %d", name,
             static_cast<int>(resource & 0x3F), kOfferedVersion);
    // Only the low six version bits change: 0x00400042 is opened as 0x00400041.
    opened = (resource & ~0x3Fu) | kOfferedVersion;
  }
  BYTE status = Admit(entry, resource);
  // The session is recorded before the answer is queued, because OnOpened later looks up the
  // resource under this number. A refused request leaves the table as it was and is answered with
  // resource 0.
  if (status == SS_STATUS_OK) {
    m_sessions[msg.ssnb].resource = opened;
    m_sessions[msg.ssnb].tcid = msg.tcid;
  }
  SendOpenResponse(msg.ssnb, status, status == SS_STATUS_OK ? opened : 0);
}

// Claims the place at once when it returns SS_STATUS_OK, so the caller must then record the
// session; RM_FreeResource gives the place back only for a recorded one.
BYTE CResMng::Admit(int entry, DWORD resource) {
  Entry& e = m_entries[entry];
  if (e.identifier == 0) {
    m_owner.CI_Error("RM ERROR::resource %x not supported ! ", resource);
    return SS_STATUS_NOT_EXISTING;
  }
  if (MultiSession(entry)) {
    ++e.sessions;
    return SS_STATUS_OK;
  }
  // Checked before the busy flag, so a switched-off MMI is refused even when no session holds it.
  if (entry == E_MMI && !MmiSwitch()) {
    TraceErr("ERROR:MMI RM_OPEN_SS_REQ: MMI resource busy");
    return SS_STATUS_BUSY;
  }
  if (e.sessions) {
    if (entry == E_MMI) TraceErr("ERROR:MMI RM_OPEN_SS_REQ: MMI resource busy");
    if (entry == E_LSC) TraceErr("ERROR:LSC RM_OPEN_SS_REQ: LSC resource busy");
    return SS_STATUS_BUSY;
  }
  e.sessions = 1;
  return SS_STATUS_OK;
}

void CResMng::SendOpenResponse(WORD ssnb, BYTE status, DWORD resource) {
  ITC_Msg rsp;
  rsp.code = RM_OPEN_SS_RSP;
  rsp.length = 4;
  rsp.ssnb = ssnb;
  rsp.status = status;
  rsp.tcid = 0;
  rsp.resource = resource;
  ToSession(std::move(rsp));
}

// Once a session is open the host speaks first on RM, AI and CA with an enquiry: a three-byte tag
// and a zero length. AUTH, DT, MMI and PIN wait for the module. Whatever is left, including a
// number with no recorded resource, is only traced.
void CResMng::OnOpened(const ITC_Msg& msg) {
  CI_TRACE("RM_SS_OPENED received ssnb=%d tcid=%d", msg.ssnb, msg.tcid);
  if (msg.ssnb < 1 || msg.ssnb > kSessions) return;
  DWORD resource = m_sessions[msg.ssnb].resource;
  static const BYTE kProfileEnq[] = {0x9F, 0x80, 0x10, 0x00};
  static const BYTE kAppInfoEnq[] = {0x9F, 0x80, 0x20, 0x00};
  static const BYTE kCaInfoEnq[] = {0x9F, 0x80, 0x30, 0x00};
  switch (EntryOfClass(resource)) {
    case E_RM: RM_Send_Msg(msg.ssnb, kProfileEnq, sizeof kProfileEnq); break;
    case E_AI: RM_Send_Msg(msg.ssnb, kAppInfoEnq, sizeof kAppInfoEnq); break;
    case E_CA: RM_Send_Msg(msg.ssnb, kCaInfoEnq, sizeof kCaInfoEnq); break;
    case E_AUTH:
    case E_DT:
    case E_MMI:
    case E_PIN: break;
    default:
      if (IsPrivate(resource))
        TraceErr("RM:: private resource ID 0x%X not  session table", resource);
      else
        TraceErr("RM:: public resource ID 0x%X not  session table", resource);
      break;
  }
}

// Gives 0 for a number out of range, an unused slot or a private resource; no RES_CLASS value is
// 0, so such sessions never match a search by class.
WORD CResMng::SessionClass(WORD ssnb) const {
  if (ssnb < 1 || ssnb > kSessions || !m_sessions[ssnb].resource) return 0;
  DWORD resource = m_sessions[ssnb].resource;
  return IsPrivate(resource) ? 0 : static_cast<WORD>((resource >> 16) & 0x3FFF);
}

void CResMng::OnApdu(ITC_Msg& msg) {
  CI_TRACE("APDU(ssnb=%d) received (%d bytes) : ", msg.ssnb, static_cast<int>(msg.data.size()));
  // An APDU can still arrive after its session was freed; without a recorded resource it is
  // dropped.
  if (msg.ssnb < 1 || msg.ssnb > kSessions || !m_sessions[msg.ssnb].resource) {
    TraceErr("RM::ERROR: APDU for session %d without resource dropped", msg.ssnb);
    return;
  }
  CiApdu apdu;
  size_t used = 0;
  if (!CI_ParseApdu(msg.data.data(), msg.data.size(), apdu, used)) {
    TraceErr("RM::ERROR: malformed APDU of %zu bytes on session %d dropped", msg.data.size(),
             msg.ssnb);
    return;
  }
  // The upper two tag bytes select the MMI, so 0x9F8801 goes there. It also gets the raw bytes,
  // limited to the length the parser consumed.
  if ((apdu.tag >> 8) == 0x9F88) {
    m_mmi->OnApdu(msg.ssnb, apdu, msg.data.data(), used);
    return;
  }
  // Sessions of resources without a handler (authentication, CP, PIN) stay open; what arrives on
  // them is traced once per kind and counted.
  if (!m_resources->OnApdu(msg.ssnb, apdu))
    m_owner.CI_Error("RM::ERROR:unknown AOT %x ", apdu.tag);
}

// Only asks the session task to close. The table entry and its place stay taken until
// RM_FreeResource runs, for instance on RM_SS_CLOSED.
void CResMng::RM_CloseSession(WORD ssnb) {
  ITC_Msg close;
  close.code = RM_CLOSE_SS;
  close.length = 2;
  close.ssnb = ssnb;
  ToSession(std::move(close));
}

// Undoes what Admit and OnOpenRequest set up. A second call for the same number returns at once,
// because the first one cleared the resource.
void CResMng::RM_FreeResource(WORD ssnb) {
  if (ssnb < 1 || ssnb > kSessions || !m_sessions[ssnb].resource) return;
  CI_TRACE("RM_FreeResource ssnb 0x%X", ssnb);
  int entry = EntryOfClass(m_sessions[ssnb].resource);
  if (entry >= 0) {
    Entry& e = m_entries[entry];
    if (MultiSession(entry)) {
      // The test keeps the unsigned count from wrapping below 0.
      if (e.sessions) --e.sessions;
    } else {
      e.sessions = 0;
    }
  }
  // Without this the timer would go on sending the time to a session that no longer exists.
  if (entry == E_DT && m_dateTimeTimers[ssnb]) {
    CI_TRACE("kill timer %u on ssnr %u", m_dateTimeTimers[ssnb], ssnb);
    RM_Kill_Timer(m_dateTimeTimers[ssnb]);
    m_dateTimeTimers[ssnb] = 0;
  }
  if (entry == E_MMI) {
    BYTE close[] = {CI_HOST_CLOSE_MMI};
    // Needs the session's tcid to find the slot, so the table entry may be cleared only at the
    // end.
    HostMessage(RM_GetSlotIdFromSsnb(ssnb), close, sizeof close, 32);
    m_mmi->SessionEnded(ssnb);
  }
  m_sessions[ssnb] = Session{};
}

WORD CResMng::FindSession(WORD resClass, BYTE slot1) const {
  for (WORD s = 1; s <= kSessions; ++s)
    if (SessionClass(s) == resClass && RM_GetSlotIdFromSsnb(s) == slot1) return s;
  return 0;
}

BYTE CResMng::RM_GetSlotIdFromSsnb(WORD ssnb) const {
  if (ssnb < 1 || ssnb > kSessions) return 1;
  // An answer of 0xFF means no slot was found and falls back to slot 1; slot 0 also becomes 1,
  // since the host counts from 1.
  BYTE slotId = m_owner.Trans().TRPT_GetSlotId(static_cast<BYTE>(m_sessions[ssnb].tcid));
  return static_cast<BYTE>(slotId == 0xFF ? 1 : slotId + 1);  // one slot
}

// --- module presence ---

void CResMng::OnInserted(const ITC_Msg& msg) {
  CI_TRACE("RM #### module %i inserted !!! ", msg.slotId);
  m_moduleState = MODULE_INSERTED;
  // Record code, state and 1-based slot. HostMessage pads these three bytes to 32.
  BYTE status[] = {CI_HOST_SLOT_STATUS, MODULE_INSERTED, static_cast<BYTE>(msg.slotId + 1)};
  HostMessage(static_cast<BYTE>(msg.slotId + 1), status, sizeof status, 32);
}

void CResMng::OnRemoved(const ITC_Msg& msg) {
  if (msg.slotId != 0) {
    TraceErr("#### RM_MOD_REMOVED: module index out of range (%x) !!! ", msg.slotId);
    return;
  }
  CI_TRACE("#### module %x removed !!! ", msg.slotId);
  // Forgets what the module told about itself, so a later RM_GetSlotInfo does not report the old
  // title or CA ids. Sessions are not freed here; that happens on RM_SS_CLOSED or RM_TC_DELETED.
  m_moduleState = MODULE_REMOVED;
  m_title.clear();
  m_caIds.clear();
  m_mmi->Reset();
  BYTE status[] = {CI_HOST_SLOT_STATUS, MODULE_REMOVED, 1};
  HostMessage(1, status, sizeof status, 32);
}

// --- timers ---

WORD CResMng::RM_Set_Timer(DWORD ms, WORD ssnb, WORD action) {
  // Takes the first free slot; slot i has id i + 1, which leaves 0 to mean that no timer was set.
  for (int i = 0; i < kTimers; ++i) {
    if (m_timers[i].id) continue;
    WORD id = static_cast<WORD>(i + 1);
    // The slot is filled only after the timer really started, so a failure leaves it free.
    if (!m_owner.Itc().ITC_SetTimer(id, CI_TASK_RESMNG, ms)) return 0;
    m_timers[i] = Timer{id, ssnb, action};
    return id;
  }
  return 0;
}

void CResMng::RM_Kill_Timer(WORD id) {
  if (id < 1 || id > kTimers) return;
  m_timers[id - 1] = Timer{};
  m_owner.Itc().ITC_KillTimer(id);
}

void CResMng::SetDateTimeTimer(WORD ssnb, WORD id) {
  if (ssnb < 1 || ssnb > kSessions) return;
  // One timer per session: a new id replaces and stops the old one. Passing 0 just stops it.
  if (m_dateTimeTimers[ssnb] && m_dateTimeTimers[ssnb] != id) RM_Kill_Timer(m_dateTimeTimers[ssnb]);
  m_dateTimeTimers[ssnb] = id;
}

void CResMng::RM_Timer_Action(WORD id) {
  // An expiry may arrive for a timer that was already killed; its slot then no longer holds the
  // id.
  if (id < 1 || id > kTimers || m_timers[id - 1].id != id) {
    TraceErr("RM::ERROR:wrong timer ident ");
    m_owner.Itc().ITC_KillTimer(id);
    return;
  }
  Timer t = m_timers[id - 1];
  switch (t.action) {
    case RM_TIMER_OSD_OFF: {
      CI_TRACE("RM:: switch OSD off");
      BYTE close[] = {CI_HOST_CLOSE_MMI};
      HostMessage(RM_GetSlotIdFromSsnb(t.ssnb), close, sizeof close, 32);
      // Switching the OSD off happens once, so the timer ends here; the date and time timer below
      // keeps running until its session is freed or it is replaced.
      RM_Kill_Timer(id);
      break;
    }
    case RM_TIMER_DATE_TIME:
      CI_TRACE("RM:: RM_SEND_DT ");
      m_resources->SendDateTime(t.ssnb);
      break;
    case 0:
    case 4:
      break;
    default:
      TraceErr("RM::ERROR:wrong timer action ");
      RM_Kill_Timer(id);
      break;
  }
}

// --- host messages and library operations ---

void CResMng::HostMessage(BYTE slot1, const BYTE* record, size_t recordLength, size_t passLength) {
  if (recordLength > kHostBuffer || passLength > kHostBuffer) {
    TraceErr("RM::ERROR: host message of %zu bytes too long", recordLength);
    return;
  }
  // Clears what an earlier, longer message left, so the padding is zero. The buffer is shared and
  // keeps its content only until the next host message.
  m_hostBuffer.fill(0);
  std::memcpy(m_hostBuffer.data(), record, recordLength);
  m_owner.CI_MessageHandler(slot1, 1, m_hostBuffer.data(), static_cast<WORD>(passLength));
}

// True means the APDU was queued, not that the module received it.
bool CResMng::RM_Send_Msg(WORD ssnb, const BYTE* apdu, size_t length) {
  ITC_Msg msg;
  msg.code = RM_APDU;
  msg.length = 12;
  msg.ssnb = ssnb;
  msg.data.assign(apdu, apdu + length);
  if (!ToSession(std::move(msg))) {
    TraceErr("RM:ERROR:RM_Send_Msg buffer alloc failed ");
    return false;
  }
  return true;
}

int CResMng::RM_GetSlotInfo(BYTE slot0) {
  if (slot0 == 0xFF) slot0 = 0;
  // Code, state, slot, id count, two bytes per id with the high byte first, then the title and a
  // zero. One id and the title "AB" make 9 bytes, passed on as 10. CaInfo caps the ids at 255 so
  // that the count fits its byte.
  CiBlock record{CI_HOST_SLOT_STATUS, m_moduleState, static_cast<BYTE>(slot0 + 1),
                 static_cast<BYTE>(m_caIds.size())};
  for (WORD id : m_caIds) {
    record.push_back(static_cast<BYTE>(id >> 8));
    record.push_back(static_cast<BYTE>(id & 0xFF));
  }
  record.insert(record.end(), m_title.begin(), m_title.end());
  record.push_back(0);
  HostMessage(static_cast<BYTE>(slot0 + 1), record.data(), record.size(), record.size() + 1);
  return 1;
}

int CResMng::RM_EnterMenu(BYTE slot1) {
  WORD ssnb = FindSession(RES_CLASS_AI, slot1);
  if (!ssnb) {
    TraceErr("no AI resource linked with slot %d", slot1);
    return 0;
  }
  CI_TRACE("CMD::Enter menu slot %d", slot1);
  static const BYTE kEnterMenu[] = {0x9F, 0x80, 0x22, 0x00};
  return RM_Send_Msg(ssnb, kEnterMenu, sizeof kEnterMenu) ? 1 : 0;
}

int CResMng::RM_CloseMMI(BYTE slot1) {
  CI_TRACE("host requests MMI close for slot %d", slot1);
  WORD ssnb = FindSession(RES_CLASS_MMI, slot1);
  if (!ssnb) return 0;
  CI_TRACE("sending close MMI object for slot %d ", slot1);
  static const BYTE kCloseMmi[] = {0x9F, 0x88, 0x00, 0x01, 0x00};  // close_mmi, immediate
  return RM_Send_Msg(ssnb, kCloseMmi, sizeof kCloseMmi) ? 1 : 0;
}

int CResMng::RM_MenuAnswer(BYTE slot1, BYTE choice) {
  WORD ssnb = FindSession(RES_CLASS_MMI, slot1);
  if (!ssnb) return 0;
  return m_mmi->MenuAnswer(ssnb, slot1, choice);
}

int CResMng::RM_Answer(BYTE slot1, const char* text, WORD length) {
  WORD ssnb = FindSession(RES_CLASS_MMI, slot1);
  if (!ssnb) return 0;
  return m_mmi->Answer(ssnb, slot1, text, length);
}

// The bytes go out unchanged, so they must already form a complete APDU. Empty input returns 0
// without a host message.
int CResMng::RM_SetCaPmt(BYTE slot0, const BYTE* caPmt, size_t length) {
  if (!caPmt || length == 0) return 0;
  BYTE slot1 = static_cast<BYTE>(slot0 + 1);
  int sent = 0;
  for (WORD s = 1; s <= kSessions; ++s) {
    if (SessionClass(s) != RES_CLASS_CA || RM_GetSlotIdFromSsnb(s) != slot1) continue;
    CI_TRACE("sending ca pmt size=%d", static_cast<int>(length));
    if (RM_Send_Msg(s, caPmt, length)) sent = 1;
  }
  // The host hears the outcome even when no session matched: 0 if at least one session's APDU was
  // queued, else 5.
  BYTE result[] = {CI_HOST_CA_PMT_RESULT, static_cast<BYTE>(sent ? 0 : 5)};
  HostMessage(slot1, result, sizeof result, 6);
  return sent;
}
