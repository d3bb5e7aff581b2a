/*
 * Formats each trace line into a fixed buffer and passes it to the trace writer of its level.
 */
#include "platform/media/MediaTrace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/trace/Trace.h"

namespace platform::media::trace {

namespace {
using Writer = void (*)(const char*, ...);

// Takes a started va_list, which the caller ends. Lines over 511 characters are cut off.
void Forward(Writer writer, const char* format, va_list args) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  // Passed as an argument, not as the format, because the finished text may itself contain percent
  // signs.
  writer("%s", line);
}
}  // namespace

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Forward(&TraceErr, format, args);
  va_end(args);
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Forward(&TraceWarning, format, args);
  va_end(args);
}

void Info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Forward(&TraceInfo, format, args);
  va_end(args);
}

void Status(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Forward(&TraceStatus, format, args);
  va_end(args);
}

// A relaxed read is enough: the level guards no other data.
bool Detailed() { return traceLevel.load(std::memory_order_relaxed) >= kTraceStatus; }

}  // namespace platform::media::trace
