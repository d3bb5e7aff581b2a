// The tooltip colour of the program's windows.
//
// Any thread.
#pragma once

#include "platform/core/Types.h"

// The settings' tooltip colour (0x00BBGGRR); its default one without a settings object.
DWORD ToolTipColorRef();
