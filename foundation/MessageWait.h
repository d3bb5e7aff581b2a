// A wait that keeps the user interface alive: on the GUI thread it handles pending events
// between short sleeps; on any other thread it is an interruptible sleep.
#pragma once

#include "platform/core/Types.h"

// Handles the GUI thread's pending events once (the GUI installs one that processes Qt's
// events). Installing it makes the calling thread the GUI thread; nullptr removes it.
using MessagePumpHook = void (*)();
void SetMessagePumpHook(MessagePumpHook hook);

// Waits `ms` milliseconds. On the GUI thread: repeat (sleep 10 ms when ms is above 10, handle
// the pending events) until ms have passed on the tick count, wrap included; 0 gives one pass.
// Elsewhere: an interruptible sleep, which a stop request of the thread ends early.
void WaitWithMessages(DWORD ms);
