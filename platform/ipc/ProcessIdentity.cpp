#include "platform/ipc/ProcessIdentity.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

namespace platform {
namespace {

std::string ReadLink(const char* link) {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink(link, buf, sizeof buf);
  // A full buffer may be a cut link: refuse it rather than hand on part of a path.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string ProgramPathOfProcess(int pid) {
  if (pid <= 0) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/exe", pid);
  return ReadLink(link);
}

std::string OwnProgramPath() { return ProgramPathOfProcess(static_cast<int>(getpid())); }

}  // namespace platform
