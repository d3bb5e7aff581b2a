/*
 * Passes the V4L2 backend's system calls straight to the kernel and holds the one process-wide
 * choice of the system in use. CurrentV4l2System() hands out what UseV4l2System() last set, or the
 * kernel's when that is null. g_lock guards this choice, not the calls made through it.
 */
#include "platform/devices/V4l2System.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

class KernelSystem final : public V4l2System {
 public:
  int Open(const std::string& path, int flags) override { return open(path.c_str(), flags); }
  int Close(int fd) override { return close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ioctl(fd, request, arg); }
  void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
    return mmap(nullptr, length, prot, flags, fd, offset);
  }
  int Munmap(void* address, size_t length) override { return munmap(address, length); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return poll(fds, count, timeoutMs);
  }
  std::string SysfsRoot() override { return "/sys"; }
};

std::mutex g_lock;
std::shared_ptr<V4l2System> g_system;

}  // namespace

std::shared_ptr<V4l2System> KernelV4l2System() {
  static const std::shared_ptr<V4l2System> kernel = std::make_shared<KernelSystem>();
  return kernel;
}

void UseV4l2System(std::shared_ptr<V4l2System> system) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_system = std::move(system);
}

std::shared_ptr<V4l2System> CurrentV4l2System() {
  std::lock_guard<std::mutex> guard(g_lock);
  // The pointer is copied under the lock, so a caller keeps its system alive after another one is
  // set.
  return g_system ? g_system : KernelV4l2System();
}

}  // namespace platform
