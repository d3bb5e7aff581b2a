/*
 * Runs kestrune through a pipe and builds the texts its tests compare. JobCommand's result goes
 * both to the program and to MailboxCommandOf, which uses the same parser and builder functions,
 * so the expected command follows their format. WithoutJobTime cuts the time from a stored command
 * before the two are compared.
 */
#include "tests/kestrune/KestruneTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/CmdLineParams.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/system/Registry.h"
#include "kestrune/VantrelApp.h"
#include "platform/shell/Process.h"

namespace kestrune_test {

int StartKestrune(const std::vector<std::string>& args, int outFd) {
  // The shell only joins standard error to the output; the arguments reach kestrune as they are.
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" 2>&1", KESTRUNE_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  platform::SpawnOptions options;
  options.stdoutFd = outFd;
  int pid = -1;
  return platform::SpawnProcess("/bin/sh", words, options, pid) == 0 ? pid : -1;
}

ProgramRun RunKestrune(const std::vector<std::string>& args) {
  ProgramRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  int pid = StartKestrune(args, fds[1]);
  // The parent's copy of the write end must go, or the read loop would never see the end of the
  // output.
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  close(fds[0]);
  platform::ProcessEnd end;
  // A failed start or an end by signal leaves exitCode at -1.
  if (pid > 0 && platform::WaitForProcess(pid, end) == 0 && end.exited) run.exitCode = end.code;
  return run;
}

std::string JobCommand(const std::string& program, const char* deviceCode, const std::string& file,
                       const char* product) {
  std::string job;
  BuildJobParameters(job, 60, deviceCode, program, product, "00010002000300000192", file, 1, 2,
                     5, 10);
  return job;
}

std::string MailboxCommandOf(const std::string& job) {
  CCmdLineParams params;
  std::string command;
  // A job that does not parse yields an empty command.
  if (ParseCmdLine(job.c_str(), params, TRUE, FALSE)) BuildMailboxCmdLine(&params, command);
  return command;
}

std::string WithoutJobTime(const std::string& command, long long* time) {
  // Searches from the end, so the same characters inside a file name do no harm when a time
  // follows.
  const size_t at = command.rfind(";JT: ");
  if (at == std::string::npos) return command;
  if (time) *time = std::atoll(command.c_str() + at + 5);
  return command.substr(0, at);
}

void SetTraceLevel(unsigned level) {
  CRegistry().WriteDWORD(CVantrelApp::REGISTRY_KEY, "TraceLevel", level);
}

}  // namespace kestrune_test
