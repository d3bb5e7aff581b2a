// The screen-saver control of a Linux session: every mode is the one screen-saver inhibit of the
// session, held while any mode is switched off and given back when the last is on again.
#pragma once

#include "platform/power/Power.h"
#include "settings/ScreenSaverControl.h"

class CSessionScreenSaver : public IScreenSaverControl {
 public:
  // The session may start each mode by itself: there is no portable way to ask whether the
  // desktop's saver or display power saving is enabled, so every mode counts as active.
  BOOL IsModeActive(Mode mode) override;
  BOOL SetModeActive(Mode mode, BOOL active) override;

 private:
  BYTE m_heldModes = 0;
  platform::ScreenSaverInhibitor m_inhibit;
};
