// The user's systemd manager: whether it runs, whether it may wake the machine, and its
// systemctl.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/core/Path.h"
#include "platform/shell/Process.h"
#include "platform/tasks/Tasks_p.h"

namespace platform {
namespace {

constexpr int kCapWakeAlarm = 35;

// The manager's process when one of our user answers on its private socket; 0 otherwise.
pid_t UserManagerPid() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return 0;
  const std::string path = JoinPath(runtime, "systemd/private");
  sockaddr_un address{};
  // The path must fit with its terminating zero, which the copy below includes; a longer one
  // counts as no manager.
  if (path.size() >= sizeof address.sun_path) return 0;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  pid_t pid = 0;
  // A socket file can outlast its process, so only a successful connect counts. The kernel then
  // names the peer, and a peer of another user is not accepted.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid())
      pid = peer.pid;
  }
  close(fd);
  return pid;
}

// False as well when the status file cannot be read or has no CapEff line.
bool HasWakeAlarm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    // The mask is hexadecimal. For example, 0000000800000000 has just bit 35 set, so shifting
    // right by 35 leaves 1.
    const unsigned long long caps = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caps >> kCapWakeAlarm) & 1u;
  }
  return false;
}

}  // namespace

bool DetectUserManager(bool& wakeArmable) {
  // Set first, so the caller gets a defined answer even when no manager is found.
  wakeArmable = false;
  const pid_t pid = UserManagerPid();
  if (pid <= 0) return false;
  wakeArmable = HasWakeAlarm(pid);
  return true;
}

int RunSystemctl(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--user"};
  all.insert(all.end(), args.begin(), args.end());
  SpawnOptions options;
  // The output of systemctl is dropped, but its error output stays the caller's. If the open
  // fails, -1 leaves standard output as it was.
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  options.stdoutFd = null;
  int pid = 0;
  const int result = SpawnProcess("systemctl", all, options, pid);
  // The child has its own copy by now, so the descriptor is closed whether or not the spawn
  // worked.
  if (null >= 0) close(null);
  if (result != 0) return result;
  ProcessEnd end;
  if (int r = WaitForProcess(pid, end)) return r;
  // A non-zero exit status and an end by signal both become EIO; the status itself is not passed
  // on.
  return end.exited && end.code == 0 ? 0 : EIO;
}

}  // namespace platform
