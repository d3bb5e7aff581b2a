// Starting other programs: an argument vector, never a command line through a shell.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct SpawnOptions {
  // Folder the child starts in; empty keeps the caller's. Applied in the child only, so the
  // caller's process-wide current folder never changes.
  std::string workingFolder;
  // Descriptors that become the child's standard input and output; -1 keeps the caller's.
  int stdinFd = -1;
  int stdoutFd = -1;
  // "NAME=value" entries added to the caller's environment (replacing a variable of that name).
  std::vector<std::string> environment;
  // The child leads a session of its own, with no controlling terminal, so it lives on when
  // the caller's session, terminal or service ends.
  bool newSession = false;
};

// Starts `program` with the arguments `args` (argv[1] onwards; argv[0] is the program). A
// program without "/" is looked up in PATH. The child keeps standard input, output and error
// and nothing else: every other descriptor is closed in it whether or not it was marked
// close-on-exec. Its signal mask and signal handlers start at the defaults.
// Returns 0 with the child's pid, or an errno value (the program could not be run, the
// working folder is missing, ...).
int SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, int& pid);

struct ProcessEnd {
  bool exited = false;  // ended by itself; `code` is its exit status
  int code = -1;
  int signal = 0;       // the signal that ended it, when it did not exit by itself
};

// Waits for a child of this process to end. 0, or an errno value (ECHILD: not our child).
int WaitForProcess(int pid, ProcessEnd& end);

// Collects the child's end in the background, so a child that nobody waits for does not stay
// a zombie.
void ReapProcessLater(int pid);

// The running program's file, resolved through /proc/self/exe; empty when it cannot be read.
std::string ExecutablePath();

}  // namespace platform
