/*
 * Turns printf-style calls into lines of bounded length for standard error, or an installed hook,
 * and for text logs. A level function formats through VTrace, which passes the line to DebugOutput
 * and, while traceToFile is on, to AppendLogText with the path from GetLogFile. Level, tag and
 * handlers are atomics read without a lock. One non-recursive mutex guards both the log path and
 * the appending, so GetLogFile must have released it before AppendLogText runs.
 */
#include "platform/trace/Trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace platform {

std::atomic<int> traceLevel{kTraceError};
std::atomic<BOOL> traceToFile{FALSE};

namespace {

constexpr size_t kBufferSize = 255;  // 254 characters and the terminating zero

std::atomic<const char*> g_tag{"TELVANA"};
std::atomic<TraceBeepHandler> g_beep{nullptr};
std::atomic<TraceOutputHook> g_output{nullptr};

// Serialises every log file write of the process, so no line of one thread is lost or torn by
// another; O_APPEND keeps lines of other processes whole too.
std::mutex g_logMutex;
// Guarded by g_logMutex. Empty until SetLogFile stores a path, and AppendLogText refuses an empty
// path, so the trace log gets nothing before then.
char g_logFile[256];

void DebugOutput(const char* line) {
  if (TraceOutputHook hook = g_output.load()) {
    hook(line);
    return;
  }
  ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
  (void)ignored;
}

// Appends the text as one entry: the optional stamp, the text with every line feed written as
// CR LF, and a final CR LF, all in one write().
BOOL AppendLogText(const char* path, int withTime, const char* text) {
  if (!path || !*path) return FALSE;
  std::string entry;
  if (withTime == 1) {
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S  ", &local);
    entry = stamp;
  }
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') entry += '\r';
    entry += *p;
  }
  entry += "\r\n";

  // The entry is complete before the lock is taken, so building it holds up no other writer.
  // Opening the file for each entry lets a new file appear after MoveToBackup has renamed the old
  // one.
  std::lock_guard<std::mutex> guard(g_logMutex);
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FALSE;
  ssize_t n = write(fd, entry.data(), entry.size());
  close(fd);
  return n == static_cast<ssize_t>(entry.size()) ? TRUE : FALSE;
}

void VTrace(int level, const char* pattern, const char* format, va_list args) {
  // Checked before any formatting, so a suppressed call costs little: at level 2 TraceMsg writes
  // and TraceWarning (3) does not.
  if (traceLevel.load(std::memory_order_relaxed) < level) return;
  char message[kBufferSize];
  vsnprintf(message, sizeof message, format, args);
  char line[kBufferSize];
  // The prefix counts towards the 254 characters: "<TELVANA> ERR: " takes 15, leaving 239 for the
  // message and its line feed.
  snprintf(line, sizeof line, pattern, g_tag.load(), message);
  DebugOutput(line);
  if (traceToFile.load(std::memory_order_relaxed)) {
    std::string path = GetLogFile();
    AppendLogText(path.c_str(), 1, line);
  }
}

}  // namespace

// Stores the pointer, not a copy, so the string must stay valid as long as anything traces; a
// literal does.
void SetTraceTag(const char* tag) { g_tag.store(tag); }
const char* GetTraceTag() { return g_tag.load(); }

BOOL SetLogFile(const char* path) {
  // 255 characters and the terminator just fit; 256 are refused and the previous path stays.
  if (!path || std::strlen(path) >= sizeof g_logFile) return FALSE;
  std::lock_guard<std::mutex> guard(g_logMutex);
  std::strcpy(g_logFile, path);
  return TRUE;
}

std::string GetLogFile() {
  std::lock_guard<std::mutex> guard(g_logMutex);
  return g_logFile;
}

#define DEFINE_TRACE(name, level, pattern)     \
  void name(const char* format, ...) {         \
    va_list args;                              \
    va_start(args, format);                    \
    VTrace(level, pattern, format, args);      \
    va_end(args);                              \
  }

DEFINE_TRACE(TraceErr, kTraceError, "<%s> ERR: %s\n")
DEFINE_TRACE(TraceError, kTraceError, "<%s> Error! %s\n")
DEFINE_TRACE(TraceImportant, kTraceError, "<%s> %s\n")
DEFINE_TRACE(TraceMsg, kTraceMessage, "<%s> %s\n")
DEFINE_TRACE(TraceWarning, kTraceWarning, "<%s> Warning! %s\n")
DEFINE_TRACE(TraceInfo, kTraceInfo, "<%s> Info: %s\n")
DEFINE_TRACE(TraceStatus, kTraceStatus, "<%s> Status: %s\n")
DEFINE_TRACE(TraceTimer, kTraceStatus, "<%s> Timer: %s\n")

#undef DEFINE_TRACE

void TraceSystemError(DWORD code) {
  char text[1024];
  text[0] = 0;
  // The GNU strerror_r returns its text, which for unknown codes is a made-up
  // "Unknown error N": the system has no text for those.
  const char* s = strerror_r(static_cast<int>(code), text, sizeof text);
  // The returned text may lie outside the buffer, hence the copy below; 13 is the length of
  // "Unknown error".
  if (s && std::strncmp(s, "Unknown error", 13) != 0) {
    if (s != text) snprintf(text, sizeof text, "%s", s);
  } else {
    text[0] = 0;
  }
  TraceErr("%s", text);
}

void TraceBeep() {
  if (traceLevel.load(std::memory_order_relaxed) < kTraceMessage) return;
  if (TraceBeepHandler handler = g_beep.load()) handler();
}

void SetTraceBeepHandler(TraceBeepHandler handler) { g_beep.store(handler); }

void SetTraceOutputHook(TraceOutputHook hook) { g_output.store(hook); }

void WriteDebugOutput(const char* text) {
  if (text) DebugOutput(text);
}

// Ignores traceLevel and traceToFile. The cut to 254 characters comes before line feeds grow to CR
// LF.
BOOL WriteLogLine(int withTime, const char* format, ...) {
  char text[kBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string path = GetLogFile();
  return AppendLogText(path.c_str(), withTime, text);
}

BOOL WriteFileLogLine(const char* path, int withTime, const char* format, ...) {
  char text[kBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return AppendLogText(path, withTime, text);
}

BOOL MoveToBackup(const char* path) {
  if (!path || !*path) return FALSE;
  std::string backup = std::string(path) + ".bak";
  for (int attempt = 0; attempt < 2 && access(backup.c_str(), F_OK) == 0; ++attempt)
    unlink(backup.c_str());
  if (access(backup.c_str(), F_OK) == 0) return FALSE;
  // By now an older backup is gone, even if there is no file to take its place; that case still
  // counts as success.
  if (access(path, F_OK) != 0) return TRUE;
  return rename(path, backup.c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace platform
