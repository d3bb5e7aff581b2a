/*
 * Routes each incoming APDU by its tag to a handler that answers the module, sends a record to the
 * host or closes the session, and packs the user's input into APDUs for the way back. One object
 * is tracked at a time through its kind, its session and a buffer for partial menus and lists.
 * "More" parts collect in that buffer until the "last" part completes them; whole and assembled
 * objects then go through the same decoder. A new enquiry or a decoded menu replaces whatever was
 * tracked before.
 */
#include "driver/ci/Mmi.h"

#include <initializer_list>
#include <string>

#include "driver/ci/CiLength.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/CiTrace.h"

namespace {
enum : DWORD {
  AOT_CLOSE_MMI = 0x9F8800,
  AOT_DISPLAY_CONTROL = 0x9F8801,
  AOT_DISPLAY_REPLY = 0x9F8802,
  AOT_TEXT_LAST = 0x9F8803,
  AOT_TEXT_MORE = 0x9F8804,
  AOT_ENQ = 0x9F8807,
  AOT_ANSW = 0x9F8808,
  AOT_MENU_LAST = 0x9F8809,
  AOT_MENU_MORE = 0x9F880A,
  AOT_MENU_ANSW = 0x9F880B,
  AOT_LIST_LAST = 0x9F880C,
  AOT_LIST_MORE = 0x9F880D,
};
constexpr size_t kAssemblyHeader = 6;  // tag, 0x82 and two length bytes
}  // namespace

// Forgets the tracked object but keeps m_mode, so an accepted display mode outlasts it.
void CMmi::Reset() {
  m_object = OBJ_NONE;
  m_objectSession = 0;
  m_assembly.clear();
}

void CMmi::SessionEnded(WORD ssnb) {
  if (m_objectSession == ssnb) Reset();
}

// Only an unfinished assembly falls back to OBJ_NONE; an enquiry, menu or list already passed to
// the host stays current.
void CMmi::EndAssembly() {
  m_assembly.clear();
  if (m_object == OBJ_MENU_ASSEMBLY || m_object == OBJ_LIST_ASSEMBLY) m_object = OBJ_NONE;
}

void CMmi::OnApdu(WORD ssnb, const CiApdu& apdu, const BYTE* raw, size_t rawLength) {
  switch (apdu.tag) {
    case AOT_DISPLAY_CONTROL: DisplayControl(ssnb, apdu); break;
    case AOT_ENQ: Enquiry(ssnb, apdu); break;
    case AOT_MENU_MORE: More(ssnb, apdu, false); break;
    case AOT_LIST_MORE: More(ssnb, apdu, true); break;
    case AOT_MENU_LAST: Last(ssnb, apdu, raw, rawLength, false); break;
    case AOT_LIST_LAST: Last(ssnb, apdu, raw, rawLength, true); break;
    case AOT_CLOSE_MMI: CloseMmi(ssnb, apdu); break;
    default: TraceErr("RM::ERROR:unknown AOT %x ", apdu.tag); break;
  }
}

void CMmi::DisplayControl(WORD ssnb, const CiApdu& apdu) {
  CI_TRACE("RM::MMI_display_control");
  if (apdu.length < 1) {
    TraceErr("RM::ERROR: empty display_control");
    return;
  }
  auto reply = [&](std::initializer_list<BYTE> body) {
    m_rm.RM_Send_Msg(ssnb, CI_MakeApdu(AOT_DISPLAY_REPLY, body.begin(), body.size()));
  };
  BYTE cmd = apdu.body[0];
  if (cmd != 1) {
    TraceErr("RM::ERROR: unknown display control cmd %x ", cmd);
    reply({0xF0});
    return;
  }
  // A missing mode byte becomes 0, which the next test refuses with 0xF1, so m_mode changes only
  // for modes 1 to 3.
  BYTE mode = apdu.length >= 2 ? apdu.body[1] : 0;
  if (mode == 0 || mode > 3) {
    TraceErr("RM::ERROR: unknown MMI mode %x ", mode);
    reply({0xF1});
    return;
  }
  m_mode = mode;
  reply({0x01, mode});  // mmi_mode_ack
}

void CMmi::Enquiry(WORD ssnb, const CiApdu& apdu) {
  // The minimum is tested first so that the subtraction cannot wrap. The 4 covers what the record
  // adds to the text: three leading bytes and the closing zero.
  if (apdu.length < 2 || apdu.length - 2 > CResMng::kHostBuffer - 4) {
    TraceErr("RM::ERROR: enq of %zu bytes is malformed", apdu.length);
    return;
  }
  std::string text(reinterpret_cast<const char*>(apdu.body + 2), apdu.length - 2);
  std::vector<BYTE> record{CI_HOST_ENQUIRY, static_cast<BYTE>(apdu.body[0] & 0x01), apdu.body[1]};
  record.insert(record.end(), text.begin(), text.end());
  record.push_back(0);
  m_object = OBJ_ENQUIRY;
  m_objectSession = ssnb;
  m_assembly.clear();
  CI_TRACE("MMI_enq : %s", text.c_str());
  // The last argument leaves out the closing zero: a 5-character text gives a 9-byte record and
  // passes 8.
  m_rm.HostMessage(m_rm.RM_GetSlotIdFromSsnb(ssnb), record.data(), record.size(), text.size() + 3);
}

void CMmi::More(WORD ssnb, const CiApdu& apdu, bool list) {
  CI_TRACE("RM::MMI_menu_more %X Bytes received ", static_cast<unsigned>(apdu.length));
  BYTE kind = list ? OBJ_LIST_ASSEMBLY : OBJ_MENU_ASSEMBLY;
  // Parts are joined only while kind and session both match; otherwise the old buffer is discarded
  // and a new object begins.
  if (m_object != kind || m_objectSession != ssnb || m_assembly.empty()) {
    // The header carries the "last" tag, so the joined parts later parse like an object sent
    // whole. Its two length bytes stay 0 until Last knows the total.
    m_assembly = {0x9F, 0x88, static_cast<BYTE>(list ? 0x0C : 0x09), 0x82, 0, 0};
    m_object = kind;
    m_objectSession = ssnb;
  }
  if (m_assembly.size() + apdu.length >= kMaxObject) {
    TraceErr("RM::ERROR MMI_%s_more: object exceeds %zu bytes, dropped", list ? "list" : "menu",
             kMaxObject);
    EndAssembly();
    return;
  }
  m_assembly.insert(m_assembly.end(), apdu.body, apdu.body + apdu.length);
}

void CMmi::Last(WORD ssnb, const CiApdu& apdu, const BYTE* raw, size_t rawLength, bool list) {
  BYTE kind = list ? OBJ_LIST_ASSEMBLY : OBJ_MENU_ASSEMBLY;
  // With no matching assembly this APDU is the complete object and is decoded from its raw bytes,
  // header included.
  if (m_object != kind || m_objectSession != ssnb || m_assembly.empty()) {
    DecodeListMenu(ssnb, raw, rawLength, list);
    return;
  }
  if (m_assembly.size() + apdu.length >= kMaxObject) {
    TraceErr("RM::ERROR MMI_%s_last ITC_DynReAlloc failed", list ? "list" : "menu");
    EndAssembly();
    return;
  }
  m_assembly.insert(m_assembly.end(), apdu.body, apdu.body + apdu.length);
  size_t body = m_assembly.size() - kAssemblyHeader;
  // High byte first: a body of 300 bytes (0x012C) is stored as 0x01, 0x2C.
  m_assembly[4] = static_cast<BYTE>(body >> 8);
  m_assembly[5] = static_cast<BYTE>(body & 0xFF);
  CI_TRACE("size=%X ", static_cast<unsigned>(body));
  // Taken out before EndAssembly clears the member. The state is already back to OBJ_NONE when
  // decoding starts, so a refused object leaves no assembly behind.
  std::vector<BYTE> whole = std::move(m_assembly);
  EndAssembly();
  DecodeListMenu(ssnb, whole.data(), whole.size(), list);
}

// Builds the host record as type, two-byte text count, zero-terminated texts and a final zero.
// Texts "A", "B" and "C" give 10 bytes with a count of 3. The tracked object changes only after
// everything has parsed, so a refusal leaves it as it was.
bool CMmi::DecodeListMenu(WORD ssnb, const BYTE* data, size_t length, bool list) {
  CI_TRACE("RM::DecodeListMenu %X Bytes received ", static_cast<unsigned>(length));
  CiApdu menu;
  size_t used = 0;
  if (length >= kMaxObject || !CI_ParseApdu(data, length, menu, used) || menu.length < 1) {
    TraceErr("RM::ERROR: menu or list of %zu bytes refused", length);
    return false;
  }
  std::vector<BYTE> out{static_cast<BYTE>(list ? CI_HOST_LIST : CI_HOST_MENU), 0, 0};
  size_t pos = 1;  // choice_nb is not used
  WORD texts = 0;
  bool open = false;  // text_more parts of a text wait for its text_last
  while (pos < menu.length) {
    CiApdu text;
    size_t n = 0;
    if (!CI_ParseApdu(menu.body + pos, menu.length - pos, text, n) ||
        (text.tag != AOT_TEXT_LAST && text.tag != AOT_TEXT_MORE)) {
      TraceErr("RM::ERROR: AOT_MMI_TEXT_LAST not found (%X) ", text.tag);
      return false;
    }
    // The 2 reserves room for this text's zero and the record's final one.
    if (out.size() + text.length + 2 > CResMng::kHostBuffer) {
      TraceErr("RM::ERROR: output buffer too small  ");
      return false;
    }
    out.insert(out.end(), text.body, text.body + text.length);
    pos += n;
    open = text.tag == AOT_TEXT_MORE;
    // A partial text gets neither a zero nor a count, so "AB" followed by a last part "CD" becomes
    // the single text "ABCD".
    if (open) continue;
    out.push_back(0);
    ++texts;
  }
  if (open || texts < 3) {
    TraceErr("RM::ERROR: AOT_MMI_TEXT_LAST not found (%X) ", 0u);
    return false;
  }
  out.push_back(0);
  out[1] = static_cast<BYTE>(texts >> 8);
  out[2] = static_cast<BYTE>(texts & 0xFF);
  m_object = list ? OBJ_LIST : OBJ_MENU;
  m_objectSession = ssnb;
  m_assembly.clear();
  m_rm.HostMessage(m_rm.RM_GetSlotIdFromSsnb(ssnb), out.data(), out.size(), out.size());
  return true;
}

void CMmi::CloseMmi(WORD ssnb, const CiApdu& apdu) {
  BYTE cmd = apdu.length >= 1 ? apdu.body[0] : 0xFF;
  // Looked up before RM_CloseSession, so that the lookup does not depend on a session that has
  // already ended.
  BYTE slot1 = m_rm.RM_GetSlotIdFromSsnb(ssnb);
  BYTE close[] = {CI_HOST_CLOSE_MMI};
  if (cmd == 0) {
    m_rm.RM_CloseSession(ssnb);
    m_rm.HostMessage(slot1, close, sizeof close, 32);
    return;
  }
  if (cmd == 1 && apdu.length >= 2) {
    m_rm.RM_CloseSession(ssnb);
    // The delay byte is in seconds and the timer takes milliseconds: 5 becomes 5000. No host
    // message is sent here, unlike the immediate close.
    m_rm.RM_Set_Timer(apdu.body[1] * 1000u, ssnb, RM_TIMER_OSD_OFF);
    return;
  }
  TraceErr("RM::ERROR:MMI_close_mmi wrong cmd");
}

void CMmi::InputComplete(BYTE slot1) {
  BYTE done[] = {CI_HOST_INPUT_DONE};
  m_rm.HostMessage(slot1, done, sizeof done, 32);
}

// Null or empty text is sent as a cancel, so an empty answer cannot be told from one.
int CMmi::Answer(WORD ssnb, BYTE slot1, const char* text, WORD length) {
  std::vector<BYTE> body;
  if (!text || length == 0) {
    body.push_back(0x00);  // answ_id cancel
  } else {
    body.push_back(0x01);  // answ_id answer
    body.insert(body.end(), text, text + length);
  }
  // The answer may be a PIN: only its length reaches the trace.
  CI_TRACE("MMI_ans of %u characters for slot %d", text ? unsigned(length) : 0u, slot1);
  bool ok = m_rm.RM_Send_Msg(ssnb, CI_MakeApdu(AOT_ANSW, body.data(), body.size()));
  // Runs even when the send failed; only the return value tells the caller about that.
  InputComplete(slot1);
  return ok ? 1 : 0;
}

int CMmi::MenuAnswer(WORD ssnb, BYTE slot1, BYTE choice) {
  CI_TRACE("MMI_ans is  %d for slot %d", choice, slot1);
  bool ok = m_rm.RM_Send_Msg(ssnb, CI_MakeApdu(AOT_MENU_ANSW, &choice, 1));
  InputComplete(slot1);
  return ok ? 1 : 0;
}
