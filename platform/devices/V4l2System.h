// The system calls the V4L2 backend makes on video nodes (/dev/videoN), behind one small
// interface, so that the same backend code runs on the kernel or on a simulated card. Every call
// keeps the kernel's contract: -1 (MAP_FAILED for Mmap) with errno set on failure.
// The sysfs tree the backend reads (which sound card sits beside a video node) is read from
// SysfsRoot(): "/sys" on the kernel, a folder of the simulation in tests.
//
// Thread-safe: the backend calls it from the GUI thread and the capture's streaming thread.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>  // the request codes (_IOR, _IOWR) of linux/videodev2.h
#include <sys/types.h>

#include <memory>
#include <string>

namespace platform {

class V4l2System {
 public:
  virtual ~V4l2System() = default;
  virtual int Open(const std::string& path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
  virtual int Munmap(void* address, size_t length) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  virtual std::string SysfsRoot() = 0;
};

// The kernel's calls.
std::shared_ptr<V4l2System> KernelV4l2System();

// The system the V4L2 backend uses from now on; nullptr goes back to the kernel's. Tests put a
// simulated card here.
void UseV4l2System(std::shared_ptr<V4l2System> system);
std::shared_ptr<V4l2System> CurrentV4l2System();

}  // namespace platform
