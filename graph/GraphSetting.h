// The engine reads its options from the settings object; tests and the last steps of a shutdown
// run without one, and then the option's fallback holds.
#pragma once

#include "settings/BDASettings.h"

inline int Setting(const RelaxedValue<int> CBDASettings::*option, int fallback = 0) {
  return glbSettings ? (glbSettings->*option).load() : fallback;
}
