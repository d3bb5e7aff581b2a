// Levelled trace output and the text log writers of both programs.
//
// Every line goes to the debug output (standard error, one write per line) and, while
// glbLogTraces is on, is appended with a time stamp to the trace log file. All functions may be
// called from any thread at any time.
#pragma once

#include <atomic>
#include <string>

#include "platform/core/Types.h"

#define LUMIVOX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

enum TraceLevel {
  TRACE_OFF = 0,
  TRACE_ERROR = 1,
  TRACE_MESSAGE = 2,
  TRACE_WARNING = 3,
  TRACE_INFO = 4,
  TRACE_STATUS = 5,
};

// Which functions write: a function writes when the level is at least its own.
extern std::atomic<int> glbTraceLevel;
// Whether trace lines are also appended to the trace log file.
extern std::atomic<BOOL> glbLogTraces;

// The program's tag in every line ("TELVANA", "KESTRUNE"); set once at start.
void SetTraceTag(const char* tag);
const char* GetTraceTag();

// The trace log file (at most 255 characters; longer paths are refused).
BOOL SetLogFile(const char* path);
std::string GetLogFile();

void TraceErr(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceError(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceImportant(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceMsg(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceWarning(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceInfo(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceStatus(const char* format, ...) LUMIVOX_PRINTF(1, 2);
void TraceTimer(const char* format, ...) LUMIVOX_PRINTF(1, 2);

// Traces the system's text for an errno value through TraceErr; an unknown code gives an
// empty message.
void TraceSystemError(DWORD code);

// The default beep, from level 2 up. The user interface installs the handler that plays it on
// its own thread; without one (headless) nothing happens.
void TraceBeep();
using TraceBeepHandler = void (*)();
void SetTraceBeepHandler(TraceBeepHandler handler);

// Appends one formatted line (at most 254 characters) and a line end to the trace log file,
// with the local time "%d.%m.%Y %H:%M:%S  " in front when withTime is exactly 1.
BOOL WriteLogLine(int withTime, const char* format, ...) LUMIVOX_PRINTF(2, 3);
// The same for a text file named by the caller.
BOOL WriteFileLogLine(const char* path, int withTime, const char* format, ...)
    LUMIVOX_PRINTF(3, 4);

// Moves the file to its backup (the path with ".bak" appended), replacing an older backup.
// TRUE also when there was no file; FALSE when the old backup stays or the rename fails.
BOOL MoveToBackup(const char* path);

// Writes the text to the debug output as it stands, whatever the trace level (no tag, no line
// end added, not logged to the file): for the few diagnostics that bypass the levels.
void WriteDebugOutput(const char* text);

// Where debug output goes. The default writes to standard error; tests capture it. The hook
// receives one whole line per call and may be called from several threads at once.
using TraceOutputHook = void (*)(const char* line);
void SetTraceOutputHook(TraceOutputHook hook);
