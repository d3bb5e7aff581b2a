#include "seams/CardIRInput.h"

#include "platform/threads/ArrivalTick.h"
#include "platform/threads/TickClock.h"

void CCardIRInput::CardIRCallback(void* userData, const uint32_t* code) {
  if (userData && code) static_cast<CCardIRInput*>(userData)->OnCode(*code);
}

void CCardIRInput::OnCode(uint32_t code) {
  // The frame's time is its arrival, so a receiving thread that fell behind counts the same.
  uint32_t now = platform::ArrivalTick();
  IRemoteMessageTarget* target = m_target;
  // Marked before the key is posted, so whoever handles the key sees the receiver.
  if (target) target->SetHasRemoteControl();
  // A held key sends a frame every 114 ms: after a longer silence the key was let go, and the
  // same code is a new press whose toggle only matches the last taken frame because a press
  // between them fell inside the window (a quick double press).
  const bool released = m_windowSet && now - m_lastSeen > KEY_RELEASED_MS;
  m_lastSeen = now;
  // "Later than the next-accept time", also across the tick count's wrap.
  if (!m_windowSet || platform::TickReached(now, m_nextAccept + 1)) {
    if (m_windowSet && code == m_lastCode && !released) {
      if (m_repeatCount < 255) ++m_repeatCount;
      m_nextAccept = now + REPEAT_WINDOW_MS;
    } else {
      m_repeatCount = 0;
      m_nextAccept = now + NEW_KEY_WINDOW_MS;
    }
    m_windowSet = true;
    m_lastCode = code;
    if (target) target->PostRemoteMessage(m_repeatCount, code & POSTED_BITS);
  }
}
