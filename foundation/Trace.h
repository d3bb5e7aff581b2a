// Levelled trace output and the text log writers of both programs, under the names the
// subsystems use. The functions are the platform layer's (platform/trace/Trace.h, which says
// what each writes); this header names them for the global namespace, with the levels and the
// two switches.
#pragma once

#include <atomic>

#include "platform/trace/Trace.h"

enum TraceLevel {
  TRACE_OFF = platform::kTraceOff,
  TRACE_ERROR = platform::kTraceError,
  TRACE_MESSAGE = platform::kTraceMessage,
  TRACE_WARNING = platform::kTraceWarning,
  TRACE_INFO = platform::kTraceInfo,
  TRACE_STATUS = platform::kTraceStatus,
};

// Which functions write: a function writes when the level is at least its own.
inline std::atomic<int>& glbTraceLevel = platform::traceLevel;
// Whether trace lines are also appended to the trace log file.
inline std::atomic<BOOL>& glbLogTraces = platform::traceToFile;

using platform::GetLogFile;
using platform::GetTraceTag;
using platform::MoveToBackup;
using platform::SetLogFile;
using platform::SetTraceBeepHandler;
using platform::SetTraceOutputHook;
using platform::SetTraceTag;
using platform::TraceBeep;
using platform::TraceBeepHandler;
using platform::TraceErr;
using platform::TraceError;
using platform::TraceImportant;
using platform::TraceInfo;
using platform::TraceMsg;
using platform::TraceOutputHook;
using platform::TraceStatus;
using platform::TraceSystemError;
using platform::TraceTimer;
using platform::TraceWarning;
using platform::WriteDebugOutput;
using platform::WriteFileLogLine;
using platform::WriteLogLine;
