// The keyboard's virtual-key codes as the keyboard key map stores them: 156 named keys with the
// system's standard codes, and the one mapping from Qt keys to these codes that the keyboard
// input and the built-in keyboard map share.
#pragma once

#include <cstddef>

#include "platform/core/Types.h"

struct VirtualKeyName {
  char szName[30];
  WORD wCode;
};

inline constexpr int kVirtualKeyCount = 156;

// Copies row 0..155 (name and code); FALSE for another row.
BOOL GetVirtualKeyName(int row, VirtualKeyName& out);
// The virtual-key code of a Qt key (Qt::Key); keypad digits and operators with the keypad
// modifier have their own codes. 0 for a key without one.
WORD VirtualKeyFromQtKey(int qtKey, bool keypad);
