// This test program started again as another program that uses the mailbox: a job launcher
// writing commands, or a program holding the mailbox lock. The child shares the test's platform
// root (so its registry) and talks to the test in lines over its standard input and output.
//
// Roles (chosen before main runs, see MailboxChild.cpp):
// - "hold": takes the mailbox lock, says "held", and on the next line releases it and ends
//   (exit code 0 when the release found the lock its own).
// - "write": waits for "go", then posts LUMIVOX_MAILBOX_COUNT jobs for device 010100 whose files
//   are "/rec/w<LUMIVOX_MAILBOX_WRITER>-<n>.ts", saying each file once it is stored. Unlike the
//   real launcher it waits for room in a full mailbox.
#pragma once

#include <string>
#include <vector>

namespace mailbox_test {

class MailboxChild {
 public:
  // Environment entries "NAME=value" go to the child in addition to the test's own.
  explicit MailboxChild(const std::string& role, const std::vector<std::string>& environment = {});
  ~MailboxChild();  // kills a child still running and collects it
  MailboxChild(const MailboxChild&) = delete;
  MailboxChild& operator=(const MailboxChild&) = delete;

  bool Started() const { return m_pid > 0; }
  void WriteLine(const std::string& line);
  // The child's next line; empty when it has ended.
  std::string ReadLine();
  // Closes the child's input and waits for its end: its exit code, -1 when it did not exit.
  int Wait();

 private:
  int m_pid = 0;
  int m_toChild = -1;
  int m_fromChild = -1;
  bool m_collected = false;
};

}  // namespace mailbox_test
