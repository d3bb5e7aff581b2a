// A function run in a forked child process, with a line channel each way, for tests of what
// several processes share (shared memory, locks, sockets).
//
// Fork only from a test that runs no threads of its own at that moment: the child is a copy of
// the calling thread alone. The child must not use gtest assertions; it reports through Tell
// and its exit code. A parent that ends or fails closes its channel, which ends a child that
// waits in Hear; a child still running when the object goes is killed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testing_support {

class ChildProcess {
 public:
  // Forks; the child runs body and exits with its result.
  explicit ChildProcess(std::function<int(ChildProcess&)> body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }

  // Parent side. ReadLine waits for the child's next line; empty when the child has ended.
  std::string ReadLine();
  void WriteLine(const std::string& line);
  // Kills with SIGKILL and reaps.
  void Kill();
  // Reaps: the exit code, or minus the signal that ended the child.
  int Wait();

  // Child side.
  void Tell(const std::string& line) { Send(m_toParent, line); }
  // The parent's next line; empty when the parent closed the channel.
  std::string Hear() { return Receive(m_fromParent); }

 private:
  static void Send(int fd, const std::string& line);
  static std::string Receive(int fd);

  pid_t m_pid = -1;
  int m_toParent = -1;    // child writes, parent reads
  int m_fromParent = -1;  // parent writes, child reads
  bool m_reaped = false;
};

}  // namespace testing_support
