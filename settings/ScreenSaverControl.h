// The screen saver and display power modes the settings object keeps from starting while the
// program runs. On Linux each is the session's screen-saver inhibit: switching a mode "off"
// takes the inhibit, switching it "on" again releases it, and an inhibit ends with the process
// at the latest, so nothing stays switched off after a crash. The power facility implements it
// over the session's services; tests use a fake.
//
// Threads: GUI thread. The settings object releases what it holds in its destructor, which
// runs before the application object (and its D-Bus connection) ends.
#pragma once

#include "platform/core/Types.h"

class IScreenSaverControl {
 public:
  // The modes, as bits of CBDASettings::m_bySaverModes.
  enum Mode : BYTE {
    MODE_POWER_OFF = 0x1,     // display power-off
    MODE_LOW_POWER = 0x2,     // display low-power
    MODE_SCREEN_SAVER = 0x4,  // screen saver
  };

  // TRUE when the mode would start by itself (the session's saver or power-off is on).
  virtual BOOL IsModeActive(Mode mode) = 0;
  // active FALSE takes the mode's inhibit, TRUE releases it; FALSE when that failed.
  virtual BOOL SetModeActive(Mode mode, BOOL active) = 0;

 protected:
  ~IScreenSaverControl() = default;
};
