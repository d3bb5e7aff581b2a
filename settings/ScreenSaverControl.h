// The screen saver and display power modes the settings object switches off while the program
// runs and back on when it ends. The power facility implements it over the session's services;
// tests use a fake.
//
// Threads: GUI thread. The settings object switches the modes back on in its destructor, which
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

  // TRUE when the mode is on.
  virtual BOOL IsModeActive(Mode mode) = 0;
  // Switches the mode on or off; FALSE when that failed.
  virtual BOOL SetModeActive(Mode mode, BOOL active) = 0;

 protected:
  ~IScreenSaverControl() = default;
};
