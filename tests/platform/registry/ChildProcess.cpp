/*
 * Starts the test program a second time with two pipes in place, then trades single bytes with it
 * through Send and Receive. Wait closes the child's input before it collects the process, so a
 * child that reads until its input ends can finish by itself.
 */
#include "tests/platform/registry/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/shell/Process.h"

namespace registry_test {

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& environment) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children; a second child holding in[1] would stop
  // this one from seeing its input end.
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
  options.environment.push_back("LUMIVOX_REGISTRY_CHILD=" + role);
  if (platform::SpawnProcess(platform::ExecutablePath(), {}, options, m_pid) != 0) m_pid = 0;
  // The parent gives up the child's ends; with out[1] still open here, Receive would block instead
  // of returning -1 after the child ends.
  close(in[0]);
  close(out[1]);
  m_toChild = in[1];
  m_fromChild = out[0];
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_collected) {
    Kill();
    Wait();
  }
  if (m_toChild >= 0) close(m_toChild);
  if (m_fromChild >= 0) close(m_fromChild);
}

bool ChildProcess::Send(char c) { return m_toChild >= 0 && write(m_toChild, &c, 1) == 1; }

int ChildProcess::Receive() {
  unsigned char c;
  ssize_t n;
  do {
    n = read(m_fromChild, &c, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}

int ChildProcess::Wait() {
  if (m_pid <= 0 || m_collected) return -1;
  if (m_toChild >= 0) {
    close(m_toChild);  // a child reading its input sees the end
    m_toChild = -1;
  }
  platform::ProcessEnd end;
  m_collected = platform::WaitForProcess(m_pid, end) == 0;
  return end.exited ? end.code : -1;
}

void ChildProcess::Kill() {
  if (m_pid > 0 && !m_collected) kill(m_pid, SIGKILL);
}

}  // namespace registry_test
