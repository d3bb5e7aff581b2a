// The size of the primary screen, for window defaults and for keeping windows on the screen.
#pragma once

#include "platform/core/Types.h"

// Width and height of the primary screen in pixels. FALSE, outputs untouched, when the program
// runs without a Qt GUI application or without a screen.
BOOL GetPrimaryScreenSize(int& width, int& height);
