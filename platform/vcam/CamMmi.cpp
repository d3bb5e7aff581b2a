/*
 * Plays the module's menu dialog from the configured screens. Show opens a session if there is
 * none and parks the screen in m_pending; OnOpened then asks for the MMI mode, and the accepted
 * display_reply sends the parked screen. After that the host's answers drive it: OnApdu picks the
 * next screen from m_current and Leave sends it or closes the dialog.
 */
#include <algorithm>

#include "platform/vcam/Cam_p.h"

namespace platform::vcam {
namespace {
enum : uint32_t {
  AOT_CLOSE_MMI = 0x9F8800, AOT_DISPLAY_CONTROL = 0x9F8801, AOT_DISPLAY_REPLY = 0x9F8802,
  AOT_TEXT_LAST = 0x9F8803, AOT_TEXT_MORE = 0x9F8804, AOT_ENQ = 0x9F8807, AOT_ANSW = 0x9F8808,
  AOT_MENU_LAST = 0x9F8809, AOT_MENU_MORE = 0x9F880A, AOT_MENU_ANSW = 0x9F880B,
  AOT_LIST_LAST = 0x9F880C, AOT_LIST_MORE = 0x9F880D,
};
constexpr uint32_t kMmiResource = 0x00400040;

void PutObject(Bytes& out, uint32_t tag, std::string::const_iterator from,
               std::string::const_iterator to) {
  Bytes t = MakeApdu(tag, Bytes(from, to));
  out.insert(out.end(), t.begin(), t.end());
}

// A text: text_more parts of `part` bytes (0: none) and the text_last with the rest.
void PutText(Bytes& out, const std::string& text, size_t part) {
  auto pos = text.begin();
  // The comparison is strict, so the text_last is never empty for a non-empty text: with parts of
  // 4, 10 bytes go as 4, 4, 2 and 8 bytes as 4, 4.
  while (part && static_cast<size_t>(text.end() - pos) > part) {
    PutObject(out, AOT_TEXT_MORE, pos, pos + static_cast<std::ptrdiff_t>(part));
    pos += static_cast<std::ptrdiff_t>(part);
  }
  PutObject(out, AOT_TEXT_LAST, pos, text.end());
}
}  // namespace

const std::vector<VcamScreen>& CamMmi::Screens() const { return m_ctx.config.screens; }

void CamMmi::Reset() {
  m_ssnb = 0;
  m_modeSet = false;
  m_pending = -1;
  m_current = -1;
}

void CamMmi::Show(int screen) {
  if (screen < 0 || screen >= static_cast<int>(Screens().size())) return;
  if (!m_ssnb) {
    // A parked screen means a session was already requested, so a second Show only replaces the
    // screen and opens no other.
    if (m_pending < 0) m_sessions.Open(kMmiResource | (m_ctx.config.resourceVersion & 0x3F));
    m_pending = screen;
    return;
  }
  // The session is open but its mode is not yet accepted, so the screen waits for display_reply.
  if (!m_modeSet) {
    m_pending = screen;
    return;
  }
  Send(screen);
}

void CamMmi::OnOpened(uint16_t ssnb) {
  m_ssnb = ssnb;
  m_modeSet = false;
  m_sessions.SendApdu(ssnb, MakeApdu(AOT_DISPLAY_CONTROL, Bytes{0x01, 0x01}));  // set_mmi_mode
}

void CamMmi::OnClosed(uint16_t ssnb) {
  // The closing of some other MMI session must not wipe the state of the current one.
  if (ssnb != m_ssnb) return;
  Reset();
}

void CamMmi::Send(int screen) {
  // Cleared so that a further display_reply does not send the screen again.
  m_pending = -1;
  m_current = screen;
  const VcamScreen& s = Screens()[screen];
  if (s.kind == VcamScreen::ENQUIRY) {
    Bytes body(2 + s.prompt.size());
    body[0] = s.blind ? 0x01 : 0x00;
    body[1] = s.answerLength;
    std::copy(s.prompt.begin(), s.prompt.end(), body.begin() + 2);
    m_sessions.SendApdu(m_ssnb, MakeApdu(AOT_ENQ, body));
    return;
  }
  SendList(s, s.kind == VcamScreen::LIST);
}

void CamMmi::SendList(const VcamScreen& s, bool list) {
  Bytes body{static_cast<uint8_t>(s.items.size())};
  size_t textPart = m_ctx.config.textPartSize;
  PutText(body, s.title, textPart);
  PutText(body, s.subtitle, textPart);
  PutText(body, s.bottom, textPart);
  for (const std::string& item : s.items) PutText(body, item, textPart);
  uint32_t last = list ? AOT_LIST_LAST : AOT_MENU_LAST;
  uint32_t more = list ? AOT_LIST_MORE : AOT_MENU_MORE;
  // A part size of 0 takes the whole body as one part, so the loop is skipped and a single last
  // object goes out.
  size_t part = m_ctx.config.menuPartSize ? m_ctx.config.menuPartSize : body.size();
  size_t pos = 0;
  // Cuts the finished body by byte count, possibly inside a text object, so the host must join the
  // parts before parsing. A 25-byte body in parts of 10 goes as 10, 10 and a last of 5.
  while (body.size() - pos > part) {
    m_sessions.SendApdu(m_ssnb, MakeApdu(more, Bytes(body.begin() + pos, body.begin() + pos + part)));
    pos += part;
  }
  m_sessions.SendApdu(m_ssnb, MakeApdu(last, Bytes(body.begin() + pos, body.end())));
}

// An index outside the screen list, such as -1, ends the dialog.
void CamMmi::Leave(int next) {
  if (next < 0 || next >= static_cast<int>(Screens().size())) {
    Close();
    return;
  }
  Send(next);
}

void CamMmi::Close() {
  m_current = -1;
  // Only asks the host to close. The session and its mode stay in place until OnClosed, so a Show
  // before then sends on the same session.
  if (m_ssnb) m_sessions.SendApdu(m_ssnb, MakeApdu(AOT_CLOSE_MMI, Bytes{0x00}));
}

void CamMmi::OnApdu(uint16_t ssnb, uint32_t tag, const uint8_t* body, size_t length) {
  if (ssnb != m_ssnb) {
    m_ctx.log.Event("error: MMI object on session " + std::to_string(ssnb));
    return;
  }
  switch (tag) {
    case AOT_DISPLAY_REPLY:
      if (length == 2 && body[0] == 0x01) {
        m_modeSet = true;
        if (m_pending >= 0) Send(m_pending);
      } else {
        m_ctx.log.Event("error: display_reply refused");
      }
      return;
    case AOT_MENU_ANSW: {
      // An answer that does not fit the shown screen, or comes when none is shown, breaks out to
      // the error event at the end.
      if (length != 1 || m_current < 0 || Screens()[m_current].kind == VcamScreen::ENQUIRY) break;
      int choice = body[0];
      m_ctx.log.menuChoices.push_back(choice);
      m_ctx.log.Event("menu_answ " + std::to_string(choice));
      const VcamScreen& s = Screens()[m_current];
      // Choices count from 1, so choice 2 takes next[1]; a choice without an entry gives -1 and
      // closes the dialog.
      int next = choice >= 1 && choice <= static_cast<int>(s.next.size()) ? s.next[choice - 1] : -1;
      // Back: up to the menu this one was opened from, or out of the main menu.
      Leave(choice == 0 ? s.parent : next);
      return;
    }
    case AOT_ANSW: {
      if (length < 1 || m_current < 0 || Screens()[m_current].kind != VcamScreen::ENQUIRY) break;
      const VcamScreen& s = Screens()[m_current];
      if (body[0] == 0x00) {
        m_ctx.log.answers.push_back("<cancel>");
        Leave(-1);
        return;
      }
      std::string text(reinterpret_cast<const char*>(body + 1), length - 1);
      m_ctx.log.answers.push_back(text);
      m_ctx.log.Event("answ");
      // An answerLength of 0 sets no limit. A text that is too long counts as wrong even when it
      // matches.
      bool ok = body[0] == 0x01 && text == s.expected &&
                (s.answerLength == 0 || text.size() <= s.answerLength);
      Leave(ok ? s.nextOk : s.nextWrong);
      return;
    }
    case AOT_CLOSE_MMI:
      m_ctx.log.Event("close_mmi");
      m_current = -1;
      // Here the host ends the dialog, so the module closes the session; the remaining state is
      // reset in OnClosed.
      m_sessions.Close(m_ssnb);
      return;
    default:
      break;
  }
  m_ctx.log.Event("error: unexpected MMI object");
}

}  // namespace platform::vcam
