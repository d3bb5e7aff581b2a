// The remote-control input of a Linux DVB adapter: the lirc node of the rc device that belongs
// to the adapter, read in scancode mode with the kernel's RC-5 decoder switched on. Each RC-5
// scancode becomes the frame the cards deliver (Rc5Toggle.h), with the toggle from the kernel's
// toggle flag, so a held key keeps it and a new press flips it; other protocols are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DvbInfrared {
 public:
  // `adapterDevice`: the sysfs path of the adapter's device (frontend0's "device", resolved).
  // nullptr with an error trace when the adapter has no rc device with a lirc node or the node
  // does not take scancode mode.
  static std::unique_ptr<DvbInfrared> Open(const std::string& adapterDevice);
  ~DvbInfrared();
  DvbInfrared(const DvbInfrared&) = delete;
  DvbInfrared& operator=(const DvbInfrared&) = delete;

  // Readable when scancodes wait.
  int Fd() const { return m_fd; }
  // Reads what waits without blocking and appends its RC-5 frames.
  void Read(std::vector<uint32_t>* frames);

 private:
  explicit DvbInfrared(int fd) : m_fd(fd) {}
  int m_fd;
};

// The rc device folder (under sysRoot/class/rc) whose device is the adapter's, or else the
// closest ancestor or descendant of it; empty when none.
std::string FindRcDevice(const std::string& adapterDevice, const std::string& sysRoot = "/sys");
// The name of the rc device's lirc node ("lirc0"), empty when it has none.
std::string LircNodeOf(const std::string& rcDevice);

// The frames of whole lirc scancode records in the buffer; a trailing part record is ignored.
void AppendRc5Frames(const uint8_t* data, size_t size, std::vector<uint32_t>* frames);

}  // namespace platform
