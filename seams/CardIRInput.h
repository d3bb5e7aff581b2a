// The card infrared receiver's side of the remote-control input: the callback registered with
// bdaapiOpenIR. Per code it drops frames that come inside the repeat window, counts the repeats
// of a held key and posts the key as the key maps know it: the low 16 bits with the RC-5 toggle
// bit cleared (code & 0xF7FF).
//
// A frame repeats the held key when it equals the last taken frame in all 32 bits, toggle bit
// included: a held key keeps the toggle, a new press of the same key flips it and counts as a
// new key. After a new key the next frame is taken only when more than 200 ms of tick count
// have passed, after a repeat more than 100 ms, from the frames' arrivals
// (platform::ArrivalTick, which the card receiver sets; the tick count when called without
// one); a dropped frame changes nothing but the time of the last frame seen. A frame that comes
// more than a second after the last one seen is a new key even with the last taken frame's
// toggle: the key was let go in between, and the press that flipped the toggle was dropped
// inside a window. The count stops at 255. Every frame, dropped or not, marks the remote
// control as present.
//
// Threads: the callback runs on the card infrared thread, which alone touches the repeat state.
// SetTarget may be called from the GUI thread at any time; the target follows the rules of
// IRemoteMessageTarget.
#pragma once

#include <atomic>
#include <cstdint>

#include "seams/RemoteInput.h"

class CCardIRInput {
 public:
  static constexpr uint32_t TOGGLE_BIT = 0x0800;
  static constexpr uint32_t POSTED_BITS = 0xF7FF;
  static constexpr uint32_t NEW_KEY_WINDOW_MS = 200;
  static constexpr uint32_t REPEAT_WINDOW_MS = 100;
  // Far longer than the gap between two frames of a held key.
  static constexpr uint32_t KEY_RELEASED_MS = 1000;

  explicit CCardIRInput(IRemoteMessageTarget* target = nullptr) : m_target(target) {}
  CCardIRInput(const CCardIRInput&) = delete;
  CCardIRInput& operator=(const CCardIRInput&) = delete;

  // nullptr: keys are counted, not posted.
  void SetTarget(IRemoteMessageTarget* target) { m_target = target; }

  // The BDAAPI_IR_CALLBACK to register; userData is the CCardIRInput.
  static void CardIRCallback(void* userData, const uint32_t* code);
  // One code as the card delivers it.
  void OnCode(uint32_t code);

 private:
  std::atomic<IRemoteMessageTarget*> m_target;
  uint32_t m_lastCode = 0;
  uint8_t m_repeatCount = 0;
  uint32_t m_nextAccept = 0;
  uint32_t m_lastSeen = 0;  // the arrival of the last frame, taken or dropped
  bool m_windowSet = false;  // no window before the first key, whatever the tick count
};
