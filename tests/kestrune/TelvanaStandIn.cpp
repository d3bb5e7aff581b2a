// Stands in for the TV program when Kestrune starts it: writes how it was started (its
// arguments and whether it leads a session of its own) to standard output in one write, so
// a reader of the pipe gets the whole record or nothing.
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  std::string record = "standin argc=" + std::to_string(argc) + "\n";
  record += std::string("standin session-leader=") + (getsid(0) == getpid() ? "yes" : "no") + "\n";
  for (int i = 0; i < argc; ++i)
    record += "standin argv" + std::to_string(i) + "=" + argv[i] + "\n";
  ssize_t written = write(STDOUT_FILENO, record.data(), record.size());
  return written == static_cast<ssize_t>(record.size()) ? 0 : 1;
}
