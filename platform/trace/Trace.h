// Levelled trace output and the text log writers of both programs.
//
// Every line goes to the debug output (standard error, one write per line) and, while
// traceToFile is on, is appended with a time stamp to the trace log file. All functions may be
// called from any thread at any time. The platform facilities write through these; the
// subsystems use the same functions under their own names (foundation/Trace.h).
#pragma once

#include <atomic>
#include <string>

#include "platform/core/Types.h"

#ifndef LUMIVOX_PRINTF
#define LUMIVOX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

namespace platform {

// Trace levels: a function writes when the level is at least its own.
inline constexpr int kTraceOff = 0;
inline constexpr int kTraceError = 1;
inline constexpr int kTraceMessage = 2;
inline constexpr int kTraceWarning = 3;
inline constexpr int kTraceInfo = 4;
inline constexpr int kTraceStatus = 5;

// Which functions write.
extern std::atomic<int> traceLevel;
// Whether trace lines are also appended to the trace log file.
extern std::atomic<BOOL> traceToFile;

// The program's tag in every line ("TELVANA", "KESTRUNE"); set once at start.
void SetTraceTag(const char* tag);
const char* GetTraceTag();

// The trace log file (at most 255 characters; longer paths are refused).
BOOL SetLogFile(const char* path);
std::string GetLogFile();

void TraceErr(const char* format, ...) LUMIVOX_PRINTF(1, 2);        // "<tag> ERR: ...", level 1
void TraceError(const char* format, ...) LUMIVOX_PRINTF(1, 2);      // "<tag> Error! ...", 1
void TraceImportant(const char* format, ...) LUMIVOX_PRINTF(1, 2);  // "<tag> ...", 1
void TraceMsg(const char* format, ...) LUMIVOX_PRINTF(1, 2);        // "<tag> ...", 2
void TraceWarning(const char* format, ...) LUMIVOX_PRINTF(1, 2);    // "<tag> Warning! ...", 3
void TraceInfo(const char* format, ...) LUMIVOX_PRINTF(1, 2);       // "<tag> Info: ...", 4
void TraceStatus(const char* format, ...) LUMIVOX_PRINTF(1, 2);     // "<tag> Status: ...", 5
void TraceTimer(const char* format, ...) LUMIVOX_PRINTF(1, 2);      // "<tag> Timer: ...", 5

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

}  // namespace platform
