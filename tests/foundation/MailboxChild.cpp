/*
 * Starts the running test executable a second time and talks to it over two pipes. The role
 * travels in an environment variable: in the child a static initializer finds it, plays the role
 * and exits before any test can run. Both sides exchange lines ended by a newline, and a closed
 * pipe is what tells either side that the other is gone.
 */
#include "tests/foundation/MailboxChild.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/system/CmdLineProcess.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/system/Registry.h"
#include "platform/shell/Process.h"
#include "platform/threads/Wait.h"

namespace mailbox_test {
namespace {

constexpr const char* kRoleVariable = "LUMIVOX_MAILBOX_CHILD";

// One byte at a time, so nothing of a later line is read ahead.
std::string ReadLineFrom(int fd) {
  std::string line;
  char c;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of input and errors return what has been gathered so far, so an empty result can mean an
    // empty line or an ended peer.
    if (n <= 0 || c == '\n') return line;
    line += c;
  }
}

void WriteLineTo(int fd, const std::string& line) {
  const std::string text = line + "\n";
  // A pipe may take only part of the text, so the rest is sent from where the last write stopped.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string MailboxPath() {
  std::string key;
  CCmdLineProcess::GetRegistryKey(kProductTelvana, key);
  return key;
}

int HoldRole() {
  if (!CRegistry().Lock(MailboxPath().c_str(), TRUE)) return 2;
  WriteLineTo(STDOUT_FILENO, "held");
  ReadLineFrom(STDIN_FILENO);
  return CRegistry().Unlock(MailboxPath().c_str(), TRUE) ? 0 : 3;
}

int WriteRole() {
  const char* writer = std::getenv("LUMIVOX_MAILBOX_WRITER");
  const char* count = std::getenv("LUMIVOX_MAILBOX_COUNT");
  if (!writer || !count || ReadLineFrom(STDIN_FILENO) != "go") return 2;
  for (int i = 0; i < std::atoi(count); ++i) {
    CCmdLineParams job("010100");
    job.m_strProductKey = kProductTelvana;
    job.m_strFile = "/rec/w" + std::string(writer) + "-" + std::to_string(i) + ".ts";
    MailboxWrite result;
    while ((result = PostMailboxJob(job)) == MailboxWrite::Full || result == MailboxWrite::LockBusy)
      platform::Sleep(2);
    if (result != MailboxWrite::Written) return 3;
    // Reported only after the job is stored, so the test's list never holds a file that is not in
    // the mailbox.
    WriteLineTo(STDOUT_FILENO, job.m_strFile);
  }
  return 0;
}

int RunRole(const std::string& role) {
  if (role == "hold") return HoldRole();
  if (role == "write") return WriteRole();
  return 9;
}

// Runs before main; the test process itself has no role and goes on into its tests.
[[maybe_unused]] const bool kChildDone = [] {
  const char* role = std::getenv(kRoleVariable);
  // _exit skips static destructors and exit handlers, which belong to a program whose main has not
  // yet run.
  if (role) _exit(RunRole(role));
  return false;
}();

}  // namespace

MailboxChild::MailboxChild(const std::string& role, const std::vector<std::string>& environment) {
  signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the test when written to
  int in[2], out[2];
  // Close-on-exec keeps the test's own pipe ends out of other children; an inherited write end
  // would hold back the end of input.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  platform::SpawnOptions options;
  options.stdinFd = in[0];
  options.stdoutFd = out[1];
  options.environment = environment;
  options.environment.push_back(std::string(kRoleVariable) + "=" + role);
  if (platform::SpawnProcess(platform::ExecutablePath(), {}, options, m_pid) != 0) m_pid = 0;
  // The child has its own copies. If the test kept out[1] open, ReadLine would block forever after
  // the child's end.
  close(in[0]);
  close(out[1]);
  m_toChild = in[1];
  m_fromChild = out[0];
}

MailboxChild::~MailboxChild() {
  // A collected process id may already belong to another process, so it must not be killed.
  if (m_pid > 0 && !m_collected) {
    kill(m_pid, SIGKILL);
    Wait();
  }
  if (m_toChild >= 0) close(m_toChild);
  if (m_fromChild >= 0) close(m_fromChild);
}

void MailboxChild::WriteLine(const std::string& line) {
  if (m_toChild >= 0) WriteLineTo(m_toChild, line);
}

std::string MailboxChild::ReadLine() { return ReadLineFrom(m_fromChild); }

int MailboxChild::Wait() {
  if (m_pid <= 0 || m_collected) return -1;
  // End of input releases a child still waiting for a line; without it both processes could wait
  // for each other.
  if (m_toChild >= 0) {
    close(m_toChild);
    m_toChild = -1;
  }
  platform::ProcessEnd end;
  m_collected = platform::WaitForProcess(m_pid, end) == 0;
  return end.exited ? end.code : -1;
}

}  // namespace mailbox_test
