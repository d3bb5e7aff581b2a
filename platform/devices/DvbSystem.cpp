/*
 * Forwards the DVB backend's device calls straight to the kernel and holds the process-wide choice
 * of which DvbSystem is in use. UseDvbSystem replaces that choice and CurrentDvbSystem returns it,
 * both under one lock, with the kernel's as the default.
 */
#include "platform/devices/DvbSystem.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

class KernelSystem final : public DvbSystem {
 public:
  int Open(const std::string& path, int flags) override { return open(path.c_str(), flags); }
  int Close(int fd) override { return close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ioctl(fd, request, arg); }
  ssize_t Read(int fd, void* buffer, size_t size) override { return read(fd, buffer, size); }
  ssize_t Write(int fd, const void* data, size_t size) override {
    return write(fd, data, size);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return poll(fds, count, timeoutMs);
  }
  std::string HardwareIdOf(int adapter) override {
    std::string sys = "/sys/class/dvb/dvb" + std::to_string(adapter) + ".frontend0/device";
    char real[PATH_MAX];
    // When the link cannot be resolved, the unresolved path serves as the id, so the result is
    // never empty.
    return realpath(sys.c_str(), real) ? real : sys;
  }
};

std::mutex g_lock;
std::shared_ptr<DvbSystem> g_system;

}  // namespace

std::shared_ptr<DvbSystem> KernelDvbSystem() {
  // One shared instance, created on first use; C++ makes this initialization thread-safe.
  static const std::shared_ptr<DvbSystem> kernel = std::make_shared<KernelSystem>();
  return kernel;
}

void UseDvbSystem(std::shared_ptr<DvbSystem> system) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_system = std::move(system);
}

std::shared_ptr<DvbSystem> CurrentDvbSystem() {
  std::lock_guard<std::mutex> guard(g_lock);
  // The caller gets its own reference, so a system replaced later lives on until its last user
  // lets go.
  return g_system ? g_system : KernelDvbSystem();
}

}  // namespace platform
