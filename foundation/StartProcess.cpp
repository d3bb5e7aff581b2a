/*
 * Spawns a child, then either leaves it to the background reaper or blocks until it ends and
 * fetches its exit code.
 */
#include "foundation/StartProcess.h"

#include "foundation/Trace.h"
#include "platform/shell/Process.h"

BOOL StartProcessAndWait(const std::string& program, const std::vector<std::string>& args,
                         DWORD& exitCode, BOOL wait, const char* workingFolder,
                         BOOL newSession) {
  // Set first, so that the failure and no-wait returns below leave it at all bits set.
  exitCode = 0xFFFFFFFFu;
  platform::SpawnOptions options;
  if (workingFolder) options.workingFolder = workingFolder;
  options.newSession = newSession != FALSE;
  int pid = 0;
  if (int r = platform::SpawnProcess(program, args, options, pid); r != 0) {
    TraceErr("StartProcessAndWait(): CreateProcess() fail!");
    TraceSystemError(static_cast<DWORD>(r));
    return FALSE;
  }
  if (!wait) {
    platform::ReapProcessLater(pid);
    return TRUE;
  }
  platform::ProcessEnd end;
  if (platform::WaitForProcess(pid, end) != 0) {
    TraceErr("StartProcessAndWait(): WaitForSingleObject() fail!");
    return FALSE;
  }
  // A child that did not exit by itself still gives TRUE, since the wait succeeded; only exitCode
  // stays 0xFFFFFFFF.
  if (end.exited)
    exitCode = static_cast<DWORD>(end.code);
  else
    TraceImportant("Could't determine exit code");
  return TRUE;
}
