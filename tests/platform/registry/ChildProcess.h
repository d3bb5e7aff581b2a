// This test program started again as a helper process in a role (see RegistryChild.cpp), with
// a pipe to its standard input and one from its standard output.
#pragma once

#include <string>
#include <vector>

namespace registry_test {

class ChildProcess {
 public:
  // Environment entries "NAME=value" go to the child; the platform root is inherited.
  explicit ChildProcess(const std::string& role, const std::vector<std::string>& environment = {});
  ~ChildProcess();  // kills a child still running and collects it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Send(char c);
  // The next byte the child writes; -1 at its end.
  int Receive();
  // Waits for the end; the exit code, or -1 when it did not exit by itself.
  int Wait();
  void Kill();

 private:
  int m_pid = 0;
  int m_toChild = -1;
  int m_fromChild = -1;
  bool m_collected = false;
};

}  // namespace registry_test
