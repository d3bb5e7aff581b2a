// Runs the kestrune program as the scheduled jobs do, and builds the jobs it is given.
#pragma once

#include <string>
#include <vector>

namespace kestrune_test {

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // trace lines and, when it was started, the stand-in's record

  bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
  // Whether the stand-in TV program was started.
  bool Started() const { return Has("standin argc="); }
};

// Starts kestrune with the arguments; its standard output and error go to outFd, which the
// TV program it starts inherits. Returns the pid, or -1.
int StartKestrune(const std::vector<std::string>& args, int outFd);
// Runs kestrune and collects everything written until it and whatever it started have ended.
ProgramRun RunKestrune(const std::vector<std::string>& args);

// The parameter part of a job command line for the receiver, told apart by its file.
std::string JobCommand(const std::string& program, const char* deviceCode, const std::string& file,
                       const char* product = "_BDA");
// The mailbox command Kestrune makes of the job, without the job's time it adds.
std::string MailboxCommandOf(const std::string& job);
// The command without its trailing ";JT: <time>"; the time, when there was one, in *time.
std::string WithoutJobTime(const std::string& command, long long* time = nullptr);

// Kestrune's trace level in the registry, which each start reads.
void SetTraceLevel(unsigned level);

}  // namespace kestrune_test
