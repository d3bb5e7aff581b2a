// The system calls the Linux DVB backend makes on an adapter's nodes (frontend0, demux0, dvr0,
// ca0), behind one small interface, so that the same backend code runs on the kernel or on a
// simulated adapter. Every call keeps the kernel's contract: -1 (or a negative count) with
// errno set on failure. Integer ioctl arguments (FE_SET_TONE, FE_SET_VOLTAGE,
// FE_DISEQC_SEND_BURST, CA_RESET) travel in the pointer, as the kernel takes them.
//
// Thread-safe: the backend calls it from the GUI thread, its poll thread and the CI worker.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>  // the request codes (_IO, _IOR, _IOW) of the DVB headers
#include <sys/types.h>

#include <memory>
#include <string>

namespace platform {

class DvbSystem {
 public:
  virtual ~DvbSystem() = default;
  virtual int Open(const std::string& path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  // The identity of adapter n's hardware that removal notifications carry (the kernel: the
  // resolved sysfs device of its frontend).
  virtual std::string HardwareIdOf(int adapter) = 0;
};

// The kernel's calls.
std::shared_ptr<DvbSystem> KernelDvbSystem();

// The system the DVB backend uses from its next load on (ReloadDevices); nullptr goes back to
// the kernel's. Tests put a simulated adapter here.
void UseDvbSystem(std::shared_ptr<DvbSystem> system);
std::shared_ptr<DvbSystem> CurrentDvbSystem();

// Integer ioctl arguments.
inline void* IoctlValue(unsigned long value) { return reinterpret_cast<void*>(value); }

}  // namespace platform
