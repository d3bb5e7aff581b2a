#include "tests/common/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace testing_support {

ChildProcess::ChildProcess(std::function<int(ChildProcess&)> body) {
  // A child that has ended must not take the test down with SIGPIPE when written to.
  signal(SIGPIPE, SIG_IGN);
  int up[2], down[2];
  if (pipe(up) != 0) std::abort();
  if (pipe(down) != 0) std::abort();
  m_pid = fork();
  if (m_pid < 0) std::abort();
  if (m_pid == 0) {
    close(up[0]);
    close(down[1]);
    m_toParent = up[1];
    m_fromParent = down[0];
    int code = body(*this);
    // No atexit handlers, no static destructors: those belong to the parent's run.
    _exit(code);
  }
  close(up[1]);
  close(down[0]);
  m_toParent = up[0];
  m_fromParent = down[1];
}

ChildProcess::~ChildProcess() {
  if (!m_reaped) Kill();
  close(m_toParent);
  close(m_fromParent);
}

std::string ChildProcess::ReadLine() { return Receive(m_toParent); }

void ChildProcess::WriteLine(const std::string& line) { Send(m_fromParent, line); }

void ChildProcess::Kill() {
  if (m_reaped) return;
  kill(m_pid, SIGKILL);
  Wait();
}

int ChildProcess::Wait() {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(m_pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  m_reaped = true;
  if (r < 0) return -1000;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void ChildProcess::Send(int fd, const std::string& line) {
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string ChildProcess::Receive(int fd) {
  // One byte at a time, so nothing of the next line is read ahead and lost.
  std::string line;
  char c;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace testing_support
