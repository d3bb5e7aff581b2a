// Trace lines of the EN 50221 stack. Errors always go out through TraceErr; the informational
// lines (the protocol's chatter, several a second while a module idles) only when the stack's
// verbose switch is on, and then at the status level.
#pragma once

#include <atomic>

#include "foundation/Trace.h"

extern std::atomic<bool> glbCiVerbose;

#define CI_TRACE(...)                                                      \
  do {                                                                     \
    if (glbCiVerbose.load(std::memory_order_relaxed)) TraceStatus(__VA_ARGS__); \
  } while (0)
